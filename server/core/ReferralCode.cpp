#include "core/ReferralCode.hpp"

#include "core/Sha256.hpp"

namespace zorvane::server {

std::string base32(std::string_view bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (unsigned char byte : bytes) {
        buffer = (buffer << 8) | byte;
        bits += 8;
        while (bits >= 5) {
            out.push_back(alphabet[(buffer >> (bits - 5)) & 0x1f]);
            bits -= 5;
        }
    }
    if (bits > 0)
        out.push_back(alphabet[(buffer << (5 - bits)) & 0x1f]);
    return out;
}

std::string referralCodeFor(std::string_view identifier)
{
    const auto at = identifier.find('@');
    const Digest digest = sha256(identifier.substr(0, at));
    const std::string_view raw(reinterpret_cast<const char*>(digest.data()), digest.size());
    return base32(raw).substr(0, kReferralCodeLength);
}

std::optional<std::string> canonicalReferralCode(std::string_view sent)
{
    if (sent.size() != kReferralCodeLength)
        return std::nullopt;
    std::string code;
    code.reserve(sent.size());
    for (char c : sent) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        const bool letter = c >= 'A' && c <= 'Z';
        const bool digit = c >= '2' && c <= '7';
        if (!letter && !digit)
            return std::nullopt;
        code.push_back(c);
    }
    return code;
}

} // namespace zorvane::server
