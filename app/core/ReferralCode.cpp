#include "app/core/ReferralCode.h"

#include <array>
#include <openssl/sha.h>

namespace {

std::array<unsigned char, SHA256_DIGEST_LENGTH> digestOf(std::string_view text)
{
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest {};
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
    return digest;
}

} // namespace

std::string referralCodeFor(std::string_view identifier)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    static constexpr std::size_t kLength = 12;
    const auto digest = digestOf(identifier.substr(0, identifier.find('@')));
    std::string code;
    unsigned buffer = 0;
    int bits = 0;
    for (unsigned char byte : digest) {
        buffer = (buffer << 8) | byte;
        bits += 8;
        while (bits >= 5 && code.size() < kLength) {
            code.push_back(kAlphabet[(buffer >> (bits - 5)) & 0x1f]);
            bits -= 5;
        }
        buffer &= (1u << bits) - 1;
        if (code.size() == kLength)
            break;
    }
    return code;
}

std::string identifierTag(std::string_view identifier)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const auto digest = digestOf(identifier);
    std::string tag;
    for (std::size_t i = 0; i < 4; ++i) {
        // The high half goes first: byte 0x3f gives "3", then "f".
        tag.push_back(kHex[digest[i] >> 4]);
        tag.push_back(kHex[digest[i] & 0x0f]);
    }
    return tag;
}
