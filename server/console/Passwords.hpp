#pragma once

#include "core/Result.hpp"

#include <string>
#include <string_view>

namespace zorvane::server {

// Operator passwords, kept only as libsodium's Argon2id strings
// ("$argon2id$v=19$m=65536,t=2,p=1$..."), with its interactive limits.
Result<std::string> hashPassword(std::string_view password);
bool verifyPassword(std::string_view password, const std::string& hash);
// Spends the time of one verification, so an unknown name answers no faster
// than a wrong password.
void verifyNothing(std::string_view password);

// Names: 1 to 32 of A-Z a-z 0-9 . _ -; passwords: 8 to 1024 bytes.
bool isOperatorName(std::string_view name);
Result<Done> checkNewPassword(std::string_view password);

// Whether two secrets (tokens, one-time codes) are equal, in a time that
// does not depend on where they first differ.
bool constantTimeEqual(std::string_view a, std::string_view b);

// `bytes` random bytes from the system, as lower-case hex.
std::string randomToken(std::size_t bytes = 32);

} // namespace zorvane::server
