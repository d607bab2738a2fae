/*
 * Checks how Form::parse turns a URL-encoded body into named fields, and that it gives no form at
 * all when the body is malformed, ambiguous or has too many fields.
 */
#include "http/Form.hpp"

#include <gtest/gtest.h>

namespace zorvane::server {
namespace {

TEST(ServerForm, DecodesFields)
{
    const auto form = Form::parse("Email=a%40b+c&CoinA=12&Empty=&Flag");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->get("Email"), "a@b c");
    EXPECT_EQ(form->get("CoinA"), "12");
    EXPECT_EQ(form->get("Empty"), "");
    EXPECT_EQ(form->get("Flag"), "");
    // An absent field tests false, unlike Empty and Flag above, which are present with an empty
    // value.
    EXPECT_FALSE(form->get("Missing"));
    EXPECT_FALSE(form->get("email")) << "names are case-sensitive";
}

TEST(ServerForm, EncodedSeparatorsStayInTheValue)
{
    // Splitting comes before decoding: %26 and %3D become & and = inside Phone and start no new
    // field.
    const auto form = Form::parse("Phone=1%262%3D3&Method=Paytm");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->get("Phone"), "1&2=3");
    EXPECT_EQ(form->size(), 2u);
}

TEST(ServerForm, RefusesWhatCouldMeanTwoThings)
{
    struct Case {
        const char* body;
        const char* why;
    };
    // %45 is E, so a repeated name has to be noticed after decoding.
    const Case cases[] = {
        {"Email=a&Email=b", "field given twice"},
        {"Email=a&Email=a", "field given twice"},
        {"Email=a&%45mail=b", "twice, once encoded"},
        {"Email=%4", "short escape"},
        {"Email=%zz", "bad escape"},
        {"Email=%", "bare percent"},
        {"Email=%C3%28", "invalid UTF-8"},
        {"Email=%ED%A0%80", "UTF-16 surrogate"},
        {"Email=%C0%AF", "overlong encoding"},
        {"Email=\xff", "raw invalid byte"},
    };
    for (const auto& c : cases) {
        const auto form = Form::parse(c.body);
        EXPECT_FALSE(form) << c.why << ": " << c.body;
    }
}

TEST(ServerForm, LimitsTheNumberOfFields)
{
    std::string body;
    // The <= makes one field more than kMaxFields.
    for (std::size_t i = 0; i <= Form::kMaxFields; ++i)
        body += "f" + std::to_string(i) + "=1&";
    EXPECT_FALSE(Form::parse(body));
}

} // namespace
} // namespace zorvane::server
