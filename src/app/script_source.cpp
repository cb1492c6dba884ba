/*
 * Reads a whole script or recording into memory from --keys, a file or standard input, and refuses
 * one beyond max_script_bytes. A failure comes back as a message in `error` with empty text, so
 * callers test `error` first. Native builds read from descriptors and heed stop signals;
 * Emscripten builds read from streams.
 */
#include "app/script_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <vector>

#include "app/file_descriptor.h"
#include "app/run_limits.h"
#include "platform/stop_signal.h"

namespace bkt {

namespace {

std::string too_large(const std::string& name) {
    return name + " is larger than " + max_script_size_text + ", the largest script read";
}

#ifndef __EMSCRIPTEN__
// Reads at most one byte more than a script may hold, so an endless source
// (a pipe that never closes its end) is refused without reading all of it.
ScriptSource read_bounded(int fd, const std::string& name) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return {"", "cannot read " + name + ": " + std::strerror(errno)};
    // Turns away terminals, other devices and directories.
    const bool readable =
        S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
    if (!readable) return {"", name + " is not a regular file or a pipe"};
    // Spares reading a file already known to be too large. The loop checks again, since a pipe has
    // no size to ask for and a file may grow.
    if (S_ISREG(status.st_mode) && std::size_t(status.st_size) > max_script_bytes)
        return {"", too_large(name)};

    ScriptSource source;
    constexpr std::size_t chunk_bytes = 64 * 1024;
    for (;;) {
        const std::size_t old_size = source.text.size();
        // Grown by a full chunk, then cut back to what arrived: with 65536 bytes held, a read of
        // 100 leaves 65636. An end or an error adds nothing.
        source.text.resize(old_size + chunk_bytes);
        const ssize_t got = ::read(fd, source.text.data() + old_size, chunk_bytes);
        source.text.resize(old_size + std::size_t(got > 0 ? got : 0));
        if (got == 0) break;
        if (got < 0) {
            // An interrupted read is repeated unless a stop was asked for; otherwise a silent pipe
            // would keep the program from ending.
            if (errno == EINTR && !stop_signal_received()) continue;
            return {"", "cannot read " + name + ": " + std::strerror(errno)};
        }
        // A source of exactly the largest size is accepted.
        if (source.text.size() > max_script_bytes) return {"", too_large(name)};
    }
    return source;
}
#endif

#ifdef __EMSCRIPTEN__
// The WebAssembly builds read through their own file layer, where standard
// input has no file type and reads go by position: streams, bounded alike.
ScriptSource read_stream_bounded(std::istream& in, const std::string& name) {
    ScriptSource source;
    std::vector<char> chunk(64 * 1024);
    // The last, partial read fails but still has bytes, which gcount keeps: 70000 bytes arrive as
    // 65536 and then 4464.
    while (in.read(chunk.data(), std::streamsize(chunk.size())) || in.gcount() > 0) {
        source.text.append(chunk.data(), std::size_t(in.gcount()));
        if (source.text.size() > max_script_bytes) return {"", too_large(name)};
    }
    // Only a real read error counts; reaching the end also sets the fail state and is normal.
    if (in.bad()) return {"", "cannot read " + name};
    return source;
}

ScriptSource read_file_stream(const std::string& path, const std::string& name) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return {"", "cannot read " + name + ": " + std::strerror(errno)};
    if (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode))
        return {"", name + " is not a regular file or a pipe"};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {"", "cannot read " + name};
    return read_stream_bounded(in, name);
}
#endif

}  // namespace

ScriptSource read_bounded_file(const std::string& path, const std::string& name) {
#ifdef __EMSCRIPTEN__
    return read_file_stream(path, name);
#else
    int fd = -1;
    // Opening a pipe may block until a writer comes, so a signal can interrupt this as well.
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR && !stop_signal_received());
    const FileDescriptor file(fd);
    if (file.get() < 0) return {"", "cannot read " + name + ": " + std::strerror(errno)};
    return read_bounded(file.get(), name);
#endif
}

ScriptSource read_script_source(const Options& options) {
    // --keys comes before a script path. With neither, the source is empty and has no error, so
    // the run simply has no scripted input.
    if (options.keys_text) {
        if (options.keys_text->size() > max_script_bytes) return {"", too_large("--keys")};
        return {*options.keys_text, ""};
    }
    if (!options.script_path) return {};
    if (*options.script_path == "-") {
#ifdef __EMSCRIPTEN__
        return read_stream_bounded(std::cin, "standard input");
#else
        return read_bounded(STDIN_FILENO, "standard input");
#endif
    }
    return read_bounded_file(*options.script_path,
                             "the script file '" + *options.script_path + "'");
}

}  // namespace bkt
