#include "computer/computer_players.h"

#include <algorithm>

#include "computer/decision.h"
#include "computer/player_slots.h"
#include "computer/shot_forecast.h"

namespace bkt {

namespace {

constexpr std::uint64_t player_seed_step = 0x9E3779B97F4A7C15ull;
// The players type nothing while a shot in flight may win the match this soon
// (virtual time): longer than the input delay of an online match between
// machines on one network.
constexpr std::int64_t quiet_before_win_ns = 200'000'000;
constexpr std::int64_t usual_update_interval_ns = 16'000'000;

bool match_decided(const BattleView& view) {
    const float needed = float(view.kills_to_win);
    return view.battle.team_one_kills == needed || view.battle.team_two_kills == needed;
}

int updates_in(std::int64_t span_ns, std::int64_t update_interval_ns) {
    if (update_interval_ns <= 0) update_interval_ns = usual_update_interval_ns;
    return int(std::min<std::int64_t>(span_ns / update_interval_ns + 1, 1000));
}

std::string_view key_of(const Place& place, Press press) {
    switch (press) {
        case Press::up:
            return place.keys.up;
        case Press::down:
            return place.keys.down;
        case Press::fire:
            return place.keys.fire;
        case Press::none:
            break;
    }
    return {};
}

}  // namespace

ComputerPlayers::ComputerPlayers(const ComputerLineup& lineup) {
    for (const ComputerPick& pick : lineup.picks)
        players_.push_back({pick, &level_rules(pick.level), PlayerDice(), nullptr});
}

void ComputerPlayers::seed(std::uint64_t game_seed) {
    for (Player& p : players_)
        p.dice = PlayerDice(game_seed + player_seed_step * std::uint64_t(p.pick.player));
}

void ComputerPlayers::battle_begins(int match_mode) {
    for (Player& p : players_) p.place = place_of_player(p.pick.player, match_mode);
    updates_seen_ = 0;
    last_update_ns_ = -1;
    update_interval_ns_ = 0;
    in_battle_ = true;
}

void ComputerPlayers::battle_ends() {
    for (Player& p : players_) p.place = nullptr;
    in_battle_ = false;
}

std::vector<std::string_view> ComputerPlayers::look(const BattleView& view, std::int64_t now_ns) {
    std::vector<std::string_view> typed;
    if (!in_battle_) return typed;
    ++updates_seen_;
    if (last_update_ns_ >= 0) update_interval_ns_ = now_ns - last_update_ns_;
    last_update_ns_ = now_ns;
    // The last kill is in, or about to be: the winner banner comes and waits
    // for a person.
    if (match_decided(view)) return typed;
    if (match_won_within(view, updates_in(quiet_before_win_ns, update_interval_ns_))) return typed;
    for (Player& p : players_) {
        if (!p.place) continue;
        // Players look in turns of their own, so that they do not all react at once.
        if ((updates_seen_ + p.pick.player) % p.rules->look_every_updates != 0) continue;
        const std::string_view key = key_of(*p.place, decide(view, *p.place, *p.rules, p.dice));
        if (!key.empty()) typed.push_back(key);
    }
    return typed;
}

bool ComputerPlayers::plays_key(std::string_view key) const {
    for (const Player& p : players_) {
        if (!p.place) continue;
        const KeySet& keys = p.place->keys;
        if (key == keys.up || key == keys.down || key == keys.fire) return true;
    }
    return false;
}

}  // namespace bkt
