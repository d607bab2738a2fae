#pragma once

#include "core/Result.hpp"
#include "core/Sha256.hpp"
#include "core/TurnAllowances.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zorvane::server {

// A player is found by the SHA-256 of the device identifier, as a password is
// kept: the identifier itself is never stored.
struct PlayerKey {
    Digest identity;
};

enum class Activity { spin, luckySpin, scratch, daily, math, watch };

struct Profile {
    std::int64_t coins = 0;
    std::int64_t spin = 0;
    std::int64_t scratch = 0;
    std::int64_t daily = 0;
    std::int64_t math = 0;
};

struct DayCounts {
    std::int64_t coins = 0;
    std::int64_t spin = 0;
    std::int64_t scratch = 0;
    std::int64_t daily = 0;
};

// A rate limit the store keeps itself, in the database, exact however many
// server processes share it: at most `limit` in the window numbered
// `window` (0: no limit, nothing counted).
struct RateWindow {
    std::int64_t window = 0;
    std::int64_t limit = 0;
};

// The same, counted per client address; the count may go once `endsAt`
// (unix seconds) has passed.
struct AddressWindow {
    std::string address;
    std::int64_t window = 0;
    std::int64_t limit = 0;
    std::int64_t endsAt = 0;
};

// The answer of a store that refused by one of those limits
// (Failure::rateLimited).
inline constexpr const char* kTooManyRequests = "too many requests";

struct NewPlayer {
    PlayerKey key;
    std::string referralCode;
    std::int64_t startingBalance = 0;
    TurnAllowances allowances;
    std::string today;
    std::int64_t now = 0;
    // Profiles created from one address (only one really created counts).
    AddressWindow creations;
};

enum class CreateOutcome { created, exists };

struct WithdrawalRequest {
    std::int64_t points = 0;
    std::string method;
    std::string destination;
    std::int64_t minimum = 0;
    std::string today;
    std::int64_t now = 0;
};

struct WithdrawalEntry {
    std::int64_t points = 0;
    std::string status;
    std::string day;
};

struct CoinSync {
    std::int64_t amount = 0;
    std::int64_t now = 0;
    std::string today;
    // The most a player may gain by syncs in one server day; 0: no ceiling,
    // and the day's earnings are not counted.
    std::int64_t dailyCeiling = 0;
    // Syncs of this player a minute, refused or not.
    RateWindow syncRate;
};

struct Redemption {
    std::string canonicalCode;  // upper case, as kept with the player
    std::int64_t reward = 0;
    std::int64_t now = 0;
    std::string today;
    // Redemptions of one code per server day; 0: no limit.
    std::int64_t perCodeDailyLimit = 0;
    // Codes accepted from one address a day.
    AddressWindow acceptedCodes;
};

// The fraud controls whose refusals are counted for operators.
enum class Control { dailyCeiling, syncRate, profileRate, redemptionRate, codeRedemptions };
inline constexpr std::size_t kControlCount = 5;
// The name used in the database, in /metrics and in admin output.
constexpr const char* controlName(Control control)
{
    switch (control) {
    case Control::dailyCeiling: return "daily_ceiling";
    case Control::syncRate: return "sync_rate";
    case Control::profileRate: return "profile_rate";
    case Control::redemptionRate: return "redemption_rate";
    case Control::codeRedemptions: return "code_redemptions";
    }
    return "unknown";
}

// Refusals of one control on one server day, counted against a player (by
// identifier hash, or by own referral code) or, when there is no player yet,
// against a client address.
struct RefusalCount {
    Control control = Control::dailyCeiling;
    std::string day;
    std::int64_t count = 0;
    std::optional<Digest> identity;
    std::string referralCode;  // canonical
    std::string address;
};

struct TaskVisit {
    std::string task;
    std::int64_t acoin = 0;
    std::int64_t allowance = 0;
    std::string today;
    std::int64_t now = 0;
};

enum class UsageKind { seen, impression };

struct JoinRecord {
    std::optional<std::string> reportedIp;
    std::string peerIp;
    std::int64_t now = 0;
};

template <class T>
using Reply = std::function<void(Result<T>)>;

// Whether the store can still keep what it acknowledges. Once it cannot (its
// database is gone, say), every request is answered 5xx, /healthz says why
// and /metrics shows it.
struct StoreHealth {
    bool healthy = true;
    std::string problem;  // for operators; empty while healthy
};

// The backend's duties, one operation each. Replies may come on another
// thread; a reply of a change comes only once the change is durable.
class Store {
public:
    virtual ~Store() = default;

    virtual void fetchProfile(const PlayerKey& key, Reply<Profile> reply) = 0;
    virtual void createProfile(const NewPlayer& player, Reply<CreateOutcome> reply) = 0;

    virtual void fetchDay(const PlayerKey& key, Reply<std::string> reply) = 0;
    // Renews the daily turns unless the stored day already is `today`.
    virtual void resetDay(const PlayerKey& key, const TurnAllowances& allowances, const std::string& today,
                          Reply<DayCounts> reply) = 0;
    virtual void syncDay(const PlayerKey& key, const std::string& today, Reply<Done> reply) = 0;

    virtual void balance(const PlayerKey& key, Reply<std::int64_t> reply) = 0;
    // A zero sync: the balance, counted against the sync rate (when the store
    // keeps it; else the same as balance).
    virtual void countedBalance(const PlayerKey& key, const RateWindow& syncRate, Reply<std::int64_t> reply)
    {
        (void)syncRate;
        balance(key, std::move(reply));
    }
    // True when the store keeps the counted rate limits itself (the sync
    // rate, profiles and accepted codes per address; Failure::rateLimited):
    // the server processes then keep none in memory.
    virtual bool keepsRateLimits() const { return false; }
    // Fails with Failure::limited, changing nothing, when the sync would take
    // the day's earnings above the ceiling.
    virtual void addCoins(const PlayerKey& key, const CoinSync& sync, Reply<std::int64_t> reply) = 0;

    virtual void turnsLeft(const PlayerKey& key, Activity activity, Reply<std::int64_t> reply) = 0;
    // Fails with Failure::noneLeft when there is no turn to take.
    virtual void takeTurn(const PlayerKey& key, Activity activity, Reply<std::int64_t> reply) = 0;

    // Answers the balance after the withdrawal.
    virtual void withdraw(const PlayerKey& key, const WithdrawalRequest& request, Reply<std::int64_t> reply) = 0;
    virtual void recentWithdrawals(const PlayerKey& key, int limit, Reply<std::vector<WithdrawalEntry>> reply) = 0;

    // Fails with Failure::limited when the code was redeemed its limit of times today.
    virtual void redeemReferral(const PlayerKey& key, const Redemption& redemption, Reply<Done> reply) = 0;
    // Answers the visits that were left before this one.
    virtual void useTaskVisit(const PlayerKey& key, const TaskVisit& visit, Reply<std::int64_t> reply) = 0;
    virtual void countUsage(const PlayerKey& key, UsageKind kind, const std::string& today, Reply<Done> reply) = 0;
    virtual void recordJoin(const JoinRecord& join, Reply<Done> reply) = 0;
    // Adds to the refusal counts; counts for a player that does not exist are dropped.
    virtual void countRefusals(const std::vector<RefusalCount>& counts, std::int64_t now, Reply<Done> reply) = 0;

    virtual void content(const std::string& key, Reply<std::string> reply) = 0;

    // Finishes (commits or answers) what was already submitted; later calls fail.
    virtual void close() = 0;
    // The store's own lines for /metrics (Prometheus text format).
    virtual std::string metricsText() const = 0;

    // Callable from any thread, cheap enough for every health probe.
    virtual StoreHealth health() const { return {}; }
};

} // namespace zorvane::server
