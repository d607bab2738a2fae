/*
 * Hashes text with OpenSSL's one-shot SHA-256 and writes digests as lower-case hex, whole or cut
 * short.
 */
#include "core/Sha256.hpp"

#include <openssl/sha.h>

namespace zorvane::server {

Digest sha256(std::string_view text)
{
    Digest digest{};
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
    return digest;
}

std::string toHex(const Digest& digest, std::size_t bytes)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes * 2);
    // Also stops at the digest's end: asking for 40 bytes still gives 64 characters.
    for (std::size_t i = 0; i < bytes && i < digest.size(); ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 0x0f]);
    }
    return out;
}

} // namespace zorvane::server
