#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorvane::server {

inline constexpr std::size_t kReferralCodeLength = 12;

// The code a player hands to friends. It is derived from the device identifier
// (which is the player's only credential) so the identifier itself never leaves
// the device: base32 (RFC 4648, no padding) of SHA-256 of the text up to the
// first '@', cut to 12 characters. The app derives the same code.
std::string referralCodeFor(std::string_view identifier);

// A sent code in canonical (upper-case) form, or nothing when it cannot be a
// code at all: wrong length or a character outside A-Z / 2-7 (either case).
std::optional<std::string> canonicalReferralCode(std::string_view sent);

std::string base32(std::string_view bytes);

} // namespace zorvane::server
