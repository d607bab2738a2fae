#include "core/ReferralCode.hpp"

#include <gtest/gtest.h>

namespace zorvane::server {
namespace {

// The app derives the same codes; these vectors are shared with its tests.
TEST(ServerReferralCode, MatchesTheSharedVectors)
{
    EXPECT_EQ(referralCodeFor("test-device-0001"), "RZ42RQZI7JNZ");
    EXPECT_EQ(referralCodeFor("9f86d081884c7d659a2feaa0c55ad015"), "M4QSIYRDCQBI");
    // Only the text up to the first '@' counts.
    EXPECT_EQ(referralCodeFor("abc@example.com"), "XJ4BNP4PAHH6");
    EXPECT_EQ(referralCodeFor("abc"), "XJ4BNP4PAHH6");
}

TEST(ServerReferralCode, NeverContainsTheIdentifier)
{
    const std::string identifier = "ABCDEFGHIJKL";  // itself a valid-looking code
    EXPECT_NE(referralCodeFor(identifier), identifier);
    EXPECT_EQ(referralCodeFor(identifier).size(), kReferralCodeLength);
}

TEST(ServerReferralCode, Base32FollowsRfc4648)
{
    // RFC 4648 section 10, without padding.
    EXPECT_EQ(base32(""), "");
    EXPECT_EQ(base32("f"), "MY");
    EXPECT_EQ(base32("fo"), "MZXQ");
    EXPECT_EQ(base32("foo"), "MZXW6");
    EXPECT_EQ(base32("foob"), "MZXW6YQ");
    EXPECT_EQ(base32("fooba"), "MZXW6YTB");
    EXPECT_EQ(base32("foobar"), "MZXW6YTBOI");
}

TEST(ServerReferralCode, SentCodesAreCheckedAndCanonical)
{
    EXPECT_EQ(canonicalReferralCode("rz42rqzi7jnz"), "RZ42RQZI7JNZ");
    EXPECT_EQ(canonicalReferralCode("RZ42RQZI7JNZ"), "RZ42RQZI7JNZ");
    for (const char* bad : {"", "RZ42RQZI7JN", "RZ42RQZI7JNZA", "RZ42RQZI7JN0", "RZ42RQZI7JN1", "RZ42RQZI7JN8",
                            "RZ42RQZI7JN ", "' OR 1=1 --", "RZ42RQZI7J\xc3\xa9"})
        EXPECT_FALSE(canonicalReferralCode(bad)) << bad;
}

} // namespace
} // namespace zorvane::server
