// The emulated PC's keyboard: polling without waiting, waiting for a key, and
// typed lines with echo, Backspace and the "Redo from start" rule.
#include "machine/cost_model.h"
#include "machine/line_input.h"
#include "machine/machine.h"

namespace bkt {

namespace {
constexpr std::size_t max_typed_line_length = 255;

// Counts a typed line or a wait for a key as under way for its whole extent,
// also when a host stop ends it early.
class AwaitingTypedKeys {
  public:
    explicit AwaitingTypedKeys(int& depth) : depth_(depth) { ++depth_; }
    AwaitingTypedKeys(const AwaitingTypedKeys&) = delete;
    AwaitingTypedKeys& operator=(const AwaitingTypedKeys&) = delete;
    ~AwaitingTypedKeys() { --depth_; }

  private:
    int& depth_;
};
}  // namespace

std::string Machine::read_key() {
    charge(cost::per_key_poll_ns);
    return key_buffer_.pop();
}

std::string Machine::wait_for_key() {
    const AwaitingTypedKeys awaiting(awaiting_typed_keys_);
    charge(cost::per_key_poll_ns);
    // While the program waits, the trace so far can be read (by a test driving
    // the window, say).
    if (key_buffer_.empty()) trace_.flush();
    while (key_buffer_.empty()) host_.wait_for_key(*this);
    return key_buffer_.pop();
}

void Machine::drop_pending_keys() {
    charge(cost::per_call_ns);
    key_buffer_.clear();
}

void Machine::echo_backspace() {
    const EchoCell cell = echo_cells_.back();
    echo_cells_.pop_back();
    if (cell.row < 1) return;  // scrolled off the top: nothing left to erase
    cursor_row_ = cell.row;
    cursor_column_ = cell.column;
    put_character(' ');
    cursor_row_ = cell.row;
    cursor_column_ = cell.column;
}

std::string Machine::read_typed_line(std::string_view prompt) {
    const AwaitingTypedKeys awaiting(awaiting_typed_keys_);
    print(prompt);
    std::string line;
    echo_cells_.clear();
    for (;;) {
        const std::string key = wait_for_key();
        if (key == keys::enter) break;
        if (key == keys::backspace) {
            if (!line.empty()) {
                line.pop_back();
                echo_backspace();
            }
            continue;
        }
        // Only printable single-byte characters are typed; cursor keys, Esc,
        // Tab and other control keys are ignored inside a typed line.
        if (key.size() != 1 || std::uint8_t(key[0]) < 32 || line.size() >= max_typed_line_length)
            continue;
        if (cursor_column_ > mode_geometry(mode_).columns) advance_row();
        echo_cells_.push_back({cursor_row_, cursor_column_});
        put_character(std::uint8_t(key[0]));
        line += key;
    }
    echo_cells_.clear();
    end_line();
    return line;
}

std::string Machine::read_line_text(std::string_view prompt) {
    for (;;) {
        const std::string line = read_typed_line(prompt);
        if (auto text = parse_line_as_text(line)) return *text;
        print_line("Redo from start");
    }
}

std::int16_t Machine::read_line_number(std::string_view prompt) {
    for (;;) {
        const NumberLine number = parse_line_as_number(read_typed_line(prompt));
        if (number.verdict == NumberLineVerdict::accepted) return number.value;
        if (number.verdict == NumberLineVerdict::overflow) print_line("Overflow");
        print_line("Redo from start");
    }
}

}  // namespace bkt
