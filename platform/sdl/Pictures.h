#pragma once

#include "platform/sdl/Artwork.h"

#include <SDL.h>

#include <map>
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

// The named pictures as textures of one renderer, painted at start.
class PictureSet {
public:
    PictureSet() = default;
    PictureSet(const PictureSet&) = delete;
    PictureSet& operator=(const PictureSet&) = delete;
    ~PictureSet();

    // Gets ready to paint; false with an error text when not even a plain
    // texture can be made. Each picture is painted when it is first asked
    // for, so start-up pays only for what the first screen shows.
    bool build(SDL_Renderer* renderer, Fonts& fonts, std::string& error);

    // Null for a name that no picture has (or whose texture failed).
    const Picture* find(std::string_view name);
    // The painted pixels of a picture that is changed per object (the
    // scratch cover).
    const Bitmap* bitmap(std::string_view name);
    // A white pixel-sized texture for plain coloured rectangles.
    SDL_Texture* white() const { return white_; }

    static SDL_Texture* upload(SDL_Renderer* renderer, int width, int height, const std::uint8_t* rgba, int access);

private:
    SDL_Renderer* renderer_ = nullptr;
    Fonts* fonts_ = nullptr;
    std::map<std::string, Picture, std::less<>> pictures_; // texture null: painting failed
    std::map<std::string, Bitmap, std::less<>> kept_;
    SDL_Texture* white_ = nullptr;
};

} // namespace platform::sdl
