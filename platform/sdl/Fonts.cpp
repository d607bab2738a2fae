/*
 * Opens the two DejaVu faces per pixel size and turns strings into textures or alpha masks,
 * keeping fonts and textures in maps keyed by what was asked for. A hit stamps the entry with the
 * current generation, and endGeneration drops entries whose stamp has grown old. An object comes
 * from open, which starts SDL_ttf; ownership of that start passes along with moves, so one
 * destructor undoes it. The text key holds no renderer, so one object serves one renderer.
 */
#include "platform/sdl/Fonts.h"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace platform::sdl {

std::optional<Fonts> Fonts::open(std::string& error)
{
    for (const char* path : { kRegular, kBold }) {
        if (!std::filesystem::exists(path)) {
            error = std::string("font missing: ") + path + " (install fonts-dejavu-core)";
            return std::nullopt;
        }
    }
    if (TTF_Init() != 0) {
        error = std::string("SDL_ttf: ") + TTF_GetError();
        return std::nullopt;
    }
    // Ownership is taken only once TTF_Init has succeeded, so an earlier return never leads to a
    // TTF_Quit without its start.
    Fonts fonts;
    fonts.owner_ = true;
    return fonts;
}

// The source loses owner_, so its destructor returns at once and the fonts and textures are freed
// a single time.
Fonts::Fonts(Fonts&& other) noexcept
    : fonts_(std::move(other.fonts_))
    , texts_(std::move(other.texts_))
    , generation_(other.generation_)
    , serial_(other.serial_)
    , owner_(std::exchange(other.owner_, false))
{
    other.fonts_.clear();
    other.texts_.clear();
}

Fonts::~Fonts()
{
    if (!owner_)
        return;
    // SDL_ttf wants its fonts closed before TTF_Quit, so the quit comes last.
    clearTextCache();
    for (auto& [key, open] : fonts_)
        TTF_CloseFont(open.font);
    TTF_Quit();
}

TTF_Font* Fonts::font(int pixelSize, bool bold)
{
    // Clamped before the key is built: sizes 600 and 512 share one entry.
    pixelSize = std::clamp(pixelSize, 4, 512);
    FontKey key { pixelSize, bold };
    if (auto it = fonts_.find(key); it != fonts_.end()) {
        it->second.lastUsed = generation_;
        return it->second.font;
    }
    TTF_Font* font = TTF_OpenFont(bold ? kBold : kRegular, pixelSize);
    if (font)
        fonts_[key] = OpenFont { font, generation_ };
    return font;
}

engine::draw::AlphaMask Fonts::mask(const std::string& text, int pixelSize, bool bold)
{
    engine::draw::AlphaMask mask;
    TTF_Font* f = font(pixelSize, bold);
    if (!f || text.empty())
        return mask;
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color { 255, 255, 255, 255 });
    if (!rendered)
        return mask;
    // RGBA32 means the bytes R, G, B, A in memory on any machine, which is why alpha is read at x
    // * 4 + 3 below.
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(rendered);
    if (!surface)
        return mask;
    mask.width = surface->w;
    mask.height = surface->h;
    mask.alpha.resize(static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height));
    SDL_LockSurface(surface);
    for (int y = 0; y < surface->h; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch;
        for (int x = 0; x < surface->w; ++x)
            mask.alpha[static_cast<std::size_t>(y * mask.width + x)] = static_cast<float>(row[x * 4 + 3]) / 255.f;
    }
    SDL_UnlockSurface(surface);
    SDL_FreeSurface(surface);
    return mask;
}

const Fonts::Text* Fonts::text(SDL_Renderer* renderer, const std::string& text, int pixelSize, bool bold, int wrapWidth, Align align)
{
    if (text.empty())
        return nullptr;
    TextKey key { text, pixelSize, bold, wrapWidth, static_cast<int>(align) };
    if (auto it = texts_.find(key); it != texts_.end()) {
        it->second.lastUsed = generation_;
        return &it->second;
    }
    TTF_Font* f = font(pixelSize, bold);
    if (!f)
        return nullptr;
    SDL_Surface* surface = nullptr;
    const SDL_Color white { 255, 255, 255, 255 };
    if (wrapWidth > 0) {
        // The alignment is a setting of the font, which many texts share, so it is set again
        // before each wrapped rendering.
        TTF_SetFontWrappedAlign(f, align == Align::Left ? TTF_WRAPPED_ALIGN_LEFT
                : align == Align::Right                 ? TTF_WRAPPED_ALIGN_RIGHT
                                                        : TTF_WRAPPED_ALIGN_CENTER);
        surface = TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), white, static_cast<Uint32>(wrapWidth));
    } else {
        surface = TTF_RenderUTF8_Blended(f, text.c_str(), white);
    }
    if (!surface)
        return nullptr;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
    Text entry { texture, surface->w, surface->h, generation_, ++serial_ };
    SDL_FreeSurface(surface);
    if (!texture)
        return nullptr;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    // Map entries do not move, so the pointer holds until endGeneration or clearTextCache drops
    // the entry.
    return &texts_.emplace(std::move(key), entry).first->second;
}

void Fonts::endGeneration(std::uint64_t keepGenerations)
{
    ++generation_;
    // The sweep runs on each 30th generation. With 120 to keep, a text last used in generation 31
    // survives the sweep at 150 (31 + 120 = 151) and goes at 180.
    if (generation_ % 30 != 0)
        return;
    std::erase_if(texts_, [&](auto& item) {
        if (item.second.lastUsed + keepGenerations >= generation_)
            return false;
        SDL_DestroyTexture(item.second.texture);
        return true;
    });
    // Sizes left behind by a window resize.
    std::erase_if(fonts_, [&](auto& item) {
        if (item.second.lastUsed + keepGenerations >= generation_)
            return false;
        TTF_CloseFont(item.second.font);
        return true;
    });
}

void Fonts::clearTextCache()
{
    for (auto& [key, entry] : texts_)
        SDL_DestroyTexture(entry.texture);
    texts_.clear();
}

} // namespace platform::sdl
