#pragma once

#include "engine/draw/Bitmap.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine::draw {

// Text as an alpha mask, for painting into pictures; the platform's fonts
// give it (a picture is painted only where it is drawn).
class TextMasks {
public:
    virtual ~TextMasks() = default;
    virtual AlphaMask mask(const std::string& text, int pixelSize, bool bold) = 0;
};

// What a painter makes: the picture, and its nine-slice border in picture
// pixels (corners keep their size when it is stretched; 0: stretched whole).
struct Painting {
    Bitmap bitmap;
    int border = 0;
};

using Painter = std::function<Painting(TextMasks&)>;

// The app's pictures by name: each screen registers the painters of the
// pictures it uses, beside its own code; the platform paints a picture the
// first time it is drawn. One spelling per picture.
class PictureRegistry {
public:
    // False (and the first painter kept) when the name is already taken, so
    // a screen built twice registers its pictures once.
    bool add(std::string name, Painter painter);
    const Painter* find(std::string_view name) const;
    bool has(std::string_view name) const { return find(name) != nullptr; }
    std::vector<std::string> names() const;

private:
    std::map<std::string, Painter, std::less<>> painters_;
};

} // namespace engine::draw
