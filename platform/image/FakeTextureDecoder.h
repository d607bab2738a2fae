#pragma once

#include "platform/image/TextureDecoder.h"

#include <memory>

namespace platform {

// For tests: the limits are checked as the real decoder checks them, and a
// picture that passes decodes to its header's size in one colour (the
// window's decoder is tested on its own).
class FakeTextureDecoder final : public TextureDecoder {
public:
    int decoded = 0;

protected:
    DecodedTexture decodePixels(std::string_view, const ImageHeader& header) const override
    {
        ++const_cast<FakeTextureDecoder*>(this)->decoded;
        auto texture = std::make_shared<engine::Texture>();
        texture->width = header.width;
        texture->height = header.height;
        texture->rgba.assign(static_cast<std::size_t>(header.width) * static_cast<std::size_t>(header.height) * 4, 200);
        return DecodedTexture { std::move(texture), "" };
    }
};

} // namespace platform
