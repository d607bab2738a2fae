#include "store/GroupCommitWriter.hpp"
#include "store/Schema.hpp"
#include "store/SqliteDatabase.hpp"
#include "support/TestSupport.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace zorvane::server {
namespace {

using testing::TempDir;

std::int64_t scalar(SqliteDatabase& db, const char* sql)
{
    auto q = db.query(sql);
    return q.step() ? q.integer(0) : -1;
}

std::string integrity(SqliteDatabase& db)
{
    try {
        auto check = db.query("PRAGMA integrity_check");
        return check.step() ? check.text(0) : "no answer";
    } catch (const SqliteError& error) {
        return error.what();
    }
}

// Rounds of the stress below; ZORVANE_SHARED_LOG_ROUNDS runs more of them
// (bench/server/shared_log.sh runs it under load for a long while).
int rounds(int usual)
{
    const char* wanted = std::getenv("ZORVANE_SHARED_LOG_ROUNDS");
    return wanted && std::atoi(wanted) > 0 ? std::atoi(wanted) : usual;
}

struct Committed {
    std::int64_t byTheWriter = 0;
    std::int64_t byTheOther = 0;
    std::string whileOpen;  // the integrity check while the writer's connection is still open
};

// The server's writer commits small groups while another connection of the
// same process (a test's, an operator's command run in-process) commits
// large transactions into the same log: its frames often run past the end of
// the log's file, where the writer also grows the file ahead of its own
// frames. One round on a new database, so the log's file starts small.
Committed oneRound(const std::string& path)
{
    {
        auto db = std::make_unique<SqliteDatabase>(path, SqliteDatabase::Mode::readWrite);
        configureConnection(*db);
        db->exec("CREATE TABLE t (id INTEGER PRIMARY KEY, side INTEGER NOT NULL, payload BLOB NOT NULL)");
        db->exec("INSERT INTO t(side, payload) VALUES (0, zeroblob(10))");
    }
    auto db = std::make_unique<SqliteDatabase>(path, SqliteDatabase::Mode::readWrite);
    configureConnection(*db);
    GroupCommitWriter writer(std::move(db), 64, 100000, std::int64_t{8} * 1024 * 1024);
    Committed committed{1, 0, {}};
    std::atomic<bool> otherDone{false};

    std::thread other([&] {
        // Default settings, as a second connection of a test or a tool has.
        SqliteDatabase conn(path, SqliteDatabase::Mode::readWrite);
        for (int i = 0; i < 120; ++i) {
            try {
                conn.query("INSERT INTO t(side, payload) VALUES (1, randomblob(40000))").run();
                ++committed.byTheOther;
            } catch (const SqliteError&) {
                break;  // counted as not committed; the checks below tell what broke
            }
        }
        otherDone = true;
    });

    std::mutex m;
    std::condition_variable cv;
    int outstanding = 0;
    std::int64_t kept = 0;
    while (!otherDone) {
        {
            std::lock_guard lock(m);
            outstanding = 8;
        }
        for (int i = 0; i < 8; ++i)
            writer.submit(
                [](SqliteDatabase& d) {
                    d.query("INSERT INTO t(side, payload) VALUES (0, randomblob(100))").run();
                    return true;
                },
                [&](GroupCommitWriter::Outcome outcome) {
                    std::lock_guard lock(m);
                    kept += outcome == GroupCommitWriter::Outcome::committed ? 1 : 0;
                    if (--outstanding == 0)
                        cv.notify_one();
                });
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return outstanding == 0; });
    }
    other.join();
    writer.stop();
    committed.byTheWriter += kept;
    SqliteDatabase reader(path, SqliteDatabase::Mode::readOnly);
    committed.whileOpen = integrity(reader);
    return committed;
}

// Every commit of either connection is there, while the server's connection
// is still open (read through the shared index of the log) and after a
// reopen (the log read again from its file, frame by frame).
TEST(ServerSharedLog, AnotherConnectionsCommitsSurviveTheWritersGroupCommits)
{
    const int count = rounds(6);
    for (int round = 0; round < count; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir dir;
        const auto path = dir.file("shared.db");
        const auto committed = oneRound(path);
        ASSERT_GT(committed.byTheOther, 0);
        ASSERT_EQ(committed.whileOpen, "ok");
        {
            SqliteDatabase reader(path, SqliteDatabase::Mode::readOnly);
            ASSERT_EQ(integrity(reader), "ok");
            ASSERT_EQ(scalar(reader, "SELECT count(*) FROM t WHERE side = 1"), committed.byTheOther);
            ASSERT_EQ(scalar(reader, "SELECT count(*) FROM t WHERE side = 0"), committed.byTheWriter);
        }
    }
}

// A transaction that spills pages to the log and is then rolled back leaves
// those frames behind, past the log's committed end; the next writer, on
// another connection, writes its own frames at the same places. What the
// first connection still had gathered of them must never reach the file
// after that, whatever it does next (here: a read).
TEST(ServerSharedLog, ARolledBackSpillNeverOverwritesALaterCommit)
{
    TempDir dir;
    const auto path = dir.file("shared.db");
    SqliteDatabase first(path, SqliteDatabase::Mode::readWrite);
    configureConnection(first);
    first.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, payload BLOB NOT NULL)");
    first.exec("INSERT INTO t(payload) VALUES (zeroblob(10))");
    first.exec("PRAGMA cache_size = 16");  // pages: the transaction below spills to the log
    SqliteDatabase second(path, SqliteDatabase::Mode::readWrite);
    // From an empty log, so that undoing the transaction reads every page it
    // needs again from the database file, never from the log.
    first.exec("PRAGMA wal_checkpoint(TRUNCATE)");

    first.exec("BEGIN IMMEDIATE");
    for (int i = 0; i < 40; ++i)
        first.exec("INSERT INTO t(payload) VALUES (randomblob(1000))");
    first.exec("ROLLBACK");
    for (int i = 0; i < 3; ++i)
        second.exec("INSERT INTO t(payload) VALUES (randomblob(1000))");
    EXPECT_EQ(scalar(first, "SELECT count(*) FROM t"), 4);

    SqliteDatabase reader(path, SqliteDatabase::Mode::readOnly);
    EXPECT_EQ(integrity(reader), "ok");
    EXPECT_EQ(scalar(reader, "SELECT count(*) FROM t"), 4);
}

} // namespace
} // namespace zorvane::server
