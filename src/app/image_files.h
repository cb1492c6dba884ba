#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/output_file.h"

#include "machine/framebuffer.h"
#include "machine/host.h"

namespace bkt {

// Writes a file's bytes; returns an error text naming the path, empty on success.
using FileWriter = std::function<std::string(const std::string& path, std::string_view bytes)>;

// Writes the framebuffer as an RGB PNG in the default palette, through
// `writer`. Returns an error text, empty on success.
std::string write_png(const std::string& path, const Framebuffer& framebuffer,
                      const FileWriter& writer = write_output_file);

// Renders tones as a mono 16-bit square wave and writes a WAV file. Returns an
// error text, empty on success.
std::string write_wav(const std::string& path, const std::vector<ToneEvent>& tones,
                      std::int64_t total_ns);

}  // namespace bkt
