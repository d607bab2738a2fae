#include "app/core/IdentifierTag.h"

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

std::string identifierTag(std::string_view identifier)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const auto digest = digestOf(identifier);
    std::string tag;
    for (std::size_t i = 0; i < 4; ++i) {
        tag.push_back(kHex[digest[i] >> 4]);
        tag.push_back(kHex[digest[i] & 0x0f]);
    }
    return tag;
}
