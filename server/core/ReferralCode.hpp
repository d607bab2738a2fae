#pragma once

#include "protocol/ReferralCode.h"

#include <optional>
#include <string>
#include <string_view>

namespace zorvane::server {

// The code a player hands to friends: derived as the app derives it.
using protocol::base32;
using protocol::kReferralCodeLength;
using protocol::referralCodeFor;

// A sent code in canonical (upper-case) form, or nothing when it cannot be a
// code at all: wrong length or a character outside A-Z / 2-7 (either case).
std::optional<std::string> canonicalReferralCode(std::string_view sent);

} // namespace zorvane::server
