#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::server {

// Time-based one-time codes (RFC 6238 over RFC 4226, HMAC-SHA1, 30-second
// steps), as authenticator apps compute them from a shared secret.
class Totp {
public:
    static constexpr std::int64_t kStepSeconds = 30;
    static constexpr int kDigits = 6;

    // A new random secret, as base32 text (160 bits, as RFC 4226 recommends).
    static std::string newSecret();
    // The code of one time step; `digits` 6 to 8.
    static std::string codeAt(std::string_view key, std::int64_t step, int digits = kDigits);
    static std::int64_t stepOf(std::int64_t unixSeconds) { return unixSeconds / kStepSeconds; }
    // The step a typed code belongs to, allowing one step of clock drift
    // either way; nothing when it matches none or is not 6 digits.
    static std::optional<std::int64_t> matchingStep(const std::string& base32Secret, std::string_view code,
                                                    std::int64_t unixSeconds);
    // What authenticator apps read from the QR code.
    static std::string enrolmentUri(const std::string& base32Secret, const std::string& issuer,
                                    const std::string& account);
};

// RFC 4648 base32 without padding, case and blanks ignored; nothing when malformed.
std::optional<std::string> fromBase32(std::string_view text);

} // namespace zorvane::server
