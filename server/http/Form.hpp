#pragma once

#include "core/Result.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvane::server {

// An application/x-www-form-urlencoded body. Parsing refuses what could make
// one request mean two things: a field given twice, bad percent escapes, text
// that is not UTF-8.
class Form {
public:
    static constexpr std::size_t kMaxFields = 32;

    static Result<Form> parse(std::string_view body, std::size_t maxFields = kMaxFields);

    std::optional<std::string_view> get(std::string_view name) const;
    bool has(std::string_view name) const { return get(name).has_value(); }
    std::size_t size() const { return fields_.size(); }
    const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

// Decodes '+' and %XX; nothing when an escape is malformed.
std::optional<std::string> percentDecode(std::string_view text);
// Escapes all but the unreserved characters (RFC 3986), for a query value or a URI component.
std::string percentEncode(std::string_view text);

} // namespace zorvane::server
