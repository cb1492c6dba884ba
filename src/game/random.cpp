/*
 * Spreads one 64-bit seed over two state words and steps them on each draw, so equal seeds give
 * equal sequences.
 */
#include "game/random.h"

namespace bkt {

namespace {
std::uint64_t splitmix64(std::uint64_t& x) {
    // Advances the caller's x, so the two calls in seed() give different words.
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
}  // namespace

void Random::seed(std::uint64_t seed_value) {
    std::uint64_t x = seed_value;
    state_[0] = splitmix64(x);
    state_[1] = splitmix64(x);
    // An all-zero state would stay zero and make every draw 0.
    if (state_[0] == 0 && state_[1] == 0) state_[1] = 1;
}

float Random::next() {
    // xoroshiro128+
    const std::uint64_t s0 = state_[0];
    std::uint64_t s1 = state_[1];
    const std::uint64_t result = s0 + s1;
    s1 ^= s0;
    state_[0] = ((s0 << 24) | (s0 >> 40)) ^ s1 ^ (s1 << 16);
    state_[1] = (s1 << 37) | (s1 >> 27);
    // Seeding again does not reset this count.
    ++draws_;
    // The top 24 bits give every float in [0, 1) with a step of 2^-24.
    return float(result >> 40) * (1.0f / 16777216.0f);
}

}  // namespace bkt
