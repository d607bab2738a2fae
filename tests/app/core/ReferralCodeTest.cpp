// Vectors computed independently, with Python:
//   base64.b32encode(hashlib.sha256(text).digest())[:12]
//   hashlib.sha256(text).hexdigest()[:8]

#include "app/core/ReferralCode.h"

#include <gtest/gtest.h>

// Pins referralCodeFor and identifierTag to fixed vectors, so that a change to the hash, the
// encoding, the length kept or the place where the identifier is cut shows up as a mismatch.
TEST(ReferralCodeTest, MatchesAnIndependentDerivation)
{
    struct Case {
        const char* identifier;
        const char* code;
    } cases[] = {
        { "0123456789abcdef0123456789abcdef", "H2Y32Q4ZI7VX" },
        { "player", "ZW2ZGVPTXIUT" },
        { "player@example.com", "ZW2ZGVPTXIUT" }, // only the text up to the first "@" counts
        { "player@a@b", "ZW2ZGVPTXIUT" },
        { "", "4OYMIQUY7QOB" },
        { "@anything", "4OYMIQUY7QOB" },
    };
    // The identifier goes into the message because a failure in the loop would not otherwise say
    // which row it came from.
    for (const Case& c : cases)
        EXPECT_EQ(referralCodeFor(c.identifier), c.code) << c.identifier;
}

TEST(ReferralCodeTest, LogTagIsTheHashPrefixOfTheWholeIdentifier)
{
    EXPECT_EQ(identifierTag("0123456789abcdef0123456789abcdef"), "3eb1bd43");
    EXPECT_EQ(identifierTag("3f2a9c"), "d60fb0be");
}
