#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/figure_cache.h"
#include "machine/font.h"
#include "machine/framebuffer.h"
#include "machine/host.h"
#include "machine/key_buffer.h"
#include "machine/screen_mode.h"
#include "machine/trace.h"
#include "machine/tune.h"

namespace bkt {

// The emulated PC: the one interface the game talks to. Screen, text cells,
// figure-string pen, keyboard, typed lines, tones and tunes, and the virtual
// clock. Every operation advances the virtual clock by its cost (cost_model.h),
// so the game's loops, which never wait, run at the speed of a fixed machine.
// Nothing here knows a game rule; the backend (Host) never sees the game.
class Machine {
  public:
    Machine(Host& host, Trace& trace);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // ---- Screen -------------------------------------------------------------
    // Switching to another mode clears it, puts the cursor at 1,1 and makes the
    // text and drawing colour 15. The mode already shown stays untouched.
    void set_mode(ScreenMode mode);
    void clear_screen();  // all pixels 0, cursor to 1,1
    void set_text_colour(int colour);
    void locate(int row, int column);  // 1-based
    // Prints code-page-437 bytes at the cursor; no line end. A text that does not
    // fit in the rest of the row starts on the next row unless the cursor is at
    // column 1; a longer text wraps.
    void print(std::string_view text);
    void print_line(std::string_view text) {
        print(text);
        end_line();
    }
    // The number form: a blank or "-", up to 7 significant digits, one blank.
    void print_number(float value);
    void end_line();

    // Pen and drawing. Reals round to the nearest pixel, halves to even.
    void pen_at(double x, double y);  // the pixel takes the text colour, now the drawing colour
    void draw_figure(std::string_view figure);
    void line(double x0, double y0, double x1, double y1, int colour);
    void box_outline(double x0, double y0, double x1, double y1, int colour);
    void filled_box(double x0, double y0, double x1, double y1, int colour);
    void circle_radius_1(double x, double y, int colour);

    // ---- Keyboard -----------------------------------------------------------
    std::string read_key();  // without waiting: "", one character, or "\0" + letter
    // A typed line with echo and Backspace, after printing the prompt (nothing
    // added to it). Refused lines print "Redo from start" and are asked again.
    std::string read_line_text(std::string_view prompt);
    std::int16_t read_line_number(std::string_view prompt);
    std::string wait_for_key();  // blocks until a key arrives
    void drop_pending_keys();
    // The program is reading a typed line or waiting for a key, rather than
    // polling: a backend whose keys depend on that (keys by place) asks here.
    bool awaiting_typed_keys() const { return awaiting_typed_keys_ > 0; }

    // ---- Sound --------------------------------------------------------------
    // Waits for earlier sound to finish, starts the tone and returns at once.
    void tone(int frequency_hz, double ticks);
    // Queues the tune's notes and returns when the whole tune has sounded.
    void play_tune(std::string_view tune);

    // ---- Clock --------------------------------------------------------------
    std::int64_t now_ns() const { return now_ns_; }
    std::int64_t ticks() const;               // 18.2 Hz timer ticks since start
    void pause_ns(std::int64_t duration_ns);  // lets virtual time pass
    double time_of_day_seconds() const;       // real seconds since local midnight

    Trace& trace() { return trace_; }
    template <typename AddFields>
    void trace_event(std::string_view event, const AddFields& add_fields) {
        if (trace_.enabled()) trace_.write(event, now_ns_, add_fields);
    }
    void trace_event(std::string_view event) {
        if (trace_.enabled()) trace_.write(event, now_ns_);
    }

    // ---- For backends and tests ---------------------------------------------
    ScreenMode mode() const { return mode_; }
    const Framebuffer& framebuffer() const { return framebuffer_; }
    const Font& font() const;  // the font of the current mode
    int cursor_row() const { return cursor_row_; }
    int cursor_column() const { return cursor_column_; }
    int text_colour() const { return text_colour_; }
    int drawing_colour() const { return drawing_colour_; }
    KeyBuffer& key_buffer() { return key_buffer_; }
    const TuneState& tune_state() const { return tune_state_; }
    std::int64_t sound_busy_until_ns() const { return sound_busy_until_ns_; }

    void set_host_wake_ns(std::int64_t wake_ns) { host_wake_ns_ = wake_ns; }
    // Moves the clock forward to `target_ns` without cost (a host waiting for
    // input). Never moves it back.
    void advance_idle_to(std::int64_t target_ns);

  private:
    void charge(std::int64_t cost_ns) {
        now_ns_ += cost_ns;
        if (now_ns_ >= host_wake_ns_) host_.on_clock(*this);
    }
    void wait_until(std::int64_t target_ns);  // advances the clock to target_ns
    void put_character(std::uint8_t code);
    void advance_row();  // to column 1 of the next row, scrolling at the bottom
    std::string read_typed_line(std::string_view prompt);
    void echo_backspace();
    void start_sound(const ToneEvent& event);
    void draw_between(double x0, double y0, double x1, double y1, int colour,
                      std::int64_t (Framebuffer::*primitive)(PixelPoint, PixelPoint, std::uint8_t));

    Host& host_;
    Trace& trace_;
    std::int64_t now_ns_ = 0;
    std::int64_t host_wake_ns_ = 0;
    int awaiting_typed_keys_ = 0;  // depth of typed lines and waits for a key under way

    ScreenMode mode_ = ScreenMode::text_80x25;
    Framebuffer framebuffer_;
    int cursor_row_ = 1;
    int cursor_column_ = 1;  // may be columns + 1: the row is full, the next character wraps
    int text_colour_ = 7;
    int drawing_colour_ = 7;
    PixelPoint pen_{};
    FigureCache figures_;

    KeyBuffer key_buffer_;
    // Cells written by the typed line being read, so Backspace can step back.
    struct EchoCell {
        int row, column;
    };
    std::vector<EchoCell> echo_cells_;

    TuneState tune_state_;
    std::int64_t sound_busy_until_ns_ = 0;
};

}  // namespace bkt
