#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "machine/framebuffer.h"
#include "machine/host.h"

namespace bkt {

// Writes the framebuffer as an RGB PNG in the default palette. Returns an error
// text, empty on success.
std::string write_png(const std::string& path, const Framebuffer& framebuffer);

// Renders tones as a mono 16-bit square wave and writes a WAV file. Returns an
// error text, empty on success.
std::string write_wav(const std::string& path, const std::vector<ToneEvent>& tones,
                      std::int64_t total_ns);

}  // namespace bkt
