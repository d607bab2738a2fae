/*
 * Builds a small set of images and HTML pages in memory, keyed by file name. Banners are drawn as
 * palette indices, which encodePalettePng wraps in PNG chunks with the checksums the format asks
 * for. The pixel data goes into uncompressed zlib blocks, so no compression library is needed, at
 * the price of slightly more than one byte per pixel.
 */
#include "http/BuiltinAssets.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>

namespace zorvane::server {
namespace {

// The CRC-32 that PNG uses, taken from byte `from` to the end. Each step folds one byte into the
// low end of the register and looks up the effect of its eight shifts in the table.
std::uint32_t crc32(const std::string& bytes, std::size_t from = 0)
{
    // Built on the first call and shared afterwards; the language makes the initialisation of a
    // local static thread-safe.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xffffffffu;
    for (std::size_t i = from; i < bytes.size(); ++i)
        c = table[(c ^ static_cast<unsigned char>(bytes[i])) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

// Most significant byte first, as PNG and the zlib trailer need it: 600 becomes 00 00 02 58.
void putBigEndian(std::string& out, std::uint32_t value)
{
    out.push_back(static_cast<char>(value >> 24));
    out.push_back(static_cast<char>(value >> 16));
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value));
}

void putChunk(std::string& png, const char* type, const std::string& data)
{
    // The length counts the data alone, while the checksum covers the type as well. IEND thus has
    // length 0 but still a checksum over its four letters.
    putBigEndian(png, static_cast<std::uint32_t>(data.size()));
    std::string typed = std::string(type, 4) + data;
    png += typed;
    putBigEndian(png, crc32(typed));
}

// Wraps the bytes in a zlib stream of stored blocks, closed by the Adler-32 sum of the raw data. A
// block holds at most 65535 bytes, so a 600 by 240 banner with its 144240 raw bytes takes three:
// 65535, 65535 and 13170.
std::string zlibStored(const std::string& raw)
{
    std::string out = "\x78\x01";
    std::size_t offset = 0;
    // Runs at least once, so that empty input still gets the final block a deflate stream must
    // have.
    do {
        const std::size_t size = std::min<std::size_t>(65535, raw.size() - offset);
        const bool last = offset + size == raw.size();
        out.push_back(last ? '\x01' : '\x00');
        out.push_back(static_cast<char>(size & 0xff));
        out.push_back(static_cast<char>(size >> 8));
        // A stored block repeats its length with all bits inverted, low byte first; decoders
        // reject a mismatch.
        out.push_back(static_cast<char>(~size & 0xff));
        out.push_back(static_cast<char>((~size >> 8) & 0xff));
        out.append(raw, offset, size);
        offset += size;
    } while (offset < raw.size());
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    putBigEndian(out, (b << 16) | a);
    return out;
}

struct Rgb {
    double r, g, b;
};

std::uint32_t pack(Rgb c)
{
    // Clamped before rounding, so a channel cannot spill into the bits of its neighbour.
    auto channel = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 255.0))); };
    return (channel(c.r) << 16) | (channel(c.g) << 8) | channel(c.b);
}

Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// A banner: a diagonal gradient with soft stripes and a gold coin. Indices
// 0..191 are the background shades, 192..255 the coin's.
std::string drawBanner(int width, int height, Rgb from, Rgb to)
{
    std::vector<std::uint32_t> palette(256);
    for (int i = 0; i < 192; ++i)
        palette[static_cast<std::size_t>(i)] = pack(mix(from, to, i / 191.0));
    const Rgb coinDark{184, 120, 18}, coinLight{255, 214, 90};
    for (int i = 0; i < 64; ++i)
        palette[static_cast<std::size_t>(192 + i)] = pack(mix(coinDark, coinLight, i / 63.0));

    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height));
    const double cx = width * 0.78, cy = height * 0.5, radius = height * 0.32;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double dx = x - cx, dy = y - cy;
            const double distance = std::sqrt(dx * dx + dy * dy);
            std::uint8_t index;
            if (distance <= radius) {
                const bool rim = distance > radius * 0.82;
                // The light comes from the upper left. The centre gets 0.55 and so index 227,
                // while the dimmed rim reaches 230 at most.
                const double light = std::clamp(0.55 - (dx + dy) / (radius * 3.0), 0.0, 1.0);
                index = static_cast<std::uint8_t>(192 + std::lround((rim ? light * 0.6 : light) * 63));
            } else {
                double t = (static_cast<double>(x) / width + static_cast<double>(y) / height) / 2.0;
                // Alternate diagonal bands, 24 steps of x + y wide, are lightened. The cap at 1.0
                // keeps the index at 191 or below; without it the far corner would run into the
                // coin's shades.
                if (((x + y) / 24) % 2 == 0)
                    t = std::min(1.0, t + 0.06);
                index = static_cast<std::uint8_t>(std::lround(t * 191));
            }
            pixels[static_cast<std::size_t>(y * width + x)] = index;
        }
    }
    return encodePalettePng(width, height, pixels, palette);
}

// Title and text are inserted as they are, so they must already be valid HTML.
std::string page(const std::string& title, const std::string& text)
{
    return fmt::format("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width\"><title>{0}</title></head>\n"
                       "<body style=\"font-family:sans-serif;max-width:40em;margin:2em auto\">"
                       "<h1>{0}</h1><p>{1}</p></body></html>\n",
                       title, text);
}

} // namespace

// The caller supplies width * height indices, row by row, each below the palette's size, and at
// most 256 colours as 0xRRGGBB. The chunks must keep this order, since a decoder needs the header
// and the palette before the pixels.
std::string encodePalettePng(int width, int height, const std::vector<std::uint8_t>& indices,
                             const std::vector<std::uint32_t>& paletteRgb)
{
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    putBigEndian(header, static_cast<std::uint32_t>(width));
    putBigEndian(header, static_cast<std::uint32_t>(height));
    // The length is given because the string would otherwise end at the first zero byte.
    header += std::string("\x08\x03\x00\x00\x00", 5);  // 8 bits, palette, deflate, no filter, no interlace
    putChunk(png, "IHDR", header);

    std::string palette;
    for (auto rgb : paletteRgb) {
        palette.push_back(static_cast<char>(rgb >> 16));
        palette.push_back(static_cast<char>(rgb >> 8));
        palette.push_back(static_cast<char>(rgb));
    }
    putChunk(png, "PLTE", palette);

    std::string raw;
    raw.reserve(static_cast<std::size_t>((width + 1) * height));
    for (int y = 0; y < height; ++y) {
        // PNG wants a filter byte ahead of each row, hence the width + 1 in the reserved size.
        raw.push_back('\0');  // filter: none
        for (int x = 0; x < width; ++x)
            raw.push_back(static_cast<char>(indices[static_cast<std::size_t>(y * width + x)]));
    }
    putChunk(png, "IDAT", zlibStored(raw));
    putChunk(png, "IEND", {});
    return png;
}

// Draws and encodes the three banners anew on each call, so a caller should keep the result.
std::map<std::string, Asset> builtinAssets()
{
    std::map<std::string, Asset> assets;
    assets["banner1.png"] = {"image/png", drawBanner(600, 240, {36, 76, 196}, {104, 190, 255})};
    assets["banner2.png"] = {"image/png", drawBanner(600, 240, {22, 128, 76}, {150, 226, 120})};
    assets["top.png"] = {"image/png", drawBanner(720, 180, {196, 60, 40}, {255, 170, 70})};
    const auto html = "text/html; charset=utf-8";
    assets["privacy.html"] = {html, page("Privacy", "Zorvane keeps your coin balance, your turns and your withdrawal "
                                                    "requests. Your device identifier is kept only as a hash.")};
    assets["task1.html"] = {html, page("Task 1", "Thanks for visiting! Come back tomorrow for a new task.")};
    assets["task2.html"] = {html, page("Task 2", "Thanks for visiting! Come back tomorrow for a new task.")};
    assets["home.html"] = {html, page("Zorvane", "Play every day and collect coins.")};
    assets["home1.html"] = {html, page("Zorvane news", "New activities are coming soon.")};
    assets["home2.html"] = {html, page("Zorvane tips", "Your spins and scratch cards renew every day.")};
    return assets;
}

} // namespace zorvane::server
