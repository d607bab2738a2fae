#pragma once

#include "store/Store.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace zorvane::server {

// A read of a player's state that arrives while a change of that player,
// accepted earlier, is not yet committed waits for that change: the app
// takes the last answer it gets as the truth, so a read answered from a
// state before the change (a read connection, another worker) would stay on
// screen. Reads wait only for the changes accepted before them, never for
// later ones, and only while such a change is in flight; everything else
// passes straight to the store it wraps. A read that waited for a change the
// database failed (a frozen database, a commit in doubt) is answered as the
// same failure at once, so it does not wait out a deadline of its own on top.
class ReadsAfterWrites final : public Store {
public:
    explicit ReadsAfterWrites(std::unique_ptr<Store> inner) : inner_(std::move(inner)) {}

    void fetchProfile(const PlayerKey& key, Reply<Profile> reply) override;
    void createProfile(const NewPlayer& player, Reply<CreateOutcome> reply) override;
    void fetchDay(const PlayerKey& key, Reply<std::string> reply) override;
    void resetDay(const PlayerKey& key, const TurnAllowances& allowances, const std::string& today,
                  Reply<DayCounts> reply) override;
    void syncDay(const PlayerKey& key, const std::string& today, Reply<Done> reply) override;
    void balance(const PlayerKey& key, Reply<std::int64_t> reply) override;
    void countedBalance(const PlayerKey& key, const RateWindow& syncRate, Reply<std::int64_t> reply) override;
    void addCoins(const PlayerKey& key, const CoinSync& sync, Reply<std::int64_t> reply) override;
    void turnsLeft(const PlayerKey& key, Activity activity, Reply<std::int64_t> reply) override;
    void takeTurn(const PlayerKey& key, Activity activity, Reply<std::int64_t> reply) override;
    void withdraw(const PlayerKey& key, const WithdrawalRequest& request, Reply<std::int64_t> reply) override;
    void recentWithdrawals(const PlayerKey& key, int limit, Reply<std::vector<WithdrawalEntry>> reply) override;
    void redeemReferral(const PlayerKey& key, const Redemption& redemption, Reply<Done> reply) override;
    void useTaskVisit(const PlayerKey& key, const TaskVisit& visit, Reply<std::int64_t> reply) override;
    void countUsage(const PlayerKey& key, UsageKind kind, const std::string& today, Reply<Done> reply) override
    {
        inner_->countUsage(key, kind, today, std::move(reply));
    }
    void recordJoin(const JoinRecord& join, Reply<Done> reply) override { inner_->recordJoin(join, std::move(reply)); }
    void countRefusals(const std::vector<RefusalCount>& counts, std::int64_t now, Reply<Done> reply) override
    {
        inner_->countRefusals(counts, now, std::move(reply));
    }
    void content(const std::string& key, Reply<std::string> reply) override { inner_->content(key, std::move(reply)); }

    void close() override { inner_->close(); }
    std::string metricsText() const override;
    StoreHealth health() const override { return inner_->health(); }
    bool keepsRateLimits() const override { return inner_->keepsRateLimits(); }

    Store& inner() { return *inner_; }

private:
    struct Waiting {
        std::uint64_t after;  // runs once every change numbered below this is answered
        std::function<void()> read;
        std::function<void()> fail;
        bool changeFailed = false;
    };
    struct InFlight {
        std::uint64_t next = 0;
        std::set<std::uint64_t> changes;  // numbers of the changes not yet answered
        std::vector<Waiting> reads;
    };
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::uint64_t, InFlight> players;  // by the identity's first 8 bytes
    };
    static constexpr std::size_t kShards = 64;

    static std::uint64_t keyOf(const PlayerKey& key);
    Shard& shardOf(std::uint64_t key) { return shards_[key % kShards]; }

    // Wraps the reply of a change so that it lets waiting reads go.
    template <class T>
    Reply<T> change(const PlayerKey& key, Reply<T> reply);
    // Runs `read` now, or once the changes accepted before it are answered.
    template <class T>
    void read(const PlayerKey& key, Reply<T> reply, std::function<void(Reply<T>)> run);
    void changed(std::uint64_t key, std::uint64_t number, bool failed);

    std::unique_ptr<Store> inner_;
    std::array<Shard, kShards> shards_;
    std::atomic<std::uint64_t> delayed_{0};
};

} // namespace zorvane::server
