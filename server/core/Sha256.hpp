/*
 * SHA-256 of a text as 32 raw bytes, and those bytes, or the first few, as hex.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorvane::server {

using Digest = std::array<std::uint8_t, 32>;

Digest sha256(std::string_view text);
std::string toHex(const Digest& digest, std::size_t bytes = 32);

} // namespace zorvane::server
