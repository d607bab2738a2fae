/*
 * Turns PNG or JPEG bytes into a tightly packed RGBA texture in main memory. The bytes become an
 * SDL surface, whose size is checked against the header before it is converted to one pixel format
 * and copied out row by row.
 */
#include "platform/sdl/SdlTextureDecoder.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <limits>
#include <memory>

namespace platform::sdl {
namespace {

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

Surface decodeSurface(std::string_view bytes, ImageHeader::Format format)
{
    // SDL takes the length as an int, so a larger one would not survive the cast below.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return nullptr;
    SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (source == nullptr)
        return nullptr;
    // The loader of the format the header showed, never a guess from the data.
    Surface surface(format == ImageHeader::Format::Png ? IMG_LoadPNG_RW(source) : IMG_LoadJPG_RW(source));
    // These loaders leave the source open, and the surface keeps pixels of its own.
    SDL_RWclose(source);
    return surface;
}

} // namespace

DecodedTexture SdlTextureDecoder::decodePixels(std::string_view bytes, const ImageHeader& header) const
{
    Surface decoded = decodeSurface(bytes, header.format);
    if (!decoded)
        return DecodedTexture { nullptr, std::string("Image could not be decoded: ") + IMG_GetError() };
    // Checked before conversion, so a 4096x4096 picture behind a 64x64 header costs no second
    // surface or texture.
    if (decoded->w != header.width || decoded->h != header.height)
        return refused("the picture's size differs from its header");
    Surface rgba(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba)
        return DecodedTexture { nullptr, std::string("Image could not be converted: ") + SDL_GetError() };

    auto texture = std::make_shared<engine::Texture>();
    texture->width = rgba->w;
    texture->height = rgba->h;
    const std::size_t rowBytes = static_cast<std::size_t>(rgba->w) * 4;
    texture->rgba.resize(rowBytes * static_cast<std::size_t>(rgba->h));
    const bool locked = SDL_MUSTLOCK(rgba.get()) && SDL_LockSurface(rgba.get()) == 0;
    const auto* pixels = static_cast<const std::uint8_t*>(rgba->pixels);
    // Surface rows may end in padding, so the source advances by pitch and the texture by
    // rowBytes. With width 3 and pitch 16, each row copies 12 bytes and skips 4.
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(texture->rgba.data() + rowBytes * static_cast<std::size_t>(y),
            pixels + static_cast<std::size_t>(rgba->pitch) * static_cast<std::size_t>(y), rowBytes);
    if (locked)
        SDL_UnlockSurface(rgba.get());
    return DecodedTexture { std::move(texture), "" };
}

} // namespace platform::sdl
