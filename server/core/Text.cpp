/*
 * Checks and converts text that comes from outside: UTF-8, control characters, whole numbers, task
 * names and IP addresses. The functions keep no state and report bad input through their return
 * value, as false or an empty optional, without throwing for it. The number parsers build on each
 * other, parseSigned32 stripping the sign and leaving the digits to parseUnsigned. The two
 * control-character functions share the same byte ranges and should be changed together.
 */
#include "core/Text.hpp"

#include <arpa/inet.h>
#include <cctype>
#include <limits>

namespace zorvane::server {

// Decodes each sequence to its code point, because correct lead and continuation bytes alone do
// not make it valid. Empty text is valid.
bool isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t point = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            extra = 1;
            point = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2;
            point = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3;
            point = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte sits at i + extra and must lie inside the text; a lone C3 at
        // the end is refused here, before the loop reads past it.
        if (i + extra >= text.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC gives 2, then 0x82, then 0x20AC, the
            // euro sign.
            point = (point << 6) | (next & 0x3f);
        }
        // A longer form than needed is refused, so each character has one spelling: C0 80 decodes
        // to 0, which belongs in a single byte.
        const bool overlong = (extra == 1 && point < 0x80) || (extra == 2 && point < 0x800) ||
                              (extra == 3 && point < 0x10000);
        const bool surrogate = point >= 0xd800 && point <= 0xdfff;
        if (overlong || surrogate || point > 0x10ffff)
            return false;
        i += extra + 1;
    }
    return true;
}

// Counts the bytes that are not continuation bytes, so C3 A9 counts once. The result is meaningful
// only for text that isValidUtf8 accepts.
std::size_t codePointCount(std::string_view utf8)
{
    std::size_t count = 0;
    for (char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xc0) != 0x80)
            ++count;
    return count;
}

// Tabs and line breaks go too, so the result stays on one line.
std::string withoutControlCharacters(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f)
            continue;
        // C1 controls are U+0080..U+009F, encoded as C2 80..C2 9F.
        if (c == 0xc2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9f) {
                // Skips the second byte of the pair; the loop's own step has only covered C2.
                // Other characters that start with C2, such as C2 A0, are kept.
                ++i;
                continue;
            }
        }
        out.push_back(static_cast<char>(c));
    }
    return out;
}

bool hasControlCharacters(std::string_view text, bool lineBreaks)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The exemption covers these two only; a tab is still reported.
        if (lineBreaks && (c == '\n' || c == '\r'))
            continue;
        if (c < 0x20 || c == 0x7f)
            return true;
        if (c == 0xc2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9f)
                return true;
        }
    }
    return false;
}

std::optional<std::int64_t> parseUnsigned(std::string_view text)
{
    // Eighteen digits stay below 10^18 and so fit 64 bits, which is why the loop needs no overflow
    // check. Leading zeros count towards the length.
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<std::int64_t> parseSigned32(std::string_view text)
{
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    if (text.size() > 10)
        return std::nullopt;
    const auto magnitude = parseUnsigned(text);
    if (!magnitude)
        return std::nullopt;
    // Held in 64 bits so that the magnitude 2147483648 exists before the sign is applied:
    // "-2147483648" passes and "2147483648" does not.
    const std::int64_t value = negative ? -*magnitude : *magnitude;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return value;
}

bool isTaskName(std::string_view name)
{
    if (name.size() < 2 || name.size() > 5 || name.front() != 't')
        return false;
    for (char c : name.substr(1))
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Gives different spellings of one address the same text, so results can be compared as strings.
// An IPv4 address in IPv6-mapped form stays IPv6 and does not equal its plain form.
std::optional<std::string> canonicalIpAddress(std::string_view text)
{
    if (text.empty() || text.size() > 45)
        return std::nullopt;
    // Only what an address is written with: a NUL would end the C string early
    // ("1.2.3.4\0junk" read as 1.2.3.4), and zone names are not client addresses.
    for (const char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '.' && c != ':')
            return std::nullopt;
    // inet_pton needs a terminated string, which a string_view does not promise.
    const std::string copy(text);
    char buffer[INET6_ADDRSTRLEN] = {};
    in_addr v4{};
    if (::inet_pton(AF_INET, copy.c_str(), &v4) == 1 && ::inet_ntop(AF_INET, &v4, buffer, sizeof buffer))
        return std::string(buffer);
    in6_addr v6{};
    if (::inet_pton(AF_INET6, copy.c_str(), &v6) == 1 && ::inet_ntop(AF_INET6, &v6, buffer, sizeof buffer))
        return std::string(buffer);
    return std::nullopt;
}

} // namespace zorvane::server
