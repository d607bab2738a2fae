#pragma once

#include "engine/Widgets.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct ImageLimits {
    int maxWidth = 4096;
    int maxHeight = 4096;
    std::size_t maxBytes = 4 * 1024 * 1024;
};

// What a picture's own header says, read without decoding it.
struct ImageHeader {
    enum class Format { Png, Jpeg };
    Format format = Format::Png;
    int width = 0;
    int height = 0;
};

// The header of a PNG (its IHDR) or JPEG (its first frame header), or
// nothing for anything else or a header that is cut short.
std::optional<ImageHeader> readImageHeader(std::string_view bytes);

struct DecodedTexture {
    std::shared_ptr<const engine::Texture> texture; // set on success
    std::string error;                              // why not, otherwise
    bool ok() const { return texture != nullptr; }
};

// Decodes downloaded bytes into RGBA pixels. Only PNG and JPEG are taken, and
// only when the byte count and the size the header claims are within the
// limits: that is checked here, before any pixel memory is set aside, so a
// small file cannot make the app decode a giant picture. The pixels
// themselves come from an image library behind decodePixels (platform/sdl
// has the one the window uses), so the app and its tests need none.
class TextureDecoder {
public:
    virtual ~TextureDecoder() = default;
    DecodedTexture decode(std::string_view bytes, const ImageLimits& limits = {}) const;

protected:
    // Bytes whose header said this format and size, within the limits.
    virtual DecodedTexture decodePixels(std::string_view bytes, const ImageHeader& header) const = 0;
    static DecodedTexture refused(std::string why);
};

} // namespace platform
