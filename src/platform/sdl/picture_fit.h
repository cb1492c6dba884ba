#pragma once

namespace bkt {

// Where the picture goes inside the window's drawable area, in output pixels.
struct PictureRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PictureRect&) const = default;
};

// The largest 4:3 rectangle that fits an output of this size, centred; the
// rest of the output stays black (bars left and right, or above and below).
PictureRect fit_picture_4_3(int output_width_px, int output_height_px);

}  // namespace bkt
