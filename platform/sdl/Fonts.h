#pragma once

#include "engine/draw/Pictures.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>

namespace platform::sdl {

// The DejaVu fonts (Debian's fonts-dejavu-core) at the pixel sizes asked
// for, and label text turned into textures, kept while they are in use.
class Fonts final : public engine::draw::TextMasks {
public:
    static constexpr const char* kRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    static constexpr const char* kBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

    // Null with an error text when SDL_ttf or the font files are missing.
    static std::optional<Fonts> open(std::string& error);
    Fonts(Fonts&& other) noexcept;
    Fonts& operator=(Fonts&&) = delete;
    Fonts(const Fonts&) = delete;
    ~Fonts();

    // Null only when the font cannot be opened at that size.
    TTF_Font* font(int pixelSize, bool bold);

    // White text on nothing, for painting into pictures.
    engine::draw::AlphaMask mask(const std::string& text, int pixelSize, bool bold) override;

    enum class Align { Left, Center, Right };
    struct Text {
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
        std::uint64_t lastUsed = 0;
        std::uint64_t serial = 0; // unique per texture made, never reused
    };
    // White text as a texture (colour it with the texture's colour mod).
    // wrapWidth 0: one line. Null for empty text.
    const Text* text(SDL_Renderer* renderer, const std::string& text, int pixelSize, bool bold, int wrapWidth, Align align);

    // Frees the text textures that were not used since the last call but
    // `keepGenerations` ago; call once per drawn frame.
    void endGeneration(std::uint64_t keepGenerations = 120);
    void clearTextCache();

private:
    Fonts() = default;

    using FontKey = std::pair<int, bool>;
    using TextKey = std::tuple<std::string, int, bool, int, int>;
    struct OpenFont {
        TTF_Font* font = nullptr;
        std::uint64_t lastUsed = 0;
    };
    std::map<FontKey, OpenFont> fonts_;
    std::map<TextKey, Text> texts_;
    std::uint64_t generation_ = 1;
    std::uint64_t serial_ = 0;
    bool owner_ = false;
};

} // namespace platform::sdl
