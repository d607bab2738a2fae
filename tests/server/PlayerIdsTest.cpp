#include "store/PlayerIds.hpp"

#include <gtest/gtest.h>

namespace zorvane::server {
namespace {

Digest identityOf(std::uint64_t n, std::uint8_t tail = 0)
{
    Digest d{};
    const Digest hashed = sha256(std::to_string(n));
    std::copy(hashed.begin(), hashed.begin() + 8, d.begin());
    d[31] = tail;
    return d;
}

TEST(ServerPlayerIds, KeepsEveryPlayerThroughGrowingAndUpdates)
{
    PlayerIds ids(1'000'000);
    for (std::uint64_t n = 1; n <= 20'000; ++n)  // grows from nothing many times over
        ids.remember(identityOf(n), static_cast<std::int64_t>(n * 3));
    ids.remember(identityOf(7), 99);
    ids.remember(identityOf(8), 0);  // not a row id: ignored
    EXPECT_EQ(ids.size(), 20'000u);
    for (std::uint64_t n = 1; n <= 20'000; ++n)
        ASSERT_EQ(ids.find(identityOf(n)), n == 7 ? 99 : static_cast<std::int64_t>(n * 3)) << n;
    EXPECT_FALSE(ids.find(identityOf(20'001)));
}

TEST(ServerPlayerIds, IsAHintCappedInSize)
{
    // Identities that share their first 8 bytes share a slot: the last one
    // remembered wins, which is why callers check the row they find.
    PlayerIds ids(100);
    ids.remember(identityOf(1, 0xaa), 10);
    ids.remember(identityOf(1, 0xbb), 11);
    EXPECT_EQ(ids.find(identityOf(1, 0xaa)), 11);
    EXPECT_EQ(ids.size(), 1u);

    for (std::uint64_t n = 2; n <= 500; ++n)
        ids.remember(identityOf(n), static_cast<std::int64_t>(n));
    EXPECT_LE(ids.size(), 100u);
    std::size_t found = 0;
    for (std::uint64_t n = 2; n <= 500; ++n)
        if (const auto id = ids.find(identityOf(n))) {
            EXPECT_EQ(*id, static_cast<std::int64_t>(n));
            ++found;
        }
    EXPECT_EQ(found, ids.size() - 1);
    // A known player's row id is still updated once no newcomer fits.
    ids.remember(identityOf(2), 1234);
    EXPECT_EQ(ids.find(identityOf(2)), 1234);
}

} // namespace
} // namespace zorvane::server
