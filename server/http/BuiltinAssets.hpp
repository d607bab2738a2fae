#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zorvane::server {

struct Asset {
    std::string contentType;
    std::string bytes;
};

// The pictures and pages the default content points at, drawn by our own
// code, so a fresh set-up shows every screen without any files on disk. A file
// of the same name in the static folder takes precedence.
std::map<std::string, Asset> builtinAssets();

// An 8-bit palette PNG (stored deflate blocks: simple and small enough here).
std::string encodePalettePng(int width, int height, const std::vector<std::uint8_t>& indices,
                             const std::vector<std::uint32_t>& paletteRgb);

} // namespace zorvane::server
