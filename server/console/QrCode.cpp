/*
 * Encodes a text with libqrencode and writes its module grid as a self-contained SVG string.
 */
#include "console/QrCode.hpp"

#include "console/Html.hpp"

#include <fmt/format.h>
#include <memory>
#include <qrencode.h>

namespace zorvane::server {

std::optional<std::string> qrCodeSvg(const std::string& text, const std::string& label)
{
    // Version 0 lets the library pick the smallest size that fits; the deleter frees the code on
    // every return.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code)
        return std::nullopt;
    constexpr int quiet = 4;
    const int width = code->width;
    // The margin is on both sides: 21 modules give 29.
    const int size = width + 2 * quiet;
    std::string path;
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x) {
            // Only the lowest bit holds the colour; the others carry module details.
            if (code->data[y * width + x] & 1)
                path += fmt::format("M{} {}h1v1h-1z", x + quiet, y + quiet);
        }
    }
    return fmt::format("<svg class=\"qr\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 {0} {0}\" "
                       "role=\"img\" aria-label=\"{1}\" shape-rendering=\"crispEdges\">"
                       "<rect width=\"{0}\" height=\"{0}\" fill=\"#fff\"/><path d=\"{2}\" fill=\"#000\"/></svg>",
                       size, html::escape(label), path);
}

} // namespace zorvane::server
