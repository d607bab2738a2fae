#pragma once

#include "core/Text.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace zorvane::server {

inline std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The payment provider's reference of a payout, or the reason a request was
// rejected: what both the console and the command line accept. Nothing when
// it does not fit (empty, too long, control characters, invalid UTF-8).
inline std::optional<std::string> decisionText(std::string_view sent, std::size_t mostCharacters)
{
    const auto text = trimmed(sent);
    if (text.empty() || withoutControlCharacters(std::string(text)) != text)
        return std::nullopt;
    const auto count = codePointCount(text);
    if (count == 0 || count > mostCharacters)
        return std::nullopt;
    return std::string(text);
}

inline constexpr std::size_t kMostReferenceCharacters = 64;
inline constexpr std::size_t kMostReasonCharacters = 200;

} // namespace zorvane::server
