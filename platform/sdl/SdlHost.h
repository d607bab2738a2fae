#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace engine {
class Scene;
}

namespace platform {

namespace sdl {
class AudioPlayer;
class Fonts;
class PictureSet;
class SceneRenderer;
} // namespace sdl

struct WindowOptions {
    int width = 540;
    int height = 960;
    std::string title = "Zorvane";
    bool vsync = true;
    // SDL's own software renderer by default: a few flat layers and rotated
    // pictures need no GPU, and on machines without one (Xvfb, Mesa's
    // llvmpipe) OpenGL costs ~90 MB of LLVM and ~0.4 s at start. True picks
    // SDL's accelerated renderer (OpenGL on Linux) for a machine with a GPU.
    // SDL_RENDER_DRIVER in the environment overrides both.
    bool accelerated = false;
};

// The app's window: draws the scene, feeds it input, sounds its audio
// sources. The loop calls pollEvents before each frame and present after it.
//
// Input: the arrow keys, Escape (and a phone's back key) as the system back
// key, Return, Backspace; the left mouse button or the first finger as the
// primary pointer, in window pixels from the top left; typed text; the
// window's size as the screen size; window focus as the application focus.
class SdlHost {
public:
    // Null with an error text when no window can be opened (no display, no
    // fonts).
    static std::unique_ptr<SdlHost> open(const WindowOptions& options, std::string& error);
    ~SdlHost();
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    // False once the window was closed.
    bool pollEvents(engine::Scene& scene);
    // Sounds requested plays, then draws the frame when it differs from the
    // one on screen.
    void present(engine::Scene& scene);

    // Draws the scene as it stands and writes it to a PNG file (folders made
    // as needed); an error text when that fails.
    std::optional<std::string> screenshot(engine::Scene& scene, const std::string& path);
    // Writes what the window shows, as last presented (not drawn afresh).
    std::optional<std::string> saveShown(const std::string& path);

    // The display's refresh rate (60 when it does not say), for the loop's pace.
    int refreshRate() const;
    void resize(int width, int height);
    int width() const;
    int height() const;
    SDL_Window* window() const { return window_; }
    const char* rendererName() const;
    bool audioOpen() const;

    std::uint64_t framesDrawn() const { return drawn_; }
    std::uint64_t framesSkipped() const { return skipped_; }
    // Drawn frames whose changed area was copied from an earlier drawing.
    std::uint64_t framesCopied() const { return copied_; }

    // What draws the scene: tests read what its last drawing drew.
    const sdl::SceneRenderer& sceneRenderer() const { return *sceneRenderer_; }
    sdl::SceneRenderer& sceneRenderer() { return *sceneRenderer_; }

private:
    SdlHost() = default;
    void feedInput(engine::Scene& scene, const SDL_Event& event);
    void drawNow(engine::Scene& scene);
    std::optional<std::string> savePixels(const std::string& path);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<sdl::Fonts> fonts_;
    std::unique_ptr<sdl::PictureSet> pictures_;
    std::unique_ptr<sdl::SceneRenderer> sceneRenderer_;
    std::unique_ptr<sdl::AudioPlayer> audio_;
    bool closed_ = false;
    bool dirty_ = true;
    bool sizeSent_ = false;
    SDL_FingerID primaryFinger_ = 0;
    bool fingerDown_ = false;
    std::uint64_t drawn_ = 0;
    std::uint64_t skipped_ = 0;
    std::uint64_t copied_ = 0;
};

} // namespace platform
