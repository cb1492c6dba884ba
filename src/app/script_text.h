#pragma once
#include <string>

#include "app/input_script.h"

namespace bkt {

// Parsed items written back in the script language: the seed and settings of a
// recording first, then one item a line at its exact time ("at 1500000000ns
// enter", "at 2000000000ns shot \"a.png\""). Reading the text again gives the
// same items, keys, files, seed and settings (only their line numbers differ).
std::string script_text(const ScriptParseResult& parsed);

}  // namespace bkt
