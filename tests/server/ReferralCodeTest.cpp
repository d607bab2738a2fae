#include "core/ReferralCode.hpp"
#include "protocol/ReferralVectors.h"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace zorvane::server {
namespace {

// The same table runs against the app. Each device registers on a server of
// its own: identifiers that agree up to their "@" share a code.
TEST(ServerReferralCode, RegistrationStoresTheSharedVectorsCode)
{
    for (const auto& vector : protocol::kReferralVectors) {
        EXPECT_EQ(referralCodeFor(vector.identifier), vector.code) << vector.identifier;
        if (*vector.identifier == '\0')
            continue; // an empty identifier is refused before any code is made
        testing::InProcessServer server;
        server.newPlayer(vector.identifier);
        EXPECT_EQ(server.scalar(std::string("SELECT COUNT(*) FROM players WHERE referral_code = '") + vector.code + "'"), 1)
            << vector.identifier;
    }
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
