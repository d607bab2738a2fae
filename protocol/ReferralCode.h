#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace protocol {

inline constexpr std::size_t kReferralCodeLength = 12;

// The code a player hands to friends, derived from the device identifier so
// that the identifier itself (the player's only credential) never leaves the
// device: the first 12 characters of the base32 text (RFC 4648, A-Z 2-7, no
// padding) of the SHA-256 digest of the identifier up to its first "@".
std::string referralCodeFor(std::string_view identifier);

// RFC 4648 base32 without padding.
std::string base32(std::string_view bytes);

} // namespace protocol
