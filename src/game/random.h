#pragma once
#include <cstdint>

namespace bkt {

// The program's one uniform generator (xoroshiro128+, seeded through splitmix64).
class Random {
  public:
    void seed(std::uint64_t seed_value);
    // A uniform number r with 0 <= r < 1, in single precision.
    float next();
    std::uint64_t draws() const { return draws_; }

  private:
    std::uint64_t state_[2] = {0x9E3779B97F4A7C15ull, 0xD1B54A32D192ED03ull};
    std::uint64_t draws_ = 0;
};

}  // namespace bkt
