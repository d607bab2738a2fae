#pragma once

#include <string>
#include <string_view>

// The player's own referral code, derived from the device identifier so that
// the identifier itself (the player's only credential) is never handed out:
// the first 12 characters of the base32 text (RFC 4648, A-Z 2-7, no padding)
// of the SHA-256 digest of the identifier up to its first "@". The server
// derives it the same way.
std::string referralCodeFor(std::string_view identifier);

// A short tag for log lines that must tell devices apart without showing the
// identifier: the first 8 hex digits of its SHA-256, as the server logs it.
std::string identifierTag(std::string_view identifier);
