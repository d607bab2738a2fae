/*
 * Prepares pixel data for the scene renderer, either as bytes resized by SDL itself or as textures
 * cached in raws_ by the address of their source. Both ways upload through PictureSet, so the
 * textures share its pixel layout. Cache entries carry the generation of their last use and a
 * serial number.
 */
#include "platform/sdl/SceneRenderer.h"

#include "platform/sdl/RendererPixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace platform::sdl {

std::vector<std::uint8_t> SceneRenderer::scaledPixels(const engine::draw::Bitmap& bitmap, int width, int height)
{
    std::vector<std::uint8_t> rgba = bitmap.rgba8();
    if (bitmap.width() == width && bitmap.height() == height)
        return rgba;
    // Scaled the way the renderer would scale it on each frame.
    SDL_Texture* source
        = PictureSet::upload(renderer_, bitmap.width(), bitmap.height(), rgba.data(), SDL_TEXTUREACCESS_STATIC);
    SDL_Texture* target
        = SDL_CreateTexture(renderer_, PictureSet::kTextureFormat, SDL_TEXTUREACCESS_TARGET, width, height);
    // Zero-filled, so if either texture cannot be made the result is fully transparent but still
    // of the size asked for.
    std::vector<std::uint8_t> scaled(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    if (source && target) {
        SDL_Texture* before = SDL_GetRenderTarget(renderer_);
        SDL_SetRenderTarget(renderer_, target);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
        SDL_RenderClear(renderer_);
        // Copies alpha as it is. Blending onto the cleared target would darken the colour: 200 at
        // alpha 128 would come out near 100.
        SDL_SetTextureBlendMode(source, SDL_BLENDMODE_NONE);
        SDL_RenderCopy(renderer_, source, nullptr, nullptr);
        // Reads from the current target, so it must come before the former one is restored.
        SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, scaled.data(), width * 4);
        SDL_SetRenderTarget(renderer_, before);
    }
    SDL_DestroyTexture(source);
    SDL_DestroyTexture(target);
    return scaled;
}

const SceneRenderer::RawTexture* SceneRenderer::rawTexture(const std::shared_ptr<const engine::Texture>& texture)
{
    auto it = raws_.find(texture.get());
    if (it != raws_.end()) {
        // A new texture can get the address of a freed one; the lock then yields null or another
        // object, and the stale entry is replaced.
        if (it->second.source.lock() == texture) {
            it->second.lastSeen = generation_;
            return &it->second;
        }
        SDL_DestroyTexture(it->second.texture);
        raws_.erase(it);
    }
    const engine::Texture& t = *texture;
    // The upload reads four bytes per pixel, so a 2 by 3 texture must hold exactly 24.
    if (t.width <= 0 || t.height <= 0
        || t.rgba.size() != static_cast<std::size_t>(t.width) * static_cast<std::size_t>(t.height) * 4)
        return nullptr;
    SDL_Texture* made = PictureSet::upload(renderer_, t.width, t.height, t.rgba.data(), SDL_TEXTUREACCESS_STATIC);
    if (!made)
        return nullptr;
    return &(raws_[texture.get()] = RawTexture { texture, made, generation_, ++serial_ });
}

} // namespace platform::sdl
