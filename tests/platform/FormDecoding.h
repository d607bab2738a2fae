#pragma once

// Two readers of form bodies that share nothing with the app's encoder, as
// the server side reads them: a strict one, and libcurl's unescaping.

#include "platform/http/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

using platform::FormField;

// A strict application/x-www-form-urlencoded reader, as a server would read
// the body: "&" between fields, the first "=" ends a name, "+" is a blank,
// "%" must start two hex digits, and nothing else may appear unescaped.
inline std::optional<std::string> strictUnescape(const std::string& text)
{
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            if (i + 2 >= text.size())
                return std::nullopt;
            const int high = hex(text[i + 1]);
            const int low = hex(text[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '*') {
            out += c;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

inline std::optional<std::vector<FormField>> strictDecode(const std::string& body)
{
    std::vector<FormField> fields;
    if (body.empty())
        return fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(body.find('&', start), body.size());
        const std::string pair = body.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        if (equals == std::string::npos)
            return std::nullopt;
        auto name = strictUnescape(pair.substr(0, equals));
        auto value = strictUnescape(pair.substr(equals + 1));
        if (!name || !value)
            return std::nullopt;
        fields.push_back(FormField { *name, *value });
        if (end == body.size())
            return fields;
        start = end + 1;
    }
}

// libcurl's decoder for the same body; it knows no "+", so blanks go first
// (a "+" that was typed arrives as %2B and is not touched by this).
inline std::vector<FormField> curlDecode(const std::string& body)
{
    auto unescape = [](std::string text) {
        for (char& c : text) {
            if (c == '+')
                c = ' ';
        }
        int length = 0;
        std::unique_ptr<char, decltype(&curl_free)> out(
            curl_easy_unescape(nullptr, text.c_str(), static_cast<int>(text.size()), &length), &curl_free);
        return std::string(out.get(), static_cast<std::size_t>(length));
    };
    std::vector<FormField> fields;
    std::size_t start = 0;
    while (!body.empty()) {
        const std::size_t end = std::min(body.find('&', start), body.size());
        const std::string pair = body.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        fields.push_back(FormField { unescape(pair.substr(0, equals)), unescape(pair.substr(equals + 1)) });
        if (end == body.size())
            break;
        start = end + 1;
    }
    return fields;
}

inline bool sameFields(const std::vector<FormField>& a, const std::vector<FormField>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].value != b[i].value)
            return false;
    }
    return true;
}

} // namespace testing_support
