#include "platform/sdl/Pictures.h"

#include "platform/sdl/Fonts.h"

#include <algorithm>
#include <cstdio>

namespace platform::sdl {

PictureSet::~PictureSet()
{
    for (auto& [name, picture] : pictures_)
        SDL_DestroyTexture(picture.texture);
    if (white_)
        SDL_DestroyTexture(white_);
}

SDL_Texture* PictureSet::upload(SDL_Renderer* renderer, int width, int height, const std::uint8_t* rgba, int access)
{
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, access, width, height);
    if (!texture)
        return nullptr;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    if (rgba)
        SDL_UpdateTexture(texture, nullptr, rgba, width * 4);
    return texture;
}

bool PictureSet::build(SDL_Renderer* renderer, Fonts& fonts, std::string& error)
{
    const std::uint8_t whitePixels[4 * 4 * 4] = {
        255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
        255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
        255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
        255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    };
    white_ = upload(renderer, 4, 4, whitePixels, SDL_TEXTUREACCESS_STATIC);
    if (!white_) {
        error = std::string("cannot make a texture: ") + SDL_GetError();
        return false;
    }
    renderer_ = renderer;
    fonts_ = &fonts;
    return true;
}

const Picture* PictureSet::find(std::string_view name)
{
    if (auto it = pictures_.find(name); it != pictures_.end())
        return it->second.texture ? &it->second : nullptr;
    const auto& painters = artworkPainters();
    auto painter = std::find_if(painters.begin(), painters.end(), [&](const ArtworkPainter& p) { return p.name == name; });
    if (painter == painters.end() || !renderer_)
        return nullptr;
    Artwork art = painter->paint(*fonts_);
    std::vector<std::uint8_t> pixels = art.bitmap.rgba8();
    SDL_Texture* texture = upload(renderer_, art.bitmap.width(), art.bitmap.height(), pixels.data(), SDL_TEXTUREACCESS_STATIC);
    if (!texture)
        std::fprintf(stderr, "window: cannot make the picture %s: %s\n", painter->name.c_str(), SDL_GetError());
    Picture& picture = pictures_[std::string(name)] = Picture { texture, art.bitmap.width(), art.bitmap.height(), art.border };
    if (isCoverPicture(std::string(name)))
        kept_.emplace(std::string(name), std::move(art.bitmap));
    return picture.texture ? &picture : nullptr;
}

const Bitmap* PictureSet::bitmap(std::string_view name)
{
    find(name);
    auto it = kept_.find(name);
    return it == kept_.end() ? nullptr : &it->second;
}

} // namespace platform::sdl
