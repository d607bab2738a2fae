// Vectors computed independently, with Python:
//   hashlib.sha256(text).hexdigest()[:8]

#include "app/core/IdentifierTag.h"

#include <gtest/gtest.h>

// Compares identifierTag with fixed eight-digit tags for a 32-character and a 6-character
// identifier.
TEST(IdentifierTagTest, IsTheHashPrefixOfTheWholeIdentifier)
{
    EXPECT_EQ(identifierTag("0123456789abcdef0123456789abcdef"), "3eb1bd43");
    EXPECT_EQ(identifierTag("3f2a9c"), "d60fb0be");
}
