#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace bkt {

// Typed text as the window system delivers it (UTF-8, already shaped by the
// keyboard layout and Caps Lock) turned into the PC's key texts: printable
// ASCII as it is, other characters as their code-page-437 byte. Characters
// code page 437 has no form for, control characters and broken UTF-8 are
// dropped.
std::vector<std::string> keys_from_typed_text(std::string_view utf8);

}  // namespace bkt
