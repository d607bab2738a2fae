#pragma once

#include "core/Result.hpp"
#include "store/Store.hpp"

#include <cstdint>
#include <optional>

namespace zorvane::server {

// What a store read of a player's row to decide a coin sync: before it
// (SQLite, in its write transaction) or after the one statement refused it
// (PostgreSQL, to tell why).
struct CoinSyncFacts {
    std::int64_t balance = 0;
    std::int64_t earnedToday = 0;  // by syncs, this server day
    bool overSyncRate = false;     // the store's sync rate window was full
};

// The largest balance a sync of `amount` may credit without overflowing it.
std::int64_t largestBalanceBefore(std::int64_t amount);

// Why a sync may not credit, in the order a player is told: the sync rate,
// then the balance bound, then the daily ceiling; nothing when it may.
std::optional<Result<std::int64_t>> coinSyncRefusal(const CoinSync& sync, const CoinSyncFacts& facts);

// The answer to a sync the store refused: the reason the facts give, and the
// daily ceiling when they give none (the row changed since the refusal).
Result<std::int64_t> refusedCoinSync(const CoinSync& sync, const CoinSyncFacts& facts);

} // namespace zorvane::server
