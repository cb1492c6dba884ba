#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace bkt::net {

// A match's join code: ten letters from twenty that look like no digit and
// no other letter, about 43 bits, so that guessing at the rate a host allows
// takes far longer than any match lives. Players see it in two groups of
// five ("ACDEF-GHJKM") and may type it in any case, with or without the dash
// or blanks; on the wire it is the ten letters alone.
inline constexpr std::string_view join_code_alphabet = "ACDEFGHJKMNPRTUVWXYZ";
inline constexpr std::size_t join_code_letters = 10;
inline constexpr std::size_t join_code_group = 5;

// A fresh code from the system's random source.
std::string random_join_code();
// The code as typed, in its wire form: nothing when it is not a code.
std::optional<std::string> normal_join_code(std::string_view typed);
// The wire form in its two groups, for the player to read.
std::string grouped_join_code(std::string_view code);

}  // namespace bkt::net
