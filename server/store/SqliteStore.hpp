#pragma once

#include "store/GroupCommitWriter.hpp"
#include "store/PlayerIds.hpp"
#include "store/Store.hpp"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zorvane::server {

class SqliteDatabase;

struct SqliteStoreOptions {
    std::string path;
    std::size_t batchLimit = 1024;
    std::size_t queueLimit = 50000;
    // Read connections opened at start (one per I/O thread is enough): a
    // process out of descriptors later cannot take them away.
    std::size_t readers = 4;
    std::int64_t walLimitBytes = GroupCommitWriter::kDefaultWalLimitBytes;
    // The writer's page cache (the readers keep SQLite's small default).
    std::int64_t pageCacheBytes = 256 * 1024 * 1024;
};

// Changes go through the group-commit writer; reads run at once on the
// calling thread, on a connection of their own (WAL: readers never wait for
// the writer).
class SqliteStore final : public Store {
public:
    // Opens (and creates or migrates) the database; throws SqliteError when it cannot.
    explicit SqliteStore(const SqliteStoreOptions& options);
    ~SqliteStore() override;

    // Commits what was already submitted and stops the writer.
    void close() override;
    std::string metricsText() const override;

    void fetchProfile(const PlayerKey& key, Reply<Profile> reply) override;
    void createProfile(const NewPlayer& player, Reply<CreateOutcome> reply) override;
    void fetchDay(const PlayerKey& key, Reply<std::string> reply) override;
    void resetDay(const PlayerKey& key, const TurnAllowances& allowances, const std::string& today,
                  Reply<DayCounts> reply) override;
    void syncDay(const PlayerKey& key, const std::string& today, Reply<Done> reply) override;
    void balance(const PlayerKey& key, Reply<std::int64_t> reply) override;
    void addCoins(const PlayerKey& key, const CoinSync& sync, Reply<std::int64_t> reply) override;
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

    StoreHealth health() const override;

    std::uint64_t commitCount() const;
    std::uint64_t writeCount() const;

private:
    class ReaderLease;

    template <class T, class Op>
    void write(Op op, Reply<T> reply);
    template <class T, class Op>
    void read(Op op, const Reply<T>& reply);

    // False once the file at the path is not the one opened (removed or
    // replaced); looked at no more than every few milliseconds.
    bool databaseInPlace() const;
    // While writes fail, one small write a second tells when they succeed again.
    void probeWrites() const;

    std::unique_ptr<SqliteDatabase> openReader() const;
    std::unique_ptr<SqliteDatabase> takeReader();
    void returnReader(std::unique_ptr<SqliteDatabase> reader);

    std::string path_;
    // The writer's own (only its thread touches it); before writer_, so it
    // outlives the writer's thread.
    PlayerIds playerIds_;
    std::unique_ptr<GroupCommitWriter> writer_;
    bool placeKnown_ = false;
    dev_t databaseDevice_ = 0;
    ino_t databaseInode_ = 0;
    mutable std::atomic<std::int64_t> placeCheckedAt_{0};
    mutable std::atomic<bool> inPlace_{true};
    mutable std::atomic<std::int64_t> probedAt_{0};
    std::mutex readersMutex_;
    std::condition_variable readerReturned_;
    std::vector<std::unique_ptr<SqliteDatabase>> idleReaders_;
};

} // namespace zorvane::server
