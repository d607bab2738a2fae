// Coin syncs that an I/O thread drives itself on PostgreSQL: the statement
// runs on that thread's event loop and the answer comes back on that thread.
#include "PostgresLaneSupport.hpp"
#include "store/PostgresStore.hpp"
#include "support/TestSupport.hpp"

#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <set>
#include <thread>

namespace zorvane::server {
namespace {

using namespace std::chrono_literals;
using testing::SyncAnswer;
using testing::createPlayer;
using testing::keyOf;
using testing::lanesOn;
using testing::LoopThread;
using testing::OwnCluster;
using testing::syncOf;
using testing::StoreKind;
using testing::TestDatabase;

// Asks for COUNT syncs of DEVICE at once on the loop; every answer, in the
// order asked.
std::vector<SyncAnswer> syncAll(LoopThread& loop, Store& store, const std::string& device, const CoinSync& sync,
                                int count = 1)
{
    // The vector holds COUNT copies of one ask, so the answers of a call can differ only through
    // what the store did with each copy.
    return testing::askTogether(loop, store, std::vector<testing::Ask>(static_cast<std::size_t>(count), {device, sync}));
}

// An empty list of answers becomes a default SyncAnswer, because front() on an empty vector is
// undefined.
SyncAnswer syncOne(LoopThread& loop, Store& store, const std::string& device, const CoinSync& sync)
{
    auto answers = syncAll(loop, store, device, sync);
    return answers.empty() ? SyncAnswer{} : answers.front();
}

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(PostgresSyncLanes, EachSyncIsAnsweredOnItsThreadWithTheOutcomeOfTheOneStatement)
{
    struct Case {
        const char* name;
        bool known;
        std::int64_t coinsBefore;
        std::int64_t earlierSync;  // synced first, the same day, under the same ceiling
        std::int64_t ceiling;
        std::int64_t amount;
        // Left empty for a refusal. Failure and message are compared only then, so what the
        // accepted rows hold there is not read.
        std::optional<std::int64_t> balance;  // set: accepted with this balance
        Failure failure;
        const char* message;
    };
    // A ceiling of 0 limits nothing: the first row adds 40 to 25 and gets 65. A ceiling of 100 may
    // be reached but not passed: 60 + 40 is accepted, 80 + 30 = 110 is refused. In the balance
    // row, kMax - 10 + 20 does not fit in 64 bits.
    const Case cases[] = {
        {"accepted", true, 25, 0, 0, 40, 65, Failure::internal, ""},
        {"under the ceiling", true, 0, 60, 100, 40, 100, Failure::internal, ""},
        {"over the ceiling", true, 0, 80, 100, 30, std::nullopt, Failure::limited, "daily limit reached"},
        {"at the balance limit", true, kMax - 10, 0, 0, 20, std::nullopt, Failure::conflict, "balance limit reached"},
        {"unknown device", false, 0, 0, 0, 5, std::nullopt, Failure::unknownPlayer, "unknown device"},
    };
    TestDatabase database(StoreKind::postgres);
    PostgresStore store(lanesOn(database.url()));
    LoopThread loop;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One store and one database serve all rows, so each row needs a device of its own;
        // otherwise coins and the day's total would carry over.
        const std::string device = std::string("lane-") + c.name;
        if (c.known) {
            createPlayer(store, device);
            // Plain SQL reaches a balance near kMax without a sync that would count towards the
            // day. The player is found by the SHA-256 of the device, written as a hex bytea
            // literal.
            database.execute("UPDATE players SET coins = " + std::to_string(c.coinsBefore) + " WHERE identity = '\\x" +
                             toHex(sha256(device)) + "'");
        }
        if (c.earlierSync > 0) {
            ASSERT_TRUE(syncOne(loop, store, device, syncOf(c.earlierSync, c.ceiling)).result);
        }
        // Counted after the earlier sync and over the whole table, so the difference below is only
        // what the sync under test added: one row, or none for a refusal.
        const auto ledgerBefore = database.scalar("SELECT count(*) FROM ledger");

        const auto answer = syncOne(loop, store, device, syncOf(c.amount, c.ceiling));
        EXPECT_EQ(answer.answeredOn, loop.id());
        if (c.balance) {
            ASSERT_TRUE(answer.result) << answer.result.message();
            EXPECT_EQ(answer.result.value(), *c.balance);
            EXPECT_EQ(database.scalar("SELECT count(*) FROM ledger"), ledgerBefore + 1);
        } else {
            ASSERT_FALSE(answer.result);
            EXPECT_EQ(answer.result.failure(), c.failure);
            EXPECT_EQ(answer.result.message(), c.message);
            EXPECT_EQ(database.scalar("SELECT count(*) FROM ledger"), ledgerBefore);
        }
    }
}

TEST(PostgresSyncLanes, MoreSyncsThanConnectionsOnTwoThreadsAllCommitOnce)
{
    TestDatabase database(StoreKind::postgres);
    PostgresStore store(lanesOn(database.url(), 2));
    createPlayer(store, "lane-many");
    LoopThread first;
    LoopThread second;
    constexpr int kEach = 300;
    // syncAll returns only with its answers, so calling it twice in a row would not make the loops
    // compete. Two async tasks put 300 syncs on each loop in the same period, all for one player's
    // row.
    auto a = std::async(std::launch::async, [&] { return syncAll(first, store, "lane-many", syncOf(3), kEach); });
    auto b = std::async(std::launch::async, [&] { return syncAll(second, store, "lane-many", syncOf(5), kEach); });
    const auto fromFirst = a.get();
    const auto fromSecond = b.get();
    ASSERT_EQ(fromFirst.size(), static_cast<std::size_t>(kEach));
    ASSERT_EQ(fromSecond.size(), static_cast<std::size_t>(kEach));
    // A set drops duplicates. Every sync adds a positive amount, so 600 commits one after another
    // must give 600 different balances.
    std::set<std::int64_t> balances;
    for (const auto* answers : {&fromFirst, &fromSecond})
        for (const auto& answer : *answers) {
            ASSERT_TRUE(answer.result) << answer.result.message();
            EXPECT_EQ(answer.answeredOn, answers == &fromFirst ? first.id() : second.id());
            balances.insert(answer.result.value());
        }
    // Every sync saw a balance of its own: none was applied twice or lost.
    EXPECT_EQ(balances.size(), static_cast<std::size_t>(2 * kEach));
    // The highest balance is the one after the last commit: 300 * 3 + 300 * 5 = 2400, which the
    // stored coins must equal too.
    EXPECT_EQ(*balances.rbegin(), kEach * 3 + kEach * 5);
    EXPECT_EQ(database.scalar("SELECT coins FROM players"), kEach * 3 + kEach * 5);
    EXPECT_EQ(database.scalar("SELECT count(*) FROM ledger WHERE reason = 'sync'"), 2 * kEach);
    // Two connections per thread at most, whatever the load (beside the
    // pool's and the health probe's own).
    EXPECT_LE(database.scalar("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                              "AND application_name = ''") - 1,
              2 + 2 + 2 + 1);
}

TEST(PostgresSyncLanes, AFullQueueAndAClosedStoreAreRefusedAtOnce)
{
    TestDatabase database(StoreKind::postgres);
    auto options = lanesOn(database.url(), 1);
    // With one connection and two places in the queue, three syncs can be held at a time.
    options.queueLimit = 2;
    PostgresStore store(options);
    createPlayer(store, "lane-busy");
    LoopThread loop;
    // The connection is made by the first; then one on it, two waiting, the rest refused.
    ASSERT_TRUE(syncOne(loop, store, "lane-busy", syncOf(1)).result);
    // The split into three and three is exact only while no answer frees a place before all six
    // are asked, so they have to go out together.
    const auto answers = syncAll(loop, store, "lane-busy", syncOf(1), 6);
    ASSERT_EQ(answers.size(), 6u);
    int accepted = 0;
    int busy = 0;
    // A failure of another kind adds to neither count, so the two totals below would fall short of
    // six.
    for (const auto& answer : answers) {
        if (answer.result)
            ++accepted;
        else if (answer.result.failure() == Failure::busy && answer.result.message() == "server busy")
            ++busy;
    }
    EXPECT_EQ(accepted, 3);
    EXPECT_EQ(busy, 3);
    // One coin from the first sync and three from the accepted ones; the refused syncs left
    // nothing behind.
    EXPECT_EQ(database.scalar("SELECT coins FROM players"), 4);

    store.close();
    const auto closed = syncOne(loop, store, "lane-busy", syncOf(1));
    ASSERT_FALSE(closed.result);
    EXPECT_EQ(closed.result.failure(), Failure::busy);
    EXPECT_EQ(database.scalar("SELECT coins FROM players"), 4);
}

TEST(PostgresSyncLanes, DuringAnOutageSyncsFailQuicklyAndServiceReturnsWithoutARestart)
{
    // The outage stops a whole PostgreSQL server, so this test runs one of its own instead of
    // halting one that other tests may use.
    OwnCluster cluster;
    TestDatabase database(StoreKind::postgres, cluster.url());
    PostgresStore store(lanesOn(database.url(), 2));
    createPlayer(store, "lane-outage");
    LoopThread loop;
    ASSERT_TRUE(syncOne(loop, store, "lane-outage", syncOf(7)).result);

    cluster.halt();
    // The connection the first used is gone; later ones find none and cannot
    // make one. Each is answered as an internal error, none waits.
    for (int i = 0; i < 20; ++i) {
        // Each failed sync carries 1 coin, so one that was applied in spite of its error would
        // show in the final total of 107.
        const auto answer = syncOne(loop, store, "lane-outage", syncOf(1));
        ASSERT_FALSE(answer.result);
        EXPECT_EQ(answer.result.failure(), Failure::internal);
        EXPECT_EQ(answer.result.message(), "database error");
    }
    EXPECT_FALSE(store.health().healthy);

    cluster.resume();
    bool served = false;
    // At most 200 tries with 50 ms between them, about 10 seconds of sleep. The loop ends at the
    // first success, so the 100 coins are expected only once; a try that reported failure but
    // committed would push the total past 107.
    for (int i = 0; i < 200 && !served; ++i) {
        served = static_cast<bool>(syncOne(loop, store, "lane-outage", syncOf(100)).result);
        if (!served)
            std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(served);
    EXPECT_TRUE(store.health().healthy);
    // Only the syncs that were answered are in: 7 before, 100 after.
    EXPECT_EQ(database.scalar("SELECT coins FROM players"), 107);
    EXPECT_EQ(database.scalar("SELECT sum(delta) FROM ledger"), 107);
    // Both checks are needed: a missing counter would pass the second one, and a counter still at
    // 0 would pass the first.
    EXPECT_NE(store.metricsText().find("zorvane_store_connect_failures_total "), std::string::npos);
    EXPECT_EQ(store.metricsText().find("zorvane_store_connect_failures_total 0\n"), std::string::npos);
}

} // namespace
} // namespace zorvane::server
