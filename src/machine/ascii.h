#pragma once

// Character tests for the game's little languages (figure strings, tune strings,
// scripts, typed numbers): plain ASCII, whatever the C locale says.
namespace bkt::ascii {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
constexpr char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

}  // namespace bkt::ascii
