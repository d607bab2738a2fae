#pragma once

#include "engine/draw/Pictures.h"

#include <SDL.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace platform::sdl {

class Fonts;

struct Picture {
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
    int border = 0; // nine-slice border in picture pixels, 0: stretched whole
};

// The window's own look for widgets that bring no picture of their own.
enum class Skin { Button, Field, Checkbox, Check };

// The scene's named pictures as textures of one renderer. Each is painted by
// its registered painter the first time it is asked for, so start-up pays
// only for what the first screen shows. Knows no picture by name.
class PictureSet {
public:
    PictureSet() = default;
    PictureSet(const PictureSet&) = delete;
    PictureSet& operator=(const PictureSet&) = delete;
    ~PictureSet();

    // Gets ready to paint; false with an error text when not even a plain
    // texture can be made.
    bool build(SDL_Renderer* renderer, Fonts& fonts, std::string& error);

    // The painters to use: the scene's. A different set forgets what was
    // painted from the last one.
    void useRegistry(const engine::draw::PictureRegistry* registry);

    // Null for a name that no painter has (or whose texture failed).
    const Picture* find(std::string_view name);
    // The painted pixels of a picture, for one that is changed per object
    // (a masked image); null like find.
    const engine::draw::Bitmap* bitmap(std::string_view name);
    const Picture* skin(Skin which);
    // A white pixel-sized texture for plain coloured rectangles.
    SDL_Texture* white() const { return white_; }

    // Textures are kept in the layout of a window's pixels (ARGB, little
    // end first): SDL's software renderer then blends them with its fast
    // copy loops, where R-first pixels take its slow per-channel one.
    static constexpr Uint32 kTextureFormat = SDL_PIXELFORMAT_ARGB8888;
    // A texture of that layout, filled from R, G, B, A bytes when given.
    static SDL_Texture* upload(SDL_Renderer* renderer, int width, int height, const std::uint8_t* rgba, int access);
    // Replaces an area of such a texture from R, G, B, A bytes (pitch: bytes
    // per row of the source).
    static void update(SDL_Texture* texture, const SDL_Rect& area, const std::uint8_t* rgba, int pitch);

private:
    struct Painted {
        Picture picture; // texture null: painting failed
        std::unique_ptr<engine::draw::Bitmap> pixels;
    };
    Painted* paint(std::string_view name, bool keepPixels);
    Picture make(const engine::draw::Painting& painting, const char* what);
    void forgetAll();

    SDL_Renderer* renderer_ = nullptr;
    Fonts* fonts_ = nullptr;
    const engine::draw::PictureRegistry* registry_ = nullptr;
    std::map<std::string, Painted, std::less<>> pictures_;
    std::map<Skin, Picture> skins_;
    SDL_Texture* white_ = nullptr;
};

} // namespace platform::sdl
