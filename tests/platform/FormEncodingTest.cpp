/*
 * Checks form encoding in two ways: against fixed expected bodies, and by decoding the output
 * again and comparing the fields. The round trip uses two independent readers, a strict one
 * written here and one built on libcurl's unescaping. The strict reader runs first and rejects
 * malformed text that libcurl would let through, and the second then guards against a mistake
 * shared by the encoder and the reader written here. Field order counts throughout.
 */
#include "platform/http/HttpClient.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using platform::FormField;

// A strict application/x-www-form-urlencoded reader, as a server would read
// the body: "&" between fields, the first "=" ends a name, "+" is a blank,
// "%" must start two hex digits, and nothing else may appear unescaped.
std::optional<std::string> strictUnescape(const std::string& text)
{
    // Gives the value of a hex digit in either case, or -1 for any other character, which the
    // caller takes as a broken escape.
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
            // Both digits must lie inside the text: in "a%2" the sign is at 1 and 1 + 2 reaches
            // the size 3, so it is refused, while "a%2B" passes.
            if (i + 2 >= text.size())
                return std::nullopt;
            const int high = hex(text[i + 1]);
            const int low = hex(text[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            // For %2B this is 2 * 16 + 11 = 43, the code of "+".
            out += static_cast<char>(high * 16 + low);
            // Skips the two digits; the loop's own increment steps past the percent sign.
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

// Splits into pairs and names before unescaping anything, so an escaped "&" or "=" stays inside
// its value. An empty body means no fields, while a pair without "=" makes the whole body invalid,
// as the empty pair after a trailing "&" would.
std::optional<std::vector<FormField>> strictDecode(const std::string& body)
{
    std::vector<FormField> fields;
    if (body.empty())
        return fields;
    std::size_t start = 0;
    for (;;) {
        // When no "&" is left, find returns npos and the minimum turns that into the end of the
        // body, which marks the last pair.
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
std::vector<FormField> curlDecode(const std::string& body)
{
    auto unescape = [](std::string text) {
        for (char& c : text) {
            if (c == '+')
                c = ' ';
        }
        int length = 0;
        // Memory from libcurl must be released with curl_free. The length comes back separately,
        // so a decoded zero byte does not cut the value short.
        std::unique_ptr<char, decltype(&curl_free)> out(
            curl_easy_unescape(nullptr, text.c_str(), static_cast<int>(text.size()), &length), &curl_free);
        return std::string(out.get(), static_cast<std::size_t>(length));
    };
    std::vector<FormField> fields;
    std::size_t start = 0;
    // The body does not change, so this condition only keeps out an empty one; otherwise the break
    // after the last pair ends the loop.
    while (!body.empty()) {
        const std::size_t end = std::min(body.find('&', start), body.size());
        const std::string pair = body.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        // Relies on an "=" in each pair, which the test has already established by running
        // strictDecode on the same body.
        fields.push_back(FormField { unescape(pair.substr(0, equals)), unescape(pair.substr(equals + 1)) });
        if (end == body.size())
            break;
        start = end + 1;
    }
    return fields;
}

bool sameFields(const std::vector<FormField>& a, const std::vector<FormField>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].value != b[i].value)
            return false;
    }
    return true;
}

TEST(FormEncoding, KnownBodiesByteForByte)
{
    struct Case {
        std::vector<FormField> fields;
        std::string body;
    };
    // The "Code" case shows that a value cannot smuggle in a second field, since its "&" and "="
    // are escaped. Text outside ASCII is escaped byte by byte, so the three-byte character becomes
    // %E2%82%B9, and "~" is escaped while "-", ".", "_" and "*" are not.
    const std::vector<Case> cases {
        { { { "Email", "0123456789abcdef0123456789abcdef" } }, "Email=0123456789abcdef0123456789abcdef" },
        { { { "Email", "e" }, { "CoinA", "-120" } }, "Email=e&CoinA=-120" },
        { { { "Email", "e" }, { "Phone", "98 76+5" }, { "Point", "20000" }, { "Method", "Paytm" } },
            "Email=e&Phone=98+76%2B5&Point=20000&Method=Paytm" },
        { { { "Code", "a&Email=other" } }, "Code=a%26Email%3Dother" },
        { { { "Email", "" }, { "Day", "" } }, "Email=&Day=" },
        { { { "ip", "\xE2\x82\xB9 \xC3\xBC" } }, "ip=%E2%82%B9+%C3%BC" },
        { { { "Day", "23\n" } }, "Day=23%0A" },
        { { { "x", "100%-._*~" } }, "x=100%25-._*%7E" },
        { {}, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::encodeForm(c.fields), c.body);
}

TEST(FormEncoding, RealDecodersGetBackExactlyTheFieldsSent)
{
    // Two values are built with an explicit length. The one holding a zero byte needs it, since
    // construction from a plain literal would stop there and leave an empty string.
    const std::vector<std::vector<FormField>> cases {
        { { "Email", "a&b=c" }, { "Day", "x+y z" } },
        { { "Code", "==&&++  %%" } },
        { { "Phone", "" }, { "Point", "" }, { "Method", "" } },
        { { "ip", "\xE2\x82\xB9\xE0\xA4\xB9\xE0\xA4\xBF\xF0\x9F\x98\x80" } }, // rupee sign, Devanagari, an emoji
        { { "Email", std::string("ctrl\x01\x7f\r\n\t", 9) }, { "CoinA", "-2147483648" } },
        { { "x", std::string("\x00\xff", 2) } },
    };
    for (const auto& fields : cases) {
        const std::string body = platform::encodeForm(fields);
        SCOPED_TRACE(body);
        const auto strict = strictDecode(body);
        // Stops the test on a refused body, because the next check dereferences the optional.
        ASSERT_TRUE(strict.has_value()) << "the strict reader refused the body";
        EXPECT_TRUE(sameFields(*strict, fields));
        EXPECT_TRUE(sameFields(curlDecode(body), fields));
    }
}

} // namespace
