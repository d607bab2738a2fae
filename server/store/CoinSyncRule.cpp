/*
 * Decides from facts already read of a player's row whether a coin sync may be credited, and
 * builds the refusal when it may not.
 */
#include "store/CoinSyncRule.hpp"

#include "store/StoreFailures.hpp"

#include <limits>

namespace zorvane::server {

std::int64_t largestBalanceBefore(std::int64_t amount) { return std::numeric_limits<std::int64_t>::max() - amount; }

std::optional<Result<std::int64_t>> coinSyncRefusal(const CoinSync& sync, const CoinSyncFacts& facts)
{
    if (facts.overSyncRate)
        return tooManyRequests<std::int64_t>();
    if (facts.balance > largestBalanceBefore(sync.amount))
        return Result<std::int64_t>::fail(Failure::conflict, "balance limit reached");
    // Taking the amount off the ceiling keeps the sum from overflowing: with ceiling 100 and
    // amount 30, 70 earned passes and 71 is refused.
    if (sync.dailyCeiling > 0 && facts.earnedToday > sync.dailyCeiling - sync.amount)
        return Result<std::int64_t>::fail(Failure::limited, "daily limit reached");
    return std::nullopt;
}

Result<std::int64_t> refusedCoinSync(const CoinSync& sync, const CoinSyncFacts& facts)
{
    if (auto refusal = coinSyncRefusal(sync, facts))
        return std::move(*refusal);
    return Result<std::int64_t>::fail(Failure::limited, "daily limit reached");
}

} // namespace zorvane::server
