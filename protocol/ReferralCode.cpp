/*
 * base32 regroups bytes into 5-bit letters; referralCodeFor hashes the owner part of an identifier
 * and keeps the front of the digest's base32 text.
 */
#include "protocol/ReferralCode.h"

#include <array>
#include <openssl/sha.h>

namespace protocol {

std::string base32(std::string_view bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (unsigned char byte : bytes) {
        // At most 4 bits wait from the byte before, so 4 + 8 = 12 bits can still matter; the mask
        // drops those already written.
        buffer = ((buffer << 8) | byte) & 0xfff;
        bits += 8;
        while (bits >= 5) {
            out.push_back(kAlphabet[(buffer >> (bits - 5)) & 0x1f]);
            bits -= 5;
        }
    }
    if (bits > 0)
        out.push_back(kAlphabet[(buffer << (5 - bits)) & 0x1f]);
    return out;
}

std::string referralCodeFor(std::string_view identifier)
{
    // Without an "@" find gives npos, and substr takes the whole identifier.
    const std::string_view owner = identifier.substr(0, identifier.find('@'));
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest {};
    SHA256(reinterpret_cast<const unsigned char*>(owner.data()), owner.size(), digest.data());
    const std::string_view raw(reinterpret_cast<const char*>(digest.data()), digest.size());
    return base32(raw).substr(0, kReferralCodeLength);
}

} // namespace protocol
