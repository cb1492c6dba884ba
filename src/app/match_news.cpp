#include "app/match_news.h"

#include <utility>

namespace bkt {

std::string lobby_words(int machines_in, int machines) {
    return std::to_string(machines_in) + " of " + std::to_string(machines) + " machines are in";
}

std::string waiting_words(int machine) {
    return "waiting for machine " + std::to_string(machine);
}

std::string left_words(int machine) {
    return "machine " + std::to_string(machine) +
           " has left the match; its players take no more keys";
}

MatchNews match_news_in_words(std::function<void(const std::string&)> say_line) {
    MatchNews news;
    news.say = say_line;
    news.lobby = [say_line](int machines_in, int machines) {
        say_line(lobby_words(machines_in, machines));
    };
    news.started = [](int, int) {};  // --verbose says more (OnlineMatch::gather)
    news.waiting_for = [say_line](int machine) { say_line(waiting_words(machine)); };
    news.wait_over = [] {};
    news.left = [say_line](int machine) { say_line(left_words(machine)); };
    return news;
}

}  // namespace bkt
