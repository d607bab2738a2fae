/*
 * Turns a urlencoded body into name and value pairs, and escapes text for use in URLs. Parsing
 * cuts the body at each '&' and each pair at its first '=', then decodes both halves; the UTF-8
 * and duplicate checks see only decoded text. The first bad pair ends the parse with a failure, so
 * a caller gets a whole form or none.
 */
#include "http/Form.hpp"

#include "core/Text.hpp"

#include <cctype>
#include <fmt/format.h>

namespace zorvane::server {
namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Callers must test for -1 before combining digits, as percentDecode does.
    return -1;
}

// A name as it may be shown back in a refusal: short and harmless.
std::string printableName(const std::string& name)
{
    std::string shown;
    for (char c : name.substr(0, 32))
        shown.push_back((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? c : '?');
    return shown;
}

} // namespace

std::string percentEncode(std::string_view text)
{
    std::string out;
    // Unsigned, because std::isalnum is undefined for negative values. Bytes are escaped one by
    // one, so "é" in UTF-8 becomes "%C3%A9".
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
            out.push_back(static_cast<char>(c));
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

std::optional<std::string> percentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            // Both digits must lie inside the text: "%4" has size 2, and 0 + 2 >= 2 refuses it,
            // while "%41" passes and gives 4 * 16 + 1 = 65, 'A'.
            if (i + 2 >= text.size())
                return std::nullopt;
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

Result<Form> Form::parse(std::string_view body, std::size_t maxFields)
{
    Form form;
    std::size_t start = 0;
    while (start <= body.size()) {
        auto end = body.find('&', start);
        if (end == std::string_view::npos)
            end = body.size();
        const auto pair = body.substr(start, end - start);
        start = end + 1;
        // Empty pairs are skipped: "a=1&&b=2" holds two fields, and an empty body gives an empty
        // form.
        if (pair.empty()) {
            if (end == body.size())
                break;
            continue;
        }
        const auto equals = pair.find('=');
        const auto rawName = pair.substr(0, equals);
        // Without '=' the value is empty; a later '=' stays in the value, so "a=b=c" gives "b=c".
        const auto rawValue = equals == std::string_view::npos ? std::string_view{} : pair.substr(equals + 1);
        auto name = percentDecode(rawName);
        auto value = percentDecode(rawValue);
        if (!name || !value)
            return Result<Form>::fail(Failure::invalid, "malformed form body");
        if (!isValidUtf8(*name) || !isValidUtf8(*value))
            return Result<Form>::fail(Failure::invalid, "form text is not UTF-8");
        // Names are compared after decoding, so "a=1&%61=2" is refused as a repeat.
        if (form.has(*name))
            return Result<Form>::fail(Failure::invalid, fmt::format("field {} given twice", printableName(*name)));
        if (form.fields_.size() >= maxFields)
            return Result<Form>::fail(Failure::invalid, "too many fields");
        form.fields_.emplace_back(std::move(*name), std::move(*value));
    }
    return Result<Form>::success(std::move(form));
}

// The returned view points into this form's storage and must not outlive it.
std::optional<std::string_view> Form::get(std::string_view name) const
{
    for (const auto& [key, value] : fields_)
        if (key == name)
            return std::string_view(value);
    return std::nullopt;
}

} // namespace zorvane::server
