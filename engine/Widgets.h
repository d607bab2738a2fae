#pragma once

#include "engine/Component.h"
#include "engine/Vec2.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// UI widget models: plain data that a platform draws and feeds. Headless runs
// use them just the same and draw nothing. Sizes and positions live in the
// object's LayoutRect.

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(const Color&, const Color&) = default;

    static constexpr Color white() { return { 1, 1, 1, 1 }; }
    static constexpr Color black() { return { 0, 0, 0, 1 }; }
    static constexpr Color red() { return { 1, 0, 0, 1 }; }
    static constexpr Color green() { return { 0, 1, 0, 1 }; }
    static constexpr Color clear() { return { 0, 0, 0, 0 }; }
    // From 0..255 channels.
    static constexpr Color rgb(int r, int g, int b, int a = 255)
    {
        return { static_cast<float>(r) / 255.f, static_cast<float>(g) / 255.f, static_cast<float>(b) / 255.f,
            static_cast<float>(a) / 255.f };
    }
};

// Decoded pixels, 8-bit RGBA rows from the top.
struct Texture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

enum class TextAlign { Left, Center, Right };

struct Panel : Cloneable<Panel> {
    Color color = Color::rgb(255, 255, 255, 230);
    std::string picture; // optional background picture name
};

struct Label : Cloneable<Label> {
    std::string text;
    Color color = Color::black();
    float fontSize = 36;
    TextAlign align = TextAlign::Center;
    bool bold = false;
};

// A named picture, drawn by the platform from its own picture set.
struct Image : Cloneable<Image> {
    std::string picture;
    Color tint = Color::white();
    // Turned by this many degrees the picture looks the same (a ring of 24
    // alternating lights: 30); 0 when it has no such symmetry. A platform may
    // draw it turned by the rotation modulo this, which looks no different.
    float symmetryDegrees = 0;
};

// A picture that Cutter objects lying over it rub away, each one a hole for
// as long as it exists (a scratch card's cover). It keeps no pixels itself:
// the platform does, per object.
struct MaskedImage : Cloneable<MaskedImage> {
    std::string picture;
    Color tint = Color::white();
};

// Rubs the ellipse of its own rectangle out of every MaskedImage beneath it,
// swept from `from` (a canvas point: where the rub before it stood) to where
// it stands, so that a fast stroke leaves a joined path. Drawn as nothing
// else, and the pointer goes through it.
struct Cutter : Cloneable<Cutter> {
    std::optional<Vec2> from;
};

// The object's children are drawn, and take the pointer, only inside the
// object's own rectangle (a scrolling list's viewport). Upright rectangles
// only; the object itself is drawn as its other widgets say.
struct RectMask : Cloneable<RectMask> { };

// A texture that arrived at run time (a downloaded banner, say).
struct RawImage : Cloneable<RawImage> {
    std::shared_ptr<const Texture> texture;
    Color tint = Color::white();
};

struct Button : Cloneable<Button> {
    std::vector<std::function<void()>> onClick;
    bool interactable = true;
    bool pressed = false; // drawn pressed while the pointer holds it

    void addListener(std::function<void()> handler) { onClick.push_back(std::move(handler)); }
    // What a tap does: runs every handler, when the button can be used.
    void click();
};

struct InputField : Cloneable<InputField> {
    enum class Content { Standard, Integer, Decimal, Phone };
    std::string text;
    std::string placeholder;
    std::size_t characterLimit = 0; // 0: none
    Content content = Content::Standard;
    bool focused = false;

    // Typed text, kept to the limit and the content type.
    void type(const std::string& utf8);
    void backspace();
};

struct Toggle : Cloneable<Toggle> {
    bool isOn = false;
    std::vector<std::function<void(bool)>> onValueChanged;

    void set(bool on);
};

struct AudioSource : Cloneable<AudioSource> {
    std::string clip;
    bool loop = false;
    bool playOnStart = false;
    float volume = 1.0f;

    void play();
    void stop();
    bool isPlaying() const { return playing_; }
    // Times play() was called, and the plays a platform has not yet sounded.
    int playCount() const { return plays_; }
    int takeRequests();

protected:
    void start() override;

private:
    bool playing_ = false;
    int plays_ = 0;
    int requests_ = 0;
};

} // namespace engine
