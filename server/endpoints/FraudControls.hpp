#pragma once

#include "core/DayClock.hpp"
#include "core/Settings.hpp"
#include "http/HttpTypes.hpp"
#include "http/Router.hpp"
#include "store/Store.hpp"

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace zorvane::server {

// Counts per key in fixed windows (a minute, an hour, a server day), kept in
// this process. Keys of past windows are dropped as the window moves on.
class WindowCounter {
public:
    // Takes one of the key's `limit` in this window; false when none is left.
    bool take(std::string_view key, std::int64_t window, std::int64_t limit);
    // The same for a key already counted in this window; nothing when it is
    // not (the caller checks the key is worth counting, then takes).
    std::optional<bool> takeIfCounted(std::string_view key, std::int64_t window, std::int64_t limit);
    // Gives one back: a reserved try that did not happen after all.
    void giveBack(std::string_view key, std::int64_t window);
    // Keys held (for /metrics: the memory the counter takes).
    std::size_t size() const;

private:
    struct Slot {
        std::int64_t window = 0;
        std::int64_t count = 0;
    };
    struct Shard {
        mutable std::mutex mutex;
        std::unordered_map<std::string, Slot> slots;
        std::int64_t newestWindow = 0;
    };
    static constexpr std::size_t kShards = 64;
    // Past this many keys in one shard's current window, further keys pass
    // uncounted: memory stays bounded, and the daily ceiling still bounds
    // what any real player gains. Players are counted only once they are
    // known to exist, so made-up identifiers never fill it.
    static constexpr std::size_t kMaxKeysPerShard = 1 << 14;

    Shard& shardOf(std::string_view key);
    std::array<Shard, kShards> shards_;
};

// One reserved use of a rate limit, given back when the action did not happen
// (a profile that already existed, a code that was refused).
class Reservation {
public:
    Reservation() = default;
    Reservation(WindowCounter* counter, std::string key, std::int64_t window)
        : counter_(counter), key_(std::move(key)), window_(window) {}
    void giveBack() const
    {
        if (counter_)
            counter_->giveBack(key_, window_);
    }

private:
    WindowCounter* counter_ = nullptr;
    std::string key_;
    std::int64_t window_ = 0;
};

// What an endpoint asks before it changes anything: the daily earning
// ceiling, the rate limits, and the count of every refusal for operators.
class FraudControls {
public:
    FraudControls(Store& store, const Settings& settings, const DayClock& clock);
    ~FraudControls();
    FraudControls(const FraudControls&) = delete;
    FraudControls& operator=(const FraudControls&) = delete;

    // The peer, or the client a trusted proxy forwarded for.
    std::string clientAddress(const Call& call) const;

    // The ceiling a positive coin sync is held to (0: none).
    std::int64_t dailyCeiling() const { return settings_.dailyCoinCeiling(); }
    std::int64_t perCodeDailyLimit() const
    {
        return settings_.limits.enabled ? settings_.limits.redemptionsPerCodePerDay : 0;
    }

    // Each answers the refusal when the call is over its limit (and counts
    // it), or nothing when it may go on. A sync is counted only for a player
    // that exists (else it is refused as the store would).
    using Admitted = std::function<void(std::optional<HttpResponse> refused)>;
    void admitSync(const Call& call, const PlayerKey& player, Admitted then);
    std::optional<HttpResponse> admitProfile(const Call& call, Reservation& reserved);
    std::optional<HttpResponse> admitRedemption(const Call& call, const std::string& canonicalCode,
                                                Reservation& reserved);

    // A refusal the store decided (ceiling, redemptions of one code).
    void refusedByStore(Control control, const PlayerKey& player, const std::string& canonicalCode);

    // The windows a store that keeps the rate limits counts in; no limit when
    // the store does not keep them, the controls are off, or the call is exempt.
    RateWindow syncWindow(const Call& call) const;
    AddressWindow profileWindow(const Call& call) const;
    AddressWindow redemptionWindow(const Call& call) const;
    // A refusal by such a store (Failure::rateLimited), counted as the same
    // refusal decided here would be.
    void refusedByStoreRate(Control control, const std::string& address, const PlayerKey& player,
                            const std::string& canonicalCode);

    // Refusals since start, by control, for /metrics.
    std::string renderMetrics() const;

    // Writes the refusal counts still held in memory and waits for them.
    void flush();

private:
    bool exempt(const Call& call) const;
    bool limitsInMemory() const { return !store_.keepsRateLimits(); }
    HttpResponse refuseSync(const PlayerKey& player);
    HttpResponse refuseProfile(std::string address);
    HttpResponse refuseRedemption(std::string address, const std::string& canonicalCode);
    void count(RefusalCount refusal);
    void writePending();

    Store& store_;
    const Settings& settings_;
    const DayClock& clock_;
    WindowCounter syncs_;
    WindowCounter profiles_;
    WindowCounter redemptions_;
    std::array<std::atomic<std::uint64_t>, kControlCount> refusals_{};

    // Refusals are gathered here and written by one store job at a time, so
    // a flood of refused requests costs the writer one small job per group.
    using TallyKey = std::tuple<int, std::string, std::string, std::string, std::string>;
    std::mutex tallyMutex_;
    std::condition_variable tallyIdle_;
    std::map<TallyKey, RefusalCount> tally_;
    bool writing_ = false;
};

} // namespace zorvane::server
