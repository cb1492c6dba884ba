// The emulated PC's screen: modes, text cells with wrap and scroll, numbers,
// the pen and the drawing primitives, each charged to the virtual clock.
#include <algorithm>

#include "machine/cost_model.h"
#include "machine/machine.h"
#include "machine/number_form.h"

namespace bkt {

// Sizes the framebuffer for the mode that mode_ is initialised to. Nothing is charged and the host
// is not called, unlike in set_mode.
Machine::Machine(Host& host, Trace& trace) : host_(host), trace_(trace) {
    const ModeGeometry g = mode_geometry(mode_);
    framebuffer_.reset(g.width_px, g.height_px);
}

// The cell height decides the font, so that the glyph's rows match the cell that put_character
// paints; any height other than 16 gets the 8-row font.
const Font& Machine::font() const {
    return mode_geometry(mode_).cell_height_px == 16 ? font_8x16() : font_8x8();
}

void Machine::set_mode(ScreenMode mode) {
    charge(cost::per_call_ns);
    // Setting the current mode again costs the call and nothing else: picture, cursor and colours
    // stay.
    if (mode == mode_) return;
    mode_ = mode;
    const ModeGeometry g = mode_geometry(mode);
    framebuffer_.reset(g.width_px, g.height_px);
    cursor_row_ = 1;
    cursor_column_ = 1;
    text_colour_ = 15;
    drawing_colour_ = 15;
    // The host is called only when framebuffer, cursor and colours all fit the new mode, so it can
    // read any of them.
    host_.on_mode_change(*this);
    charge(std::int64_t(g.width_px) * g.height_px * cost::per_pixel_written_ns);
}

// Homes the cursor but keeps both colours. The cost follows the pixel count that fill returns.
void Machine::clear_screen() {
    const std::int64_t pixels = framebuffer_.fill(0);
    cursor_row_ = 1;
    cursor_column_ = 1;
    charge(cost::per_call_ns + pixels * cost::per_pixel_written_ns);
}

void Machine::set_text_colour(int colour) {
    // Keeps the low four bits, so 17 selects colour 1 and the value stays within the 16 colours.
    text_colour_ = colour & 15;
    charge(cost::per_call_ns);
}

void Machine::locate(int row, int column) {
    const ModeGeometry g = mode_geometry(mode_);
    // Values off the screen go to the nearest edge: row 0 becomes 1. The row may lie below the
    // scrolling window; advance_row then scrolls and returns the cursor to the window's last row.
    cursor_row_ = std::clamp(row, 1, g.rows);
    cursor_column_ = std::clamp(column, 1, g.columns);
    charge(cost::per_call_ns);
}

void Machine::advance_row() {
    const ModeGeometry g = mode_geometry(mode_);
    cursor_column_ = 1;
    if (cursor_row_ < g.scroll_bottom_row) {
        ++cursor_row_;
        return;
    }
    // Ending a line or wrapping on the bottom row of the scrolling window (or on
    // a row below it) moves the window up by one row.
    const std::int64_t moved =
        framebuffer_.scroll_up(0, g.scroll_bottom_row * g.cell_height_px - 1, g.cell_height_px);
    // The cells recorded for a line being typed move up with the text, so that Backspace erases
    // the right place. A cell on row 1 becomes row 0, which echo_backspace takes as scrolled off.
    for (EchoCell& cell : echo_cells_) --cell.row;
    cursor_row_ = g.scroll_bottom_row;
    // Two costs: the pixels moved, and one full-width row of cells written for the row that came
    // free.
    charge(moved * cost::per_pixel_scrolled_ns +
           std::int64_t(g.width_px) * g.cell_height_px * cost::per_pixel_written_ns);
}

void Machine::put_character(std::uint8_t code) {
    const ModeGeometry g = mode_geometry(mode_);
    // The wrap is delayed: after the last column the cursor rests at columns + 1, and the row
    // advances only when another character comes. Filling the bottom row therefore does not scroll
    // by itself.
    if (cursor_column_ > g.columns) advance_row();
    // Cursor positions count from 1, pixels from 0: with cells 8 pixels wide, column 3 starts at x
    // = 16.
    const std::int64_t pixels = framebuffer_.paint_cell(
        (cursor_column_ - 1) * g.cell_width_px, (cursor_row_ - 1) * g.cell_height_px,
        font().glyph(code), std::uint8_t(text_colour_));
    ++cursor_column_;
    charge(pixels * cost::per_pixel_written_ns);
}

void Machine::print(std::string_view text) {
    charge(cost::per_call_ns);
    // With 80 columns, three characters at column 78 still fit (77 + 3 = 80), while four start on
    // the next row. An empty text never moves the cursor.
    const ModeGeometry g = mode_geometry(mode_);
    // A text that does not fit in the rest of the row starts on the next row,
    // unless it starts at column 1 (then it simply wraps).
    if (cursor_column_ != 1 && cursor_column_ - 1 + std::int64_t(text.size()) > g.columns)
        advance_row();
    for (char c : text) put_character(std::uint8_t(c));
}

void Machine::print_number(float value) {
    print(format_number(value));
}

void Machine::end_line() {
    charge(cost::per_call_ns);
    // From a row filled to its last column this moves down one row, not two, because the delayed
    // wrap has not happened yet.
    advance_row();
}

void Machine::pen_at(double x, double y) {
    pen_ = {round_to_pixel(x), round_to_pixel(y)};
    // A figure drawn next starts in the text colour, not in the colour of the last line or box.
    drawing_colour_ = text_colour_;
    const std::int64_t pixels = framebuffer_.set_pixel(pen_, std::uint8_t(text_colour_));
    charge(cost::per_call_ns + pixels * cost::per_pixel_written_ns);
}

void Machine::draw_figure(std::string_view figure) {
    // The figure works on a copy of the pen. Position and colour are written back afterwards, so
    // the next figure goes on where this one ended.
    PenState pen{pen_, std::uint8_t(drawing_colour_)};
    const FigureCost spent = figures_.draw(framebuffer_, pen, figure);
    pen_ = pen.position;
    drawing_colour_ = pen.colour;
    charge(cost::per_call_ns + spent.commands * cost::per_pen_command_ns +
           spent.pixels * cost::per_pixel_written_ns);
}

// Line, box outline and filled box: two corners, a colour, a cost per pixel.
void Machine::draw_between(double x0, double y0, double x1, double y1, int colour,
                           std::int64_t (Framebuffer::*primitive)(PixelPoint, PixelPoint,
                                                                  std::uint8_t)) {
    // The colour stays set for a later draw_figure, but the pen position does not change.
    drawing_colour_ = colour & 15;
    // The member pointer selects the shape. Corners are rounded to pixels first, and the shape's
    // own pixel count sets the cost.
    const std::int64_t pixels = (framebuffer_.*primitive)({round_to_pixel(x0), round_to_pixel(y0)},
                                                          {round_to_pixel(x1), round_to_pixel(y1)},
                                                          std::uint8_t(drawing_colour_));
    charge(cost::per_call_ns + pixels * cost::per_pixel_written_ns);
}

void Machine::line(double x0, double y0, double x1, double y1, int colour) {
    draw_between(x0, y0, x1, y1, colour, &Framebuffer::line);
}

void Machine::box_outline(double x0, double y0, double x1, double y1, int colour) {
    draw_between(x0, y0, x1, y1, colour, &Framebuffer::box_outline);
}

void Machine::filled_box(double x0, double y0, double x1, double y1, int colour) {
    draw_between(x0, y0, x1, y1, colour, &Framebuffer::filled_box);
}

void Machine::circle_radius_1(double x, double y, int colour) {
    drawing_colour_ = colour & 15;
    const std::int64_t pixels = framebuffer_.circle_radius_1({round_to_pixel(x), round_to_pixel(y)},
                                                             std::uint8_t(drawing_colour_));
    charge(cost::per_call_ns + pixels * cost::per_pixel_written_ns);
}

}  // namespace bkt
