#pragma once
#include <optional>
#include <random>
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
inline std::string random_join_code() {
    std::random_device random;
    std::uniform_int_distribution<std::size_t> letter(0, join_code_alphabet.size() - 1);
    std::string code;
    for (std::size_t i = 0; i < join_code_letters; ++i) code += join_code_alphabet[letter(random)];
    return code;
}

// The code as typed, in its wire form: nothing when it is not a code.
inline std::optional<std::string> normal_join_code(std::string_view typed) {
    std::string code;
    for (const char c : typed) {
        if (c == '-' || c == ' ' || c == '\t') continue;
        const char upper = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
        if (join_code_alphabet.find(upper) == std::string_view::npos) return std::nullopt;
        code += upper;
        if (code.size() > join_code_letters) return std::nullopt;
    }
    if (code.size() != join_code_letters) return std::nullopt;
    return code;
}

// The wire form in its two groups, for the player to read.
inline std::string grouped_join_code(std::string_view code) {
    std::string grouped;
    for (std::size_t i = 0; i < code.size(); ++i) {
        if (i != 0 && i % join_code_group == 0) grouped += '-';
        grouped += code[i];
    }
    return grouped;
}

}  // namespace bkt::net
