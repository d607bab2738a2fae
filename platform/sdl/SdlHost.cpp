/*
 * Runs one SDL2 window for a scene. Opening builds the renderer, fonts, pictures and audio in that
 * order, since the later drawing parts are built from the earlier ones. Each frame, pollEvents
 * turns queued SDL events into scene input, then present updates the audio and redraws if
 * something changed. Two flags link these paths: dirty_ forces a redraw though the scene is
 * unchanged, and sizeSent_ tells whether the scene knows the current window size.
 */
#include "platform/sdl/SdlHost.h"

#include "engine/Input.h"
#include "engine/Scene.h"
#include "platform/sdl/Fonts.h"
#include "platform/sdl/Pictures.h"
#include "platform/sdl/SceneRenderer.h"
#include "platform/sdl/Sounds.h"

#include <SDL_image.h>

#include <cstdio>
#include <filesystem>
#include <string_view>

namespace platform {

namespace {

// Matches the key symbol, so the user's keyboard layout applies, not the key's position. A key
// without an engine counterpart gives no value and feedInput drops it; typed letters still reach
// the scene through SDL_TEXTINPUT.
std::optional<engine::Key> keyOf(const SDL_Keysym& key)
{
    switch (key.sym) {
    case SDLK_UP:
        return engine::Key::Up;
    case SDLK_DOWN:
        return engine::Key::Down;
    case SDLK_LEFT:
        return engine::Key::Left;
    case SDLK_RIGHT:
        return engine::Key::Right;
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
        return engine::Key::Escape;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return engine::Key::Return;
    case SDLK_BACKSPACE:
        return engine::Key::Backspace;
    default:
        return std::nullopt;
    }
}

} // namespace

std::unique_ptr<SdlHost> SdlHost::open(const WindowOptions& options, std::string& error)
{
    // SDL reads this hint when a texture is created, so it must be set before the pictures are
    // built.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // A click that focuses the window also counts as a click.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // SDL asks X11 window managers to bypass the compositor by default; "0" keeps it running.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // SDL_GetHint also sees the environment variable, so a driver named there skips this block and
    // stays in force.
    if (!options.accelerated && !SDL_GetHint(SDL_HINT_RENDER_DRIVER)) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        // Else SDL backs the software window with an OpenGL texture anyway.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("no display: ") + SDL_GetError();
        return nullptr;
    }
    // From here on an early return destroys the host, and its destructor releases whatever exists
    // so far. The constructor is private, so std::make_unique cannot call it.
    std::unique_ptr<SdlHost> host(new SdlHost());
    host->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
        options.height, SDL_WINDOW_RESIZABLE);
    if (!host->window_) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetWindowMinimumSize(host->window_, 180, 320);
    Uint32 flags = SDL_RENDERER_ACCELERATED;
    if (options.vsync)
        flags |= SDL_RENDERER_PRESENTVSYNC;
    // A driver named by the hint is tried first, even a software one against these flags. If this
    // attempt fails, the next one asks for plain software drawing without vsync.
    host->renderer_ = SDL_CreateRenderer(host->window_, -1, flags);
    if (!host->renderer_)
        host->renderer_ = SDL_CreateRenderer(host->window_, -1, SDL_RENDERER_SOFTWARE);
    if (!host->renderer_) {
        error = std::string("cannot draw in the window: ") + SDL_GetError();
        return nullptr;
    }
    // The default mode is no blending, where a translucent fill would overwrite what lies beneath
    // it.
    SDL_SetRenderDrawBlendMode(host->renderer_, SDL_BLENDMODE_BLEND);

    auto fonts = sdl::Fonts::open(error);
    if (!fonts)
        return nullptr;
    host->fonts_ = std::make_unique<sdl::Fonts>(std::move(*fonts));
    host->pictures_ = std::make_unique<sdl::PictureSet>();
    if (!host->pictures_->build(host->renderer_, *host->fonts_, error))
        return nullptr;
    host->sceneRenderer_ = std::make_unique<sdl::SceneRenderer>(host->renderer_, *host->fonts_, *host->pictures_);
    // Asks the driver really in use, not options.accelerated: the environment or the fallback
    // above may have picked another.
    host->sceneRenderer_->setCacheTurned(std::string_view(host->rendererName()) == "software");
    host->audio_ = std::make_unique<sdl::AudioPlayer>();
    if (!host->audio_->open())
        std::fprintf(stderr, "window: %s; the app stays silent\n", host->audio_->error().c_str());
    SDL_StartTextInput();
    return host;
}

// Also runs for a half-built host when open fails, so the window and renderer may be null. SDL
// counts subsystem starts, and the quit here pairs with the one successful start in open.
SdlHost::~SdlHost()
{
    // Textures belong to the renderer: free them before it goes.
    sceneRenderer_.reset();
    pictures_.reset();
    fonts_.reset();
    audio_.reset();
    if (renderer_)
        SDL_DestroyRenderer(renderer_);
    if (window_)
        SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

int SdlHost::width() const
{
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return w;
}

int SdlHost::height() const
{
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return h;
}

// Marks the size as unsent itself, so the next pollEvents passes it on without waiting for SDL's
// size event.
void SdlHost::resize(int width, int height)
{
    SDL_SetWindowSize(window_, width, height);
    dirty_ = true;
    sizeSent_ = false;
}

// SDL gives a rate of 0 when it is unknown; the fallback covers that and a failed query, so the
// result is above zero.
int SdlHost::refreshRate() const
{
    SDL_DisplayMode mode {};
    if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0)
        return mode.refresh_rate;
    return 60;
}

// The answer "unknown" does not match "software", so after a failed query present draws in full.
const char* SdlHost::rendererName() const
{
    SDL_RendererInfo info {};
    if (SDL_GetRendererInfo(renderer_, &info) != 0)
        return "unknown";
    return info.name;
}

bool SdlHost::audioOpen() const
{
    return audio_ && audio_->open();
}

void SdlHost::feedInput(engine::Scene& scene, const SDL_Event& event)
{
    engine::Input& input = scene.input();
    switch (event.type) {
    case SDL_QUIT:
        closed_ = true;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (auto key = keyOf(event.key.keysym)) {
            bool down = event.type == SDL_KEYDOWN;
            if (event.key.repeat) {
                // A held backspace keeps deleting; other keys count once.
                if (*key != engine::Key::Backspace)
                    break;
                // A repeat comes without a release, so one is made up first. Backspace held for
                // two repeats gives down, up, down, up, down.
                input.keyEvent(*key, false);
            }
            input.keyEvent(*key, down);
        }
        break;
    case SDL_TEXTINPUT:
        input.textEvent(event.text.text);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // Touches come as finger events; SDL's copies of them as mouse
        // events would count twice.
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT)
            break;
        input.pointerEvent(static_cast<float>(event.button.x), static_cast<float>(event.button.y),
            event.type == SDL_MOUSEBUTTONDOWN);
        break;
    case SDL_MOUSEWHEEL: {
        // Positive away from the user; a "flipped" device reports it reversed.
        float notches = event.wheel.preciseY;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            notches = -notches;
        if (event.wheel.which != SDL_TOUCH_MOUSEID)
            input.wheelEvent(notches);
        break;
    }
    case SDL_MOUSEMOTION:
        if (event.motion.which != SDL_TOUCH_MOUSEID)
            input.pointerMove(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
        // SDL gives finger positions as fractions of the window: 0.5 across a window 540 wide
        // becomes 270, the same unit as mouse positions.
        float x = event.tfinger.x * static_cast<float>(width());
        float y = event.tfinger.y * static_cast<float>(height());
        // The first finger down owns the pointer until it lifts, and others are ignored meanwhile.
        // A second finger still resting then does not take over; a new touch must begin.
        if (event.type == SDL_FINGERDOWN && !fingerDown_) {
            fingerDown_ = true;
            primaryFinger_ = event.tfinger.fingerId;
            input.pointerEvent(x, y, true);
        } else if (fingerDown_ && event.tfinger.fingerId == primaryFinger_) {
            if (event.type == SDL_FINGERUP) {
                fingerDown_ = false;
                input.pointerEvent(x, y, false);
            } else {
                input.pointerMove(x, y);
            }
        }
        break;
    }
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // The size is not sent here: dragging an edge can queue many of these events, and
            // pollEvents sends one size after the queue is empty.
            sizeSent_ = false;
            dirty_ = true;
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
            // The window may have lost its picture while the scene stayed the same, so prepare
            // alone would not cause a redraw.
            dirty_ = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (!scene.hasFocus())
                scene.setFocus(true);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (scene.hasFocus())
                scene.setFocus(false);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            closed_ = true;
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}

bool SdlHost::pollEvents(engine::Scene& scene)
{
    SDL_Event event;
    while (SDL_PollEvent(&event))
        feedInput(scene, event);
    // The flag starts false, so the first call also tells the scene its opening size.
    if (!sizeSent_) {
        scene.input().setScreenSize(width(), height());
        sizeSent_ = true;
    }
    return !closed_;
}

// Draws whether or not prepare finds a change, and does not present: the result stays in the
// renderer for savePixels to read.
void SdlHost::drawNow(engine::Scene& scene)
{
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    sceneRenderer_->setClockMillis(SDL_GetTicks64());
    sceneRenderer_->prepare(scene, w, h);
    sceneRenderer_->draw();
}

void SdlHost::present(engine::Scene& scene)
{
    // Comes before the early returns, so sounds start and stop even while the window is minimized
    // or the picture stands still.
    audio_->update(scene);
    if (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) {
        ++skipped_;
        return;
    }
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    sceneRenderer_->setClockMillis(SDL_GetTicks64());
    // Called before dirty_ is tested, so the scene is prepared even when a redraw is already
    // certain.
    bool changed = sceneRenderer_->prepare(scene, w, h);
    if (!changed && !dirty_) {
        ++skipped_;
        return;
    }
    // SDL's software renderer draws into the window's own surface, which keeps
    // its pixels from frame to frame; other renderers' buffers do not.
    sceneRenderer_->draw(!dirty_ && std::string_view(rendererName()) == "software");
    SDL_RenderPresent(renderer_);
    // Cleared only once a frame was presented, so a mark set while the window is minimized
    // survives the skipped frames.
    dirty_ = false;
    ++drawn_;
    copied_ += sceneRenderer_->lastDrawCopied() ? 1 : 0;
}

std::optional<std::string> SdlHost::screenshot(engine::Scene& scene, const std::string& path)
{
    drawNow(scene);
    // What is drawn now is not presented; the next present draws again.
    dirty_ = true;
    return savePixels(path);
}

std::optional<std::string> SdlHost::saveShown(const std::string& path)
{
    return savePixels(path);
}

// Returns no value on success, otherwise the error text. It reads whatever the renderer holds, so
// the caller decides what is drawn beforehand.
std::optional<std::string> SdlHost::savePixels(const std::string& path)
{
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    // This format means the bytes R, G, B, A in memory order on any machine. The read below must
    // name the same one, or the colors would be swapped.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface)
        return std::string(SDL_GetError());
    std::optional<std::string> problem;
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, surface->pixels, surface->pitch) != 0) {
        problem = std::string("cannot read the window's pixels: ") + SDL_GetError();
    } else {
        // A folder that cannot be made is not reported here; the save then fails and supplies the
        // error text.
        std::error_code ignored;
        std::filesystem::path parent = std::filesystem::path(path).parent_path();
        if (!parent.empty())
            std::filesystem::create_directories(parent, ignored);
        if (IMG_SavePNG(surface, path.c_str()) != 0)
            problem = std::string("cannot write the picture: ") + IMG_GetError();
    }
    SDL_FreeSurface(surface);
    return problem;
}

} // namespace platform
