#include "platform/http/HttpClient.h"
#include "tests/platform/FormDecoding.h"

#include <gtest/gtest.h>

namespace {

using platform::FormField;
using testing_support::curlDecode;
using testing_support::sameFields;
using testing_support::strictDecode;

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
