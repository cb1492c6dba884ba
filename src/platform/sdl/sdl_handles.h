#pragma once
// Owning handles for the SDL objects the window backend uses. Each one frees
// its object with the matching SDL call, so the backend never frees by hand.
#include <SDL.h>

#include <memory>

namespace bkt::sdl {

struct WindowDeleter {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
struct RendererDeleter {
    void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};
struct TextureDeleter {
    void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};

using SurfaceHandle = std::unique_ptr<SDL_Surface, SurfaceDeleter>;
using WindowHandle = std::unique_ptr<SDL_Window, WindowDeleter>;
using RendererHandle = std::unique_ptr<SDL_Renderer, RendererDeleter>;
using TextureHandle = std::unique_ptr<SDL_Texture, TextureDeleter>;

// An opened audio device; closing it stops its callback.
class AudioDeviceHandle {
  public:
    AudioDeviceHandle() = default;
    explicit AudioDeviceHandle(SDL_AudioDeviceID id) : id_(id) {}
    AudioDeviceHandle(AudioDeviceHandle&& other) noexcept : id_(other.id_) { other.id_ = 0; }
    AudioDeviceHandle& operator=(AudioDeviceHandle&& other) noexcept {
        if (this != &other) {
            reset();
            id_ = other.id_;
            other.id_ = 0;
        }
        return *this;
    }
    AudioDeviceHandle(const AudioDeviceHandle&) = delete;
    AudioDeviceHandle& operator=(const AudioDeviceHandle&) = delete;
    ~AudioDeviceHandle() { reset(); }

    SDL_AudioDeviceID id() const { return id_; }
    explicit operator bool() const { return id_ != 0; }
    void reset() {
        if (id_ != 0) SDL_CloseAudioDevice(id_);
        id_ = 0;
    }

  private:
    SDL_AudioDeviceID id_ = 0;
};

// One initialised SDL subsystem (video, audio), shut down again on destruction.
class Subsystem {
  public:
    explicit Subsystem(Uint32 flags) : flags_(SDL_InitSubSystem(flags) == 0 ? flags : 0) {}
    Subsystem(const Subsystem&) = delete;
    Subsystem& operator=(const Subsystem&) = delete;
    ~Subsystem() {
        if (flags_ != 0) SDL_QuitSubSystem(flags_);
    }
    bool ok() const { return flags_ != 0; }

  private:
    Uint32 flags_;
};

// Calls SDL_Quit when the backend is done with SDL altogether; declared before
// the subsystems and handles so that it goes last.
class Library {
  public:
    Library() = default;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library() { SDL_Quit(); }
};

}  // namespace bkt::sdl
