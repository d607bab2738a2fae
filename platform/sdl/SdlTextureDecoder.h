#pragma once

#include "platform/image/TextureDecoder.h"

namespace platform::sdl {

// Pixels by SDL2_image, with the loader of the format the header showed.
class SdlTextureDecoder final : public TextureDecoder {
protected:
    DecodedTexture decodePixels(std::string_view bytes, const ImageHeader& header) const override;
};

} // namespace platform::sdl
