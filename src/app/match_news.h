#pragma once
#include <functional>
#include <string>

namespace bkt {

// What an online match tells its player as it goes, as facts (machines
// numbered from 1): the desktop says them in words on stderr
// (match_news_in_words), the page shows them in its own words, on its status
// line and in its title (platform/web/page.h).
struct MatchNews {
    // What has no call of its own, said as it is: an error, a refusal, the
    // figures that --verbose asks for.
    std::function<void(const std::string& text)> say;
    // Before the start: `machines_in` of `machines` are in.
    std::function<void(int machines_in, int machines)> lobby;
    // The match has started with this machine, of `machines`.
    std::function<void(int machine, int machines)> started;
    // The game has waited a while for `machine` to vouch for its keys; the
    // wait is over.
    std::function<void(int machine)> waiting_for;
    std::function<void()> wait_over;
    // `machine` has left the match while it played.
    std::function<void(int machine)> left;
};

// The terminal's words for the news: each line goes to `say_line`.
MatchNews match_news_in_words(std::function<void(const std::string&)> say_line);

std::string lobby_words(int machines_in, int machines);
std::string waiting_words(int machine);
std::string left_words(int machine);

}  // namespace bkt
