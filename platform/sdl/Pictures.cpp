/*
 * Paints named pictures on first request, uploads them as textures and keeps them until the
 * registry changes or the set is destroyed. build has to succeed first, as it supplies the
 * renderer and fonts that painting needs. find and bitmap both go through paint, which runs the
 * registered painter and stores the texture, plus the pixels when bitmap asked for them. Widget
 * skins are painted here too, and outlive a change of registry.
 */
#include "platform/sdl/Pictures.h"

#include "platform/sdl/Fonts.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace platform::sdl {

namespace {

using engine::draw::Bitmap;
using engine::draw::Painting;
using engine::draw::Rgba;
namespace sdf = engine::draw::sdf;

// The widget skin: light, rounded, drawn only where a widget names no
// picture (the app's screens bring their own).
Painting paintSkin(Skin which)
{
    switch (which) {
    case Skin::Button: {
        Bitmap bitmap(96, 96);
        bitmap.fill([](float x, float y) { return sdf::roundedBox(x, y, 48, 48, 47, 47, 30); }, Rgba::bytes(170, 170, 180));
        bitmap.shade([](float x, float y) { return sdf::roundedBox(x, y, 48, 45, 46, 43, 29); },
            [](float, float y) {
                // Darkens downwards: v is 1 at the top, 0.93 at y = 48 and would reach 0.86 at y =
                // 96.
                float v = 1.f - 0.14f * (y / 96.f);
                return Rgba { v, v, v, 1 };
            });
        // The box starts at pixel 1 and its corner radius is 30, so the rounding ends at pixel 31,
        // inside the border of 32 that is not stretched along with the middle.
        return { std::move(bitmap), 32 };
    }
    case Skin::Field: {
        Bitmap bitmap(96, 96);
        bitmap.fillOutlined([](float x, float y) { return sdf::roundedBox(x, y, 48, 48, 47, 47, 28); },
            Rgba::bytes(255, 255, 255), Rgba::bytes(205, 205, 215), 3);
        return { std::move(bitmap), 32 };
    }
    case Skin::Checkbox: {
        Bitmap bitmap(64, 64);
        bitmap.fillOutlined([](float x, float y) { return sdf::roundedBox(x, y, 32, 32, 30, 30, 10); },
            Rgba::bytes(255, 255, 255), Rgba::bytes(120, 120, 130), 4);
        return { std::move(bitmap), 0 };
    }
    case Skin::Check: {
        Bitmap bitmap(64, 64);
        bitmap.fill(
            [](float x, float y) { return std::min(sdf::capsule(x, y, 15, 33, 27, 46, 5), sdf::capsule(x, y, 27, 46, 50, 18, 5)); },
            Rgba::bytes(40, 150, 70));
        return { std::move(bitmap), 0 };
    }
    }
    return { Bitmap(1, 1), 0 };
}

} // namespace

PictureSet::~PictureSet()
{
    forgetAll();
    for (auto& [which, picture] : skins_)
        SDL_DestroyTexture(picture.texture);
    if (white_)
        SDL_DestroyTexture(white_);
}

void PictureSet::forgetAll()
{
    for (auto& [name, painted] : pictures_)
        SDL_DestroyTexture(painted.picture.texture);
    pictures_.clear();
}

SDL_Texture* PictureSet::upload(SDL_Renderer* renderer, int width, int height, const std::uint8_t* rgba, int access)
{
    SDL_Texture* texture = SDL_CreateTexture(renderer, kTextureFormat, access, width, height);
    if (!texture)
        return nullptr;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    // Without bytes the texture's content is undefined until update fills it.
    if (rgba)
        update(texture, { 0, 0, width, height }, rgba, width * 4);
    return texture;
}

void PictureSet::update(SDL_Texture* texture, const SDL_Rect& area, const std::uint8_t* rgba, int pitch)
{
    if (area.w <= 0 || area.h <= 0)
        return;
    // The converted rows are packed, so their pitch is area.w * 4 whatever the source's pitch was.
    std::vector<std::uint8_t> converted(static_cast<std::size_t>(area.w) * static_cast<std::size_t>(area.h) * 4);
    SDL_ConvertPixels(area.w, area.h, SDL_PIXELFORMAT_RGBA32, rgba, pitch, kTextureFormat, converted.data(), area.w * 4);
    SDL_UpdateTexture(texture, &area, converted.data(), area.w * 4);
}

bool PictureSet::build(SDL_Renderer* renderer, Fonts& fonts, std::string& error)
{
    std::vector<std::uint8_t> whitePixels(4 * 4 * 4, 255);
    white_ = upload(renderer, 4, 4, whitePixels.data(), SDL_TEXTUREACCESS_STATIC);
    if (!white_) {
        error = std::string("cannot make a texture: ") + SDL_GetError();
        return false;
    }
    renderer_ = renderer;
    fonts_ = &fonts;
    return true;
}

void PictureSet::useRegistry(const engine::draw::PictureRegistry* registry)
{
    // The scene renderer calls this on every prepare; the same registry must not throw the
    // pictures away.
    if (registry == registry_)
        return;
    forgetAll();
    registry_ = registry;
}

Picture PictureSet::make(const Painting& painting, const char* what)
{
    std::vector<std::uint8_t> pixels = painting.bitmap.rgba8();
    SDL_Texture* texture
        = upload(renderer_, painting.bitmap.width(), painting.bitmap.height(), pixels.data(), SDL_TEXTUREACCESS_STATIC);
    if (!texture)
        std::fprintf(stderr, "window: cannot make the picture %s: %s\n", what, SDL_GetError());
    // A failed upload still gives a Picture, with a null texture. Being stored, it is not tried
    // again on each frame, and find and skin report it as null.
    return Picture { texture, painting.bitmap.width(), painting.bitmap.height(), painting.border };
}

PictureSet::Painted* PictureSet::paint(std::string_view name, bool keepPixels)
{
    auto it = pictures_.find(name);
    // A picture painted for find has no pixels. When bitmap asks for it later, the painter runs
    // again for the pixels, while the texture already made stays in use.
    if (it != pictures_.end() && (!keepPixels || it->second.pixels))
        return &it->second;
    const engine::draw::Painter* painter = registry_ ? registry_->find(name) : nullptr;
    // Unknown names are not stored, so they are looked up anew on each request.
    if (!painter || !renderer_)
        return nullptr;
    Painting painting = (*painter)(*fonts_);
    if (it == pictures_.end())
        it = pictures_.emplace(std::string(name), Painted { make(painting, std::string(name).c_str()), nullptr }).first;
    // Most pictures live on as textures alone; their pixels are large.
    if (keepPixels)
        it->second.pixels = std::make_unique<Bitmap>(std::move(painting.bitmap));
    return &it->second;
}

const Picture* PictureSet::find(std::string_view name)
{
    Painted* painted = paint(name, false);
    return painted && painted->picture.texture ? &painted->picture : nullptr;
}

const Bitmap* PictureSet::bitmap(std::string_view name)
{
    Painted* painted = paint(name, true);
    return painted ? painted->pixels.get() : nullptr;
}

const Picture* PictureSet::skin(Skin which)
{
    auto it = skins_.find(which);
    if (it == skins_.end())
        it = skins_.emplace(which, make(paintSkin(which), "of a widget")).first;
    return it->second.texture ? &it->second : nullptr;
}

} // namespace platform::sdl
