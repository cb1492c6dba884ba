#include "platform/sdl/picture_fit.h"

#include <algorithm>

namespace bkt {

PictureRect fit_picture_4_3(int output_width_px, int output_height_px) {
    const int width = std::max(output_width_px, 0);
    const int height = std::max(output_height_px, 0);
    PictureRect picture;
    if (width * 3 > height * 4) {  // wider than 4:3: bars left and right
        picture.height = height;
        picture.width = height * 4 / 3;
    } else {  // taller than 4:3 (or exactly 4:3): bars above and below
        picture.width = width;
        picture.height = width * 3 / 4;
    }
    picture.x = (width - picture.width) / 2;
    picture.y = (height - picture.height) / 2;
    return picture;
}

}  // namespace bkt
