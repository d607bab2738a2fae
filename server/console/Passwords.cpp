/*
 * Hashes and checks operator passwords with libsodium, and supplies the random tokens and secret
 * comparison that go with them. Functions that need the library call initialise() first, so
 * callers have no set-up to do. Hashes carry their own salt and cost settings, which is why
 * verifying needs only the string.
 */
#include "console/Passwords.hpp"

#include <mutex>
#include <sodium.h>
#include <stdexcept>

namespace zorvane::server {
namespace {

void initialise()
{
    static std::once_flag once;
    // Runs once across threads. If it throws, the flag stays unset and the next call tries again.
    std::call_once(once, [] {
        if (sodium_init() < 0)
            throw std::runtime_error("libsodium cannot start");
    });
}

} // namespace

Result<std::string> hashPassword(std::string_view password)
{
    initialise();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return Result<std::string>::fail(Failure::internal, "out of memory while hashing the password");
    return Result<std::string>::success(std::string(out));
}

bool verifyPassword(std::string_view password, const std::string& hash)
{
    initialise();
    // A string from hashPassword fits this size including its final zero, so a longer one cannot
    // match.
    if (hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

void verifyNothing(std::string_view password)
{
    // Made on the first call from a random password that is not kept, then reused, so later calls
    // cost one verification.
    static const std::string dummy = [] {
        auto hashed = hashPassword(randomToken(16));
        return hashed ? hashed.value() : std::string();
    }();
    (void)verifyPassword(password, dummy);
}

bool isOperatorName(std::string_view name)
{
    if (name.empty() || name.size() > 32)
        return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

Result<Done> checkNewPassword(std::string_view password)
{
    if (password.size() < 8)
        return Result<Done>::fail(Failure::invalid, "the password must have at least 8 characters");
    if (password.size() > 1024)
        return Result<Done>::fail(Failure::invalid, "the password must have at most 1024 bytes");
    return Result<Done>::success({});
}

std::string randomToken(std::size_t bytes)
{
    initialise();
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes * 2);
    for (const unsigned char c : raw) {
        // The high half of the byte goes first: 0xa7 becomes "a7", so 32 bytes give 64 characters.
        hex.push_back(kHex[c >> 4]);
        hex.push_back(kHex[c & 15]);
    }
    sodium_memzero(raw.data(), raw.size());
    return hex;
}

bool constantTimeEqual(std::string_view a, std::string_view b)
{
    // Only a difference in length returns early; the contents do not affect the time.
    if (a.size() != b.size())
        return false;
    // Gathers the differing bits of all positions, so the loop runs to the end even when the first
    // byte differs.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace zorvane::server
