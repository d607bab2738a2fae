#pragma once

#include "store/PostgresDeadline.hpp"
#include "store/PostgresShared.hpp"
#include "store/PostgresSyncLanes.hpp"
#include "store/Store.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <pqxx/connection>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zorvane::server {

struct PostgresStoreOptions {
    std::string url;
    std::size_t poolSize = 16;
    std::size_t queueLimit = 50000;
    // Connections each HTTP I/O thread drives itself for coin syncs, beside
    // the pool (0: syncs go through the pool like everything else).
    std::size_t syncConnectionsPerThread = 0;
    // The longest a call may take, its wait in the queue included.
    std::chrono::milliseconds deadline{5000};
    // How often the health probe writes (see health()).
    std::chrono::milliseconds probeEvery{1000};
};

// A pool of connections, each with a worker thread of its own, and for coin
// syncs, the busiest duty, a few connections on each HTTP I/O thread that it
// drives itself: a sync asked for on such a thread is sent, waited for and
// answered there, with no thread hand-over. Every duty is one statement or one
// short transaction on one connection, and is answered only after it committed; PostgreSQL groups the commits of the many
// connections itself. Balances and turns change inside the statements, so any
// number of server processes can share the database. A broken connection
// answers its job as an internal error at once and is made again for the next.
class PostgresStore final : public Store {
public:
    // Connects once and creates or migrates the schema; throws when it cannot.
    explicit PostgresStore(const PostgresStoreOptions& options);
    ~PostgresStore() override;

    void fetchProfile(const PlayerKey& key, Reply<Profile> reply) override;
    void createProfile(const NewPlayer& player, Reply<CreateOutcome> reply) override;
    void fetchDay(const PlayerKey& key, Reply<std::string> reply) override;
    void resetDay(const PlayerKey& key, const TurnAllowances& allowances, const std::string& today,
                  Reply<DayCounts> reply) override;
    void syncDay(const PlayerKey& key, const std::string& today, Reply<Done> reply) override;
    void balance(const PlayerKey& key, Reply<std::int64_t> reply) override;
    void addCoins(const PlayerKey& key, const CoinSync& sync, Reply<std::int64_t> reply) override;
    void countedBalance(const PlayerKey& key, const RateWindow& syncRate, Reply<std::int64_t> reply) override;
    // The counted limits live in the database, exact across processes.
    bool keepsRateLimits() const override { return true; }
    void turnsLeft(const PlayerKey& key, Activity activity, Reply<std::int64_t> reply) override;
    void takeTurn(const PlayerKey& key, Activity activity, Reply<std::int64_t> reply) override;
    void withdraw(const PlayerKey& key, const WithdrawalRequest& request, Reply<std::int64_t> reply) override;
    void recentWithdrawals(const PlayerKey& key, int limit, Reply<std::vector<WithdrawalEntry>> reply) override;
    void redeemReferral(const PlayerKey& key, const Redemption& redemption, Reply<Done> reply) override;
    void useTaskVisit(const PlayerKey& key, const TaskVisit& visit, Reply<std::int64_t> reply) override;
    void countUsage(const PlayerKey& key, UsageKind kind, const std::string& today, Reply<Done> reply) override;
    void recordJoin(const JoinRecord& join, Reply<Done> reply) override;
    void countRefusals(const std::vector<RefusalCount>& counts, std::int64_t now, Reply<Done> reply) override;
    void content(const std::string& key, Reply<std::string> reply) override;

    void close() override;
    std::string metricsText() const override;
    // Unhealthy while the database cannot be reached (the last attempt to
    // connect failed, or a connection broke and none was made since), while a
    // call overran its deadline and nothing answered since, and while the
    // probe's write (once a second, on a connection of its own) fails.
    StoreHealth health() const override;

private:
    using Clock = std::chrono::steady_clock;
    // Runs on a worker with its connection, or with none when it cannot
    // connect or the deadline already passed; answers false when the
    // connection broke.
    using Job = std::function<bool(pqxx::connection*, Clock::time_point deadline)>;
    struct Queued {
        Job job;
        Clock::time_point deadline;
    };

    enum class Access { read, write };
    template <class T, class Op>
    void run(Op op, Reply<T> reply, Access access = Access::write);
    void submit(Job job, const std::function<void()>& refuse);
    void work();
    void probe();
    // Answers the jobs still queued at their deadline (every worker stuck).
    void answerOverdue();

    std::shared_ptr<PostgresShared> shared_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Queued> jobs_;
    bool stopping_ = false;
    std::chrono::milliseconds probeEvery_;
    mutable std::condition_variable probeWake_;
    mutable std::atomic<bool> probeNow_{false};
    // Before the threads, so it outlives every call it watches.
    DeadlineWatch deadlines_;
    std::vector<std::thread> workers_;
    std::thread prober_;
};

} // namespace zorvane::server
