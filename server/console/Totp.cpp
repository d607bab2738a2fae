/*
 * Creates and checks time-based one-time codes. A typed code is checked by decoding the base32
 * secret to raw key bytes, computing the codes of the neighbouring time steps with HMAC-SHA1 and
 * comparing each with the input. The answer is the matching step, not just yes or no, so a caller
 * can remember which step was used.
 */
#include "console/Totp.hpp"

#include "console/Passwords.hpp"
#include "http/Form.hpp"

#include "protocol/ReferralCode.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>

namespace zorvane::server {

std::optional<std::string> fromBase32(std::string_view text)
{
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char raw : text) {
        if (raw == ' ' || raw == '=')
            continue;
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(raw)));
        int value = -1;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= '2' && c <= '7')
            value = c - '2' + 26;
        if (value < 0)
            return std::nullopt;
        // Bits pushed off the top of the buffer were already written out, as at most 12 are in
        // use. For MY the values 12 and 24 give 01100 11000: the first eight bits are the letter
        // f, and the two left over are dropped.
        buffer = (buffer << 5) | static_cast<std::uint32_t>(value);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xff));
        }
    }
    return out;
}

std::string Totp::newSecret()
{
    std::array<unsigned char, 20> key{};
    randombytes_buf(key.data(), key.size());
    auto text = protocol::base32(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
    // A plain memset on a buffer about to die may be optimised away; sodium_memzero is not.
    sodium_memzero(key.data(), key.size());
    return text;
}

std::string Totp::codeAt(std::string_view key, std::int64_t step, int digits)
{
    std::array<unsigned char, 8> counter{};
    auto value = static_cast<std::uint64_t>(step);
    // Fills from the last byte backwards, since the HMAC input is the step as a big-endian 64-bit
    // number.
    for (int i = 7; i >= 0; --i) {
        counter[static_cast<std::size_t>(i)] = static_cast<unsigned char>(value & 0xff);
        value >>= 8;
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), counter.data(), counter.size(), mac.data(), &length);
    // Dynamic truncation (RFC 4226, 5.3).
    const unsigned offset = mac[length - 1] & 0x0f;
    const std::uint32_t binary = (static_cast<std::uint32_t>(mac[offset] & 0x7f) << 24) |
                                 (static_cast<std::uint32_t>(mac[offset + 1]) << 16) |
                                 (static_cast<std::uint32_t>(mac[offset + 2]) << 8) | mac[offset + 3];
    std::uint32_t modulus = 1;
    for (int i = 0; i < digits; ++i)
        modulus *= 10;
    // Pads with leading zeros, so 1234 becomes 001234.
    return fmt::format("{:0{}}", binary % modulus, digits);
}

std::optional<std::int64_t> Totp::matchingStep(const std::string& base32Secret, std::string_view code,
                                               std::int64_t unixSeconds)
{
    if (code.size() != static_cast<std::size_t>(kDigits) ||
        !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const auto key = fromBase32(base32Secret);
    if (!key || key->empty())
        return std::nullopt;
    const std::int64_t now = stepOf(unixSeconds);
    std::optional<std::int64_t> matched;
    // At second 95 the step is 3, so 2, 3 and 4 are tried. The loop does not stop at a match, so
    // the latest matching step wins.
    for (std::int64_t step = now - 1; step <= now + 1; ++step)
        if (constantTimeEqual(codeAt(*key, step), code))
            matched = step;
    return matched;
}

std::string Totp::enrolmentUri(const std::string& base32Secret, const std::string& issuer, const std::string& account)
{
    return fmt::format("otpauth://totp/{}:{}?secret={}&issuer={}&algorithm=SHA1&digits={}&period={}",
                       percentEncode(issuer), percentEncode(account), base32Secret, percentEncode(issuer), kDigits,
                       kStepSeconds);
}

} // namespace zorvane::server
