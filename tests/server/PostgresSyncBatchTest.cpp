// Coin syncs that wait on a lane's busy connection are committed together,
// several players in one transaction: what each player is told, and what the
// database holds, must be what one sync at a time would give.
#include "PostgresLaneSupport.hpp"
#include "store/PostgresStore.hpp"
#include "support/TestSupport.hpp"

#include <chrono>
#include <future>
#include <libpq-fe.h>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zorvane::server {
namespace {

using namespace std::chrono_literals;
using testing::Ask;
using testing::askTogether;
using testing::SyncAnswer;
using testing::createPlayer;
using testing::keyOf;
using testing::lanesOn;
using testing::LoopThread;
using testing::StoreKind;
using testing::syncOf;
using testing::TestDatabase;

SyncAnswer askAlone(LoopThread& loop, Store& store, const std::string& device, const CoinSync& sync)
{
    return askTogether(loop, store, {{device, sync}}).front();
}

std::string identityLiteral(const std::string& device) { return "'\\x" + toHex(sha256(device)) + "'"; }

std::int64_t coinsOf(const TestDatabase& database, const std::string& device)
{
    return database.scalar("SELECT coins FROM players WHERE identity = " + identityLiteral(device));
}

// The transaction that wrote a player's ledger row with this balance after it.
std::int64_t transactionOf(const TestDatabase& database, const std::string& device, std::int64_t balanceAfter)
{
    return database.scalar("SELECT l.xmin::text::bigint FROM ledger l JOIN players p ON p.id = l.player_id "
                           "WHERE p.identity = " + identityLiteral(device) +
                           " AND l.balance_after = " + std::to_string(balanceAfter));
}

// Players whose balance is not the sum of their ledger.
std::int64_t playersOffTheirLedger(const TestDatabase& database)
{
    return database.scalar("SELECT count(*) FROM players p WHERE coins <> "
                           "(SELECT coalesce(sum(delta), 0) FROM ledger l WHERE l.player_id = p.id)");
}

CoinSync rated(CoinSync sync, std::int64_t perMinute)
{
    sync.syncRate = RateWindow{28501201, perMinute};
    return sync;
}

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(PostgresSyncBatch, RefusalsLeaveTheOthersAppliedAndAPlayerIsOnceInABatch)
{
    TestDatabase database(StoreKind::postgres);
    PostgresStore store(lanesOn(database.url(), 1));
    LoopThread loop;
    for (const char* device : {"lead", "first", "ceiling", "bound", "rate", "last"})
        createPlayer(store, device);
    // Before: the lane's connection is made, the ceiling nearly reached, the
    // sync rate used up, the balance at its bound.
    ASSERT_TRUE(askAlone(loop, store, "lead", syncOf(1)).result);
    ASSERT_TRUE(askAlone(loop, store, "ceiling", rated(syncOf(80, 100), 50)).result);
    ASSERT_TRUE(askAlone(loop, store, "rate", rated(syncOf(4), 1)).result);
    ASSERT_TRUE(askAlone(loop, store, "bound", syncOf(kMax - 10)).result);

    struct Case {
        Ask ask;
        std::optional<std::int64_t> balance;  // set: applied, with this balance after
        Failure failure;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{"lead", syncOf(1)}, 2, Failure::internal, ""},  // on the connection; the rest wait for it
        {{"first", rated(syncOf(10), 50)}, 10, Failure::internal, ""},
        {{"ceiling", rated(syncOf(30, 100), 50)}, std::nullopt, Failure::limited, "daily limit reached"},
        {{"bound", syncOf(20)}, std::nullopt, Failure::conflict, "balance limit reached"},
        {{"rate", rated(syncOf(2), 1)}, std::nullopt, Failure::rateLimited, "too many requests"},
        {{"nobody", syncOf(5)}, std::nullopt, Failure::unknownPlayer, "unknown device"},
        {{"first", rated(syncOf(5), 50)}, 15, Failure::internal, ""},  // after the first's commit
        {{"last", syncOf(3)}, 3, Failure::internal, ""},
    };
    std::vector<Ask> asks;
    for (const auto& c : cases)
        asks.push_back(c.ask);
    const auto answers = askTogether(loop, store, asks);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(std::to_string(i) + " " + c.ask.device);
        EXPECT_EQ(answers[i].answeredOn, loop.id());
        if (c.balance) {
            ASSERT_TRUE(answers[i].result) << answers[i].result.message();
            EXPECT_EQ(answers[i].result.value(), *c.balance);
        } else {
            ASSERT_FALSE(answers[i].result);
            EXPECT_EQ(answers[i].result.failure(), c.failure);
            EXPECT_EQ(answers[i].result.message(), c.message);
        }
    }
    EXPECT_EQ(coinsOf(database, "first"), 15);
    EXPECT_EQ(coinsOf(database, "ceiling"), 80);
    EXPECT_EQ(coinsOf(database, "bound"), kMax - 10);
    EXPECT_EQ(coinsOf(database, "rate"), 4);
    EXPECT_EQ(coinsOf(database, "last"), 3);
    EXPECT_EQ(playersOffTheirLedger(database), 0);

    // The waiting players went in one transaction, the first player's second
    // sync in a later one; the ceiling's refusal was counted in the batch.
    const auto batch = transactionOf(database, "first", 10);
    EXPECT_EQ(transactionOf(database, "last", 3), batch);
    EXPECT_GT(transactionOf(database, "first", 15), batch);
    EXPECT_EQ(database.scalar("SELECT s.count FROM sync_counts s JOIN players p ON p.id = s.player_id "
                              "WHERE p.identity = " + identityLiteral("ceiling")),
              2);
}

TEST(PostgresSyncBatch, ABatchThatDoesNotCommitIsAnsweredAsFailedWholeAndTheLaneGoesOn)
{
    // Each makes the transaction fail once the poisoned player's sync is in
    // it: at its statement, at the commit, or by losing the connection there.
    struct Case {
        const char* name;
        const char* trigger;
    };
    const Case cases[] = {
        {"a statement fails",
         "CREATE TRIGGER poison BEFORE UPDATE ON players FOR EACH ROW EXECUTE FUNCTION poison()"},
        {"the commit fails", "CREATE CONSTRAINT TRIGGER poison AFTER UPDATE ON players DEFERRABLE INITIALLY DEFERRED "
                             "FOR EACH ROW EXECUTE FUNCTION poison()"},
        {"the connection is lost at the commit",
         "CREATE CONSTRAINT TRIGGER poison AFTER UPDATE ON players DEFERRABLE INITIALLY DEFERRED "
         "FOR EACH ROW EXECUTE FUNCTION poison_and_leave()"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabase database(StoreKind::postgres);
        PostgresStore store(lanesOn(database.url(), 1));
        LoopThread loop;
        for (const char* device : {"lead", "first", "poisoned", "last"})
            createPlayer(store, device);
        ASSERT_TRUE(askAlone(loop, store, "poisoned", syncOf(600)).result);
        database.execute("CREATE FUNCTION poison() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                         "IF NEW.coins = 666 THEN RAISE EXCEPTION 'poisoned'; END IF; RETURN NEW; END $$");
        database.execute("CREATE FUNCTION poison_and_leave() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                         "IF NEW.coins = 666 THEN PERFORM pg_terminate_backend(pg_backend_pid()); "
                         "PERFORM pg_sleep(5); END IF; RETURN NEW; END $$");
        database.execute(c.trigger);

        const auto answers = askTogether(loop, store,
                                         {{"lead", syncOf(1)}, {"first", syncOf(10)}, {"poisoned", syncOf(66)},
                                          {"last", syncOf(3)}});
        ASSERT_TRUE(answers[0].result) << answers[0].result.message();
        for (std::size_t i = 1; i < answers.size(); ++i) {
            ASSERT_FALSE(answers[i].result) << i;
            EXPECT_EQ(answers[i].result.failure(), Failure::internal);
            EXPECT_EQ(answers[i].result.message(), "database error");
        }
        EXPECT_EQ(coinsOf(database, "first"), 0);
        EXPECT_EQ(coinsOf(database, "poisoned"), 600);
        EXPECT_EQ(coinsOf(database, "last"), 0);
        EXPECT_EQ(playersOffTheirLedger(database), 0);

        database.execute("DROP TRIGGER poison ON players");
        const auto after = askTogether(loop, store, {{"lead", syncOf(1)}, {"first", syncOf(7)}, {"last", syncOf(2)}});
        for (const auto& answer : after)
            EXPECT_TRUE(answer.result) << answer.result.message();
        EXPECT_EQ(coinsOf(database, "first"), 7);
        EXPECT_EQ(coinsOf(database, "last"), 2);
        EXPECT_EQ(playersOffTheirLedger(database), 0);
    }
}

TEST(PostgresSyncBatch, ABatchMeetingARowAnotherTransactionHoldsRunsItsSyncsAlone)
{
    TestDatabase database(StoreKind::postgres);
    PostgresStore store(lanesOn(database.url(), 1));
    LoopThread loop;
    for (const char* device : {"lead", "first", "held", "last"})
        createPlayer(store, device);
    ASSERT_TRUE(askAlone(loop, store, "lead", syncOf(1)).result);

    // Another transaction holds one player's row for a while: the batch does
    // not wait behind it holding the others, each sync goes by itself, and
    // none fails for it.
    PGconn* holder = PQconnectdb(database.url().c_str());
    ASSERT_EQ(PQstatus(holder), CONNECTION_OK) << PQerrorMessage(holder);
    auto run = [holder](const std::string& sql) { PQclear(PQexec(holder, sql.c_str())); };
    run("BEGIN");
    run("SELECT 1 FROM players WHERE identity = " + identityLiteral("held") + " FOR UPDATE");
    auto release = std::async(std::launch::async, [&run] {
        std::this_thread::sleep_for(300ms);
        run("COMMIT");
    });
    const auto answers = askTogether(loop, store,
                                     {{"lead", syncOf(1)}, {"first", syncOf(10)}, {"held", syncOf(20)}, {"last", syncOf(3)}});
    release.get();
    PQfinish(holder);
    for (const auto& answer : answers)
        EXPECT_TRUE(answer.result) << answer.result.message();
    EXPECT_EQ(coinsOf(database, "first"), 10);
    EXPECT_EQ(coinsOf(database, "held"), 20);
    EXPECT_EQ(coinsOf(database, "last"), 3);
    EXPECT_NE(transactionOf(database, "first", 10), transactionOf(database, "last", 3));
    EXPECT_EQ(playersOffTheirLedger(database), 0);
}

// A batch's lock wait cut while PostgreSQL rechecks a row that another
// transaction has just updated comes back as a cancel rather than a lock
// timeout: it is contention all the same, and each sync then goes alone. A
// trigger stands in for it here, cancelling the batch's statement once.
TEST(PostgresSyncBatch, ABatchWhoseStatementIsCancelledRunsItsSyncsAlone)
{
    TestDatabase database(StoreKind::postgres);
    PostgresStore store(lanesOn(database.url(), 1));
    LoopThread loop;
    for (const char* device : {"lead", "first", "cut", "last"})
        createPlayer(store, device);
    ASSERT_TRUE(askAlone(loop, store, "cut", syncOf(600)).result);
    database.execute("CREATE SEQUENCE cancels");
    database.execute("CREATE FUNCTION cancel_once() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                     "IF NEW.coins = 666 AND nextval('cancels') = 1 THEN "
                     "RAISE EXCEPTION 'canceling statement due to user request' USING ERRCODE = 'query_canceled'; "
                     "END IF; RETURN NEW; END $$");
    database.execute("CREATE TRIGGER cancel_once BEFORE UPDATE ON players FOR EACH ROW EXECUTE FUNCTION cancel_once()");

    const auto answers = askTogether(loop, store,
                                     {{"lead", syncOf(1)}, {"first", syncOf(10)}, {"cut", syncOf(66)}, {"last", syncOf(3)}});
    for (const auto& answer : answers)
        EXPECT_TRUE(answer.result) << answer.result.message();
    EXPECT_EQ(database.scalar("SELECT last_value FROM cancels"), 2) << "the cut sync went again, alone";
    EXPECT_EQ(coinsOf(database, "first"), 10);
    EXPECT_EQ(coinsOf(database, "cut"), 666);
    EXPECT_EQ(coinsOf(database, "last"), 3);
    EXPECT_EQ(playersOffTheirLedger(database), 0);
}

} // namespace
} // namespace zorvane::server
