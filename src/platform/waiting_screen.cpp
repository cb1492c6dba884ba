#include "platform/waiting_screen.h"

#include <chrono>
#include <thread>

#include "platform/stop_signal.h"

namespace bkt {

namespace {
std::int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

WaitingScreen::WaitingScreen(Host& window, std::int64_t start_ns)
    : screen_(window, quiet_), start_ns_(start_ns), start_wall_ns_(steady_ns()) {
    screen_.advance_idle_to(start_ns);
}

void WaitingScreen::show(const std::vector<std::string>& lines) {
    screen_.clear_screen();
    screen_.locate(3, 1);
    for (const std::string& line : lines) screen_.print_line("  " + line);
}

void WaitingScreen::tick() {
    screen_.advance_idle_to(start_ns_ + steady_ns() - start_wall_ns_);
    // Keys typed meanwhile are not the match's.
    screen_.key_buffer().clear();
    screen_.pause_ns(1);
}

void WaitingScreen::hold(std::int64_t wall_limit_ns) {
    const std::int64_t from_ns = steady_ns();
    screen_.key_buffer().clear();
    while ((wall_limit_ns == 0 || steady_ns() - from_ns < wall_limit_ns) &&
           !stop_signal_received()) {
        screen_.advance_idle_to(start_ns_ + steady_ns() - start_wall_ns_);
        screen_.pause_ns(1);
        if (!screen_.key_buffer().empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    screen_.key_buffer().clear();
}

std::vector<std::string> WaitingScreen::wrapped(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        if (!line.empty() && line.size() + 1 + word.size() > line_chars) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + std::string(word);
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace bkt
