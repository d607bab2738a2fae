/*
 * Decides whether downloaded bytes may be decoded, reading no more than the picture's own header.
 * decode tests the byte count, has readImageHeader try PNG and then JPEG, and compares the claimed
 * size with the limits; bytes that pass go on to the subclass's decodePixels. Rejections leave
 * through refused, with a null texture and the reason as text. The header readers index the bytes
 * directly, so they check the length before each read.
 */
#include "platform/image/TextureDecoder.h"

#include <cstdint>

namespace platform {
namespace {

// Joins count bytes, most significant first: 01 02 gives 258. The caller must know that at + count
// lies within bytes, and count may be at most 4, or the leading bytes are shifted out.
std::uint32_t bigEndian(std::string_view bytes, std::size_t at, std::size_t count)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::optional<ImageHeader> readPngHeader(std::string_view bytes)
{
    static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
    // Signature, then the IHDR chunk: length 13, type, width, height.
    if (bytes.size() < 24 || bytes.substr(0, 8) != kSignature || bigEndian(bytes, 8, 4) != 13
        || bytes.substr(12, 4) != "IHDR")
        return std::nullopt;
    const std::uint32_t width = bigEndian(bytes, 16, 4);
    const std::uint32_t height = bigEndian(bytes, 20, 4);
    // The upper bound is the largest int, so the casts below cannot give a negative size that
    // would pass the limits in decode.
    if (width == 0 || height == 0 || width > 0x7fffffffU || height > 0x7fffffffU)
        return std::nullopt;
    return ImageHeader { ImageHeader::Format::Png, static_cast<int>(width), static_cast<int>(height) };
}

bool isFrameHeader(unsigned char marker)
{
    // SOF0..SOF15, less DHT (C4), JPG (C8) and DAC (CC), which share the range.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<ImageHeader> readJpegHeader(std::string_view bytes)
{
    if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xD8)
        return std::nullopt;
    std::size_t at = 2;
    while (at + 1 < bytes.size()) {
        if (static_cast<unsigned char>(bytes[at]) != 0xFF)
            return std::nullopt;
        const auto marker = static_cast<unsigned char>(bytes[at + 1]);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length field
            at += 2;
            continue;
        }
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA)
            return std::nullopt; // image data or its end before any frame header
        if (at + 4 > bytes.size())
            return std::nullopt;
        const std::size_t length = bigEndian(bytes, at + 2, 2);
        // The length field counts its own two bytes, so a smaller value is malformed.
        if (length < 2)
            return std::nullopt;
        // Counted from at, the length lies at 2, the precision at 4, the height at 5 and the width
        // at 7, so nine bytes must be present.
        if (isFrameHeader(marker)) {
            // length, precision, height, width
            if (length < 7 || at + 9 > bytes.size())
                return std::nullopt;
            const int height = static_cast<int>(bigEndian(bytes, at + 5, 2));
            const int width = static_cast<int>(bigEndian(bytes, at + 7, 2));
            // A height of 0 is given later in the data; not knowing it up front is a refusal.
            if (width == 0 || height == 0)
                return std::nullopt;
            return ImageHeader { ImageHeader::Format::Jpeg, width, height };
        }
        // The marker's two bytes are not part of the length: a segment at 2 with length 16 puts
        // the next marker at 20.
        at += 2 + length;
    }
    return std::nullopt;
}

std::string sizeText(std::size_t bytes)
{
    // 4194304 becomes "4 MB", while 1500 stays "1500 bytes", so the limit is never rounded in the
    // message.
    if (bytes % (1024 * 1024) == 0)
        return std::to_string(bytes / (1024 * 1024)) + " MB";
    return std::to_string(bytes) + " bytes";
}

} // namespace

std::optional<ImageHeader> readImageHeader(std::string_view bytes)
{
    if (auto png = readPngHeader(bytes))
        return png;
    return readJpegHeader(bytes);
}

DecodedTexture TextureDecoder::refused(std::string why)
{
    return DecodedTexture { nullptr, "Image refused: " + std::move(why) };
}

DecodedTexture TextureDecoder::decode(std::string_view bytes, const ImageLimits& limits) const
{
    if (bytes.size() > limits.maxBytes)
        return refused("larger than " + sizeText(limits.maxBytes));
    const auto header = readImageHeader(bytes);
    if (!header)
        return refused("not a PNG or JPEG picture");
    // A size equal to the limit passes: with the defaults 4096 x 4096 is decoded and 4097 x 1 is
    // refused.
    if (header->width > limits.maxWidth || header->height > limits.maxHeight)
        return refused(std::to_string(header->width) + " x " + std::to_string(header->height)
            + " pixels is more than " + std::to_string(limits.maxWidth) + " x " + std::to_string(limits.maxHeight));
    return decodePixels(bytes, *header);
}

} // namespace platform
