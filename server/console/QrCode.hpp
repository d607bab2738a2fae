#pragma once

#include <optional>
#include <string>

namespace zorvane::server {

// The text as a QR code (libqrencode, error correction level M), drawn as one
// SVG path of dark modules inside the standard quiet zone; nothing when the
// text does not fit a QR code.
std::optional<std::string> qrCodeSvg(const std::string& text, const std::string& label);

} // namespace zorvane::server
