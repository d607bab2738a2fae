/*
 * Checks the texture decoder from raw encoded bytes to RGBA pixels or an error text. Input comes
 * from two sources: real pictures that SDL_image writes to a temporary folder and the tests read
 * back, and hand-built PNG or JPEG headers that claim a size but carry no pixels. The headers let
 * a test claim huge dimensions without allocating them. Failures are told apart by the start of
 * their message: "Image refused: " for input turned down by a check, "Image could not be decoded"
 * for input that passed the checks and then failed.
 */
#include "tests/platform/TempDir.h"

#include "platform/sdl/SdlTextureDecoder.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {


platform::DecodedTexture decodeTexture(std::string_view bytes)
{
    // A fresh decoder for each call, so no test depends on what an earlier decode left behind.
    return platform::sdl::SdlTextureDecoder {}.decode(bytes);
}
using platform::ImageHeader;

std::string bigEndian32(std::uint32_t value)
{
    // Most significant byte first, as PNG stores its integers: 5000 (0x1388) becomes 00 00 13 88.
    // The braces build the string from four chars, so zero bytes are kept.
    return { static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
        static_cast<char>(value) };
}

// The start of a PNG: signature and an IHDR chunk claiming the given size
// (8-bit RGBA); no pixel data follows.
std::string pngHeader(std::uint32_t width, std::uint32_t height)
{
    // 13 is the length of the IHDR data: 4 bytes of width, 4 of height and the 5 that follow.
    // Literals holding zero bytes need their explicit length, or the string would end at the first
    // zero.
    return std::string("\x89PNG\r\n\x1a\n", 8) + bigEndian32(13) + "IHDR" + bigEndian32(width) + bigEndian32(height)
        + std::string("\x08\x06\x00\x00\x00", 5) + bigEndian32(0);
}

// The start of a JPEG: SOI, an APP0 segment, then a baseline frame header.
std::string jpegHeader(std::uint16_t width, std::uint16_t height)
{
    auto be16 = [](std::uint16_t v) { return std::string { static_cast<char>(v >> 8), static_cast<char>(v) }; };
    // Segment lengths count their own two bytes: 16 is 2 + 14 for APP0, and 17 is 2 + 1 + 2 + 2 +
    // 1 + 9 for the frame header. JPEG puts height before width, the reverse of the parameters.
    return std::string("\xFF\xD8\xFF\xE0", 4) + be16(16) + std::string("JFIF\0\x01\x01\x00\x00\x01\x00\x01\x00\x00", 14)
        + std::string("\xFF\xC0", 2) + be16(17) + "\x08" + be16(height) + be16(width) + "\x03"
        + std::string("\x01\x22\x00\x02\x11\x01\x03\x11\x01", 9);
}

// A small picture with distinct pixels, saved by SDL_image.
struct Saved {
    std::string png;
    std::string jpeg;
};

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Saved savePicture(int width, int height)
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    EXPECT_NE(surface, nullptr);
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by pitch, since SDL may pad a row beyond width * 4 bytes.
        auto* row = static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch;
        for (int x = 0; x < width; ++x) {
            // The cast wraps above 255: x * 40 stays exact up to x = 6, y * 60 up to y = 4. A test
            // comparing exact pixels must keep its picture within that.
            row[4 * x + 0] = static_cast<std::uint8_t>(x * 40);
            row[4 * x + 1] = static_cast<std::uint8_t>(y * 60);
            row[4 * x + 2] = 200;
            row[4 * x + 3] = static_cast<std::uint8_t>(255 - x);
        }
    }
    testing_support::TempDir temp;
    const auto png = temp.path() / "p.png";
    const auto jpeg = temp.path() / "p.jpg";
    EXPECT_EQ(IMG_SavePNG(surface, png.c_str()), 0) << IMG_GetError();
    EXPECT_EQ(IMG_SaveJPG(surface, jpeg.c_str(), 95), 0) << IMG_GetError();
    SDL_FreeSurface(surface);
    // Both files are read while temp is still in scope.
    return Saved { readFile(png), readFile(jpeg) };
}

TEST(TextureDecoder, SmallPngDecodesToItsExactPixels)
{
    const Saved saved = savePicture(5, 3);
    const auto decoded = decodeTexture(saved.png);
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    ASSERT_EQ(decoded.texture->width, 5);
    ASSERT_EQ(decoded.texture->height, 3);
    ASSERT_EQ(decoded.texture->rgba.size(), 5u * 3u * 4u);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            // Rows are expected tightly packed, top row first: pixel (4, 2) starts at byte (2 * 5
            // + 4) * 4 = 56, the last four of 60.
            const auto* p = &decoded.texture->rgba[static_cast<std::size_t>((y * 5 + x) * 4)];
            EXPECT_EQ(p[0], x * 40);
            EXPECT_EQ(p[1], y * 60);
            EXPECT_EQ(p[2], 200);
            EXPECT_EQ(p[3], 255 - x);
        }
    }
}

TEST(TextureDecoder, SmallJpegDecodes)
{
    const Saved saved = savePicture(16, 8);
    const auto header = platform::readImageHeader(saved.jpeg);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->format, ImageHeader::Format::Jpeg);
    EXPECT_EQ(header->width, 16);
    EXPECT_EQ(header->height, 8);
    const auto decoded = decodeTexture(saved.jpeg);
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    EXPECT_EQ(decoded.texture->width, 16);
    EXPECT_EQ(decoded.texture->height, 8);
    // JPEG is lossy and has no alpha: opaque, and the blue of every pixel
    // (200 in the source) comes back near it on average.
    double blue = 0;
    for (std::size_t i = 0; i < decoded.texture->rgba.size(); i += 4) {
        EXPECT_EQ(decoded.texture->rgba[i + 3], 255);
        blue += decoded.texture->rgba[i + 2];
    }
    EXPECT_NEAR(blue / (16 * 8), 200, 10);
}

TEST(TextureDecoder, HeaderSizeIsCheckedBeforeDecoding)
{
    struct Case {
        std::string name;
        std::string bytes;
        std::string error; // "" for a size that passes the check
    };
    // The limit is inclusive and applies to each side separately, so 4097 x 1 is refused though it
    // has few pixels.
    const std::vector<Case> cases {
        { "png 5000 x 5000", pngHeader(5000, 5000), "5000 x 5000 pixels is more than 4096 x 4096" },
        { "png 4097 x 1", pngHeader(4097, 1), "4097 x 1 pixels" },
        { "png 1 x 4097", pngHeader(1, 4097), "1 x 4097 pixels" },
        { "png 4096 x 4096", pngHeader(4096, 4096), "" },
        { "jpeg 5000 x 5000", jpegHeader(5000, 5000), "5000 x 5000 pixels is more than 4096 x 4096" },
        { "jpeg 4096 x 4096", jpegHeader(4096, 4096), "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decodeTexture(c.bytes);
        // Every case fails, as none has pixel data; only the message shows which stage stopped it.
        EXPECT_FALSE(decoded.ok());
        if (c.error.empty()) { // passes the size check; the missing pixel data then fails to decode
            EXPECT_EQ(decoded.error.rfind("Image could not be decoded", 0), 0u) << decoded.error;
        } else {
            EXPECT_NE(decoded.error.find("Image refused: " + c.error), std::string::npos) << decoded.error;
        }
    }
}

TEST(TextureDecoder, AnythingButPngOrJpegWithinTheLimitsIsRefused)
{
    const Saved saved = savePicture(4, 4);
    // Cutting at 20 bytes leaves the signature (8), chunk length and type (8) and width (4), but
    // no height. The last case starts with a complete picture, so its size is what gets it
    // refused.
    const std::vector<std::pair<std::string, std::string>> cases {
        { "empty", "" },
        { "html error page", "<html><body>404 Not Found</body></html>" },
        { "gif", "GIF89a\x01\x00\x01\x00\x00\x00\x00;" },
        { "bmp", "BM" + std::string(60, '\0') },
        { "png cut inside its header", saved.png.substr(0, 20) },
        { "png of zero width", pngHeader(0, 10) },
        { "jpeg without a frame header", std::string("\xFF\xD8\xFF\xDA\x00\x02", 6) },
        { "jpeg of unknown height", jpegHeader(10, 0) },
        { "over 4 MB", saved.png + std::string(4 * 1024 * 1024, '\0') },
    };
    for (const auto& [name, bytes] : cases) {
        const auto decoded = decodeTexture(bytes);
        EXPECT_FALSE(decoded.ok()) << name;
        EXPECT_EQ(decoded.error.rfind("Image refused: ", 0), 0u) << name << ": " << decoded.error;
    }
    // A picture cut short after its header passes the checks but cannot be decoded.
    const auto cut = decodeTexture(saved.png.substr(0, saved.png.size() / 2));
    EXPECT_FALSE(cut.ok());
    EXPECT_FALSE(cut.error.empty());
}

} // namespace
