#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::server {

bool isValidUtf8(std::string_view text);
std::size_t codePointCount(std::string_view utf8);

// For operator output: a player's typed text must not move the cursor, clear
// the screen or forge extra lines.
std::string withoutControlCharacters(std::string_view text);
// Any C0 or C1 control character or DEL (NUL included); line feeds and
// carriage returns only when `lineBreaks` is false.
bool hasControlCharacters(std::string_view text, bool lineBreaks = false);

// Digits only: no sign, no blank, no separator. Nothing when it does not fit.
std::optional<std::int64_t> parseUnsigned(std::string_view text);
// An optional leading '-' and digits, within 32 bits.
std::optional<std::int64_t> parseSigned32(std::string_view text);

// A promotion task's name: "t" and 1 to 4 digits.
bool isTaskName(std::string_view name);

// The canonical text of an IPv4 or IPv6 literal, or nothing when it is not one.
std::optional<std::string> canonicalIpAddress(std::string_view text);

} // namespace zorvane::server
