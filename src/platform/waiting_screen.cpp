#include "platform/waiting_screen.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/stop_signal.h"

namespace bkt {

namespace {
// The screen's clock moves at most this much at one step.
constexpr std::int64_t longest_step_ns = 100'000'000;
// show() runs the screen this long: long enough for the window's looks,
// several frames apart while the picture stands still, to present it.
constexpr std::int64_t present_wall_ns = 200'000'000;
constexpr auto step_pause = std::chrono::milliseconds(10);
constexpr auto hold_step_pause = std::chrono::milliseconds(20);

std::int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

WaitingScreen::WaitingScreen(Host& window, std::int64_t start_ns)
    : screen_(window, quiet_), last_step_wall_ns_(steady_ns()) {
    screen_.advance_idle_to(start_ns);
}

void WaitingScreen::step() {
    const std::int64_t wall_ns = steady_ns();
    screen_.advance_idle_to(screen_.now_ns() +
                            std::min(wall_ns - last_step_wall_ns_, longest_step_ns));
    last_step_wall_ns_ = wall_ns;
    screen_.pause_ns(1);
}

void WaitingScreen::show(const std::vector<std::string>& lines) {
    step();  // drawing goes on from now, not from before a blocking call
    screen_.clear_screen();
    screen_.locate(3, 1);
    for (const std::string& line : lines) screen_.print_line("  " + line);
    const std::int64_t from_ns = steady_ns();
    while (steady_ns() - from_ns < present_wall_ns && !stop_signal_received()) {
        step();
        std::this_thread::sleep_for(step_pause);
    }
    // Keys typed meanwhile are not the match's.
    screen_.key_buffer().clear();
}

void WaitingScreen::redraw(const std::vector<std::string>& lines) {
    // Over the lines before, without clearing the screen first, which the
    // emulated screen takes its time for, as the window then does too.
    screen_.locate(3, 1);
    for (const std::string& line : lines)
        screen_.print_line("  " + line + std::string(line.size() < 40 ? 40 - line.size() : 0, ' '));
    tick();
}

void WaitingScreen::tick() {
    step();
    screen_.key_buffer().clear();
}

void WaitingScreen::hold(std::int64_t wall_limit_ns) {
    const std::int64_t from_ns = steady_ns();
    screen_.key_buffer().clear();
    while ((wall_limit_ns == 0 || steady_ns() - from_ns < wall_limit_ns) &&
           !stop_signal_received()) {
        step();
        if (!screen_.key_buffer().empty()) break;
        std::this_thread::sleep_for(hold_step_pause);
    }
    screen_.key_buffer().clear();
}

std::vector<std::string> WaitingScreen::wrapped(std::string_view text, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + std::string(word);
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace bkt
