/*
 * Wraps another store so that a player's read sees the changes accepted before it. A change takes
 * a number before it goes to the inner store, and its wrapped reply reports the end to changed. A
 * read goes straight through when the player has no change in flight; otherwise it is queued and
 * released once the earlier changes are done, or failed if one of them failed. The numbers and
 * queues are kept per player in shards, each under its own mutex, and replies and inner calls run
 * outside that lock.
 */
#include "store/ReadsAfterWrites.hpp"

#include <cstring>
#include <fmt/format.h>

namespace zorvane::server {

// The identity must hold at least 8 bytes. The number serves only as an in-memory key for the
// shard and its map, so byte order does not matter.
std::uint64_t ReadsAfterWrites::keyOf(const PlayerKey& key)
{
    // Two players that share the first 8 bytes of their hash only wait for
    // each other now and then; they never see each other's state.
    std::uint64_t bits = 0;
    std::memcpy(&bits, key.identity.data(), sizeof bits);
    return bits;
}

// Registers a change and wraps its reply. The result must be called once the change ends, because
// a number left in flight keeps the player's later reads waiting. The wrapper holds this, so the
// object has to outlive outstanding changes.
template <class T>
Reply<T> ReadsAfterWrites::change(const PlayerKey& key, Reply<T> reply)
{
    const auto player = keyOf(key);
    auto& shard = shardOf(player);
    std::uint64_t number = 0;
    {
        std::lock_guard lock(shard.mutex);
        auto& inFlight = shard.players[player];
        number = inFlight.next++;
        inFlight.changes.insert(number);
    }
    return [this, player, number, reply = std::move(reply)](Result<T> result) {
        // The change's own answer first, then the reads that waited for it.
        const bool failed = !result && (result.failure() == Failure::internal || result.failure() == Failure::busy);
        reply(std::move(result));
        changed(player, number, failed);
    };
}

void ReadsAfterWrites::changed(std::uint64_t player, std::uint64_t number, bool failed)
{
    auto& shard = shardOf(player);
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock(shard.mutex);
        const auto found = shard.players.find(player);
        if (found == shard.players.end())
            return;
        auto& inFlight = found->second;
        inFlight.changes.erase(number);
        // With nothing in flight, next stands in as the oldest number. No waiting read has a
        // higher mark than that, so all of them are released.
        const std::uint64_t oldest = inFlight.changes.empty() ? inFlight.next : *inFlight.changes.begin();
        // A read marked 2 waits for changes 0 and 1. When 1 ends first, the oldest is 0 and the
        // read stays; when 0 ends too, it runs even if change 2 has started meanwhile. A failure
        // of 0 or 1 fails it at once, but a failure of 2 does not touch it.
        std::erase_if(inFlight.reads, [&](Waiting& waiting) {
            if (failed && number < waiting.after)
                waiting.changeFailed = true;
            if (waiting.after > oldest && !waiting.changeFailed)
                return false;
            ready.push_back(std::move(waiting.changeFailed ? waiting.fail : waiting.read));
            return true;
        });
        // Dropping the idle entry keeps the map from growing with each player seen. Numbering can
        // start afresh because no change or read still refers to the old numbers.
        if (inFlight.changes.empty() && inFlight.reads.empty())
            shard.players.erase(found);
    }
    // Run after the lock is released, since a callback may come back into this object for the same
    // shard and would block on the mutex.
    for (auto& go : ready)
        go();
}

// Runs the read at once or queues it behind the player's changes in flight. Later changes do not
// hold it back.
template <class T>
void ReadsAfterWrites::read(const PlayerKey& key, Reply<T> reply, std::function<void(Reply<T>)> run)
{
    const auto player = keyOf(key);
    auto& shard = shardOf(player);
    {
        std::lock_guard lock(shard.mutex);
        const auto found = shard.players.find(player);
        if (found != shard.players.end() && !found->second.changes.empty()) {
            // Both closures need the one reply, though just one of them will be called, so they
            // share it. The mark is the next free number, which places the read after the changes
            // numbered so far.
            auto held = std::make_shared<Reply<T>>(std::move(reply));
            found->second.reads.push_back(Waiting{
                found->second.next, [held, run = std::move(run)] { run(std::move(*held)); },
                [held] { (*held)(Result<T>::fail(Failure::internal, "database error")); }});
            ++delayed_;
            return;
        }
    }
    run(std::move(reply));
}

// Adds the count of delayed reads to the inner store's metrics. Reads that passed straight through
// are not in it.
std::string ReadsAfterWrites::metricsText() const
{
    return inner_->metricsText() +
           fmt::format("# HELP zorvane_store_reads_after_writes_total Reads of a player that waited for a change of "
                       "that player accepted before them.\n"
                       "# TYPE zorvane_store_reads_after_writes_total counter\n"
                       "zorvane_store_reads_after_writes_total {}\n",
                       delayed_.load());
}

// The key is captured by value because a queued read can run after the caller's reference is gone.
// The other reads do the same with their arguments.
void ReadsAfterWrites::fetchProfile(const PlayerKey& key, Reply<Profile> reply)
{
    read<Profile>(key, std::move(reply), [this, key](Reply<Profile> r) { inner_->fetchProfile(key, std::move(r)); });
}

void ReadsAfterWrites::fetchDay(const PlayerKey& key, Reply<std::string> reply)
{
    read<std::string>(key, std::move(reply), [this, key](Reply<std::string> r) { inner_->fetchDay(key, std::move(r)); });
}

void ReadsAfterWrites::balance(const PlayerKey& key, Reply<std::int64_t> reply)
{
    read<std::int64_t>(key, std::move(reply), [this, key](Reply<std::int64_t> r) { inner_->balance(key, std::move(r)); });
}

// Treated as a read: it waits for earlier changes but takes no number, so later reads do not wait
// for it.
void ReadsAfterWrites::countedBalance(const PlayerKey& key, const RateWindow& syncRate, Reply<std::int64_t> reply)
{
    read<std::int64_t>(key, std::move(reply), [this, key, syncRate](Reply<std::int64_t> r) {
        inner_->countedBalance(key, syncRate, std::move(r));
    });
}

void ReadsAfterWrites::turnsLeft(const PlayerKey& key, Activity activity, Reply<std::int64_t> reply)
{
    read<std::int64_t>(key, std::move(reply), [this, key, activity](Reply<std::int64_t> r) {
        inner_->turnsLeft(key, activity, std::move(r));
    });
}

void ReadsAfterWrites::recentWithdrawals(const PlayerKey& key, int limit, Reply<std::vector<WithdrawalEntry>> reply)
{
    read<std::vector<WithdrawalEntry>>(key, std::move(reply), [this, key, limit](Reply<std::vector<WithdrawalEntry>> r) {
        inner_->recentWithdrawals(key, limit, std::move(r));
    });
}

// The change is registered while the arguments are evaluated, before the inner store is called.
// Even a reply that comes during that call therefore finds its number. The other changes below
// rely on the same order.
void ReadsAfterWrites::createProfile(const NewPlayer& player, Reply<CreateOutcome> reply)
{
    inner_->createProfile(player, change(player.key, std::move(reply)));
}

void ReadsAfterWrites::resetDay(const PlayerKey& key, const TurnAllowances& allowances, const std::string& today,
                                Reply<DayCounts> reply)
{
    inner_->resetDay(key, allowances, today, change(key, std::move(reply)));
}

void ReadsAfterWrites::syncDay(const PlayerKey& key, const std::string& today, Reply<Done> reply)
{
    inner_->syncDay(key, today, change(key, std::move(reply)));
}

void ReadsAfterWrites::addCoins(const PlayerKey& key, const CoinSync& sync, Reply<std::int64_t> reply)
{
    inner_->addCoins(key, sync, change(key, std::move(reply)));
}

void ReadsAfterWrites::takeTurn(const PlayerKey& key, Activity activity, Reply<std::int64_t> reply)
{
    inner_->takeTurn(key, activity, change(key, std::move(reply)));
}

void ReadsAfterWrites::withdraw(const PlayerKey& key, const WithdrawalRequest& request, Reply<std::int64_t> reply)
{
    inner_->withdraw(key, request, change(key, std::move(reply)));
}

// Only the redeeming player's key is registered, so reads under other keys are not held back by
// this change.
void ReadsAfterWrites::redeemReferral(const PlayerKey& key, const Redemption& redemption, Reply<Done> reply)
{
    inner_->redeemReferral(key, redemption, change(key, std::move(reply)));
}

void ReadsAfterWrites::useTaskVisit(const PlayerKey& key, const TaskVisit& visit, Reply<std::int64_t> reply)
{
    inner_->useTaskVisit(key, visit, change(key, std::move(reply)));
}

} // namespace zorvane::server
