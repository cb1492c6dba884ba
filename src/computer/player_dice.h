#pragma once
#include <cstdint>

namespace bkt {

// A computer player's own chances (splitmix64): the same seed gives the same
// rolls, and the game's own random numbers are never drawn.
class PlayerDice {
  public:
    explicit PlayerDice(std::uint64_t seed = 0) : state_(seed) {}
    // A number r with 0 <= r < 1.
    double roll();
    // True with the chance `chance` (0 never, 1 always).
    bool comes_up(double chance) { return chance >= 1 || (chance > 0 && roll() < chance); }

  private:
    std::uint64_t state_;
};

}  // namespace bkt
