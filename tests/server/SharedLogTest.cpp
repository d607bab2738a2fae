#include "store/BackgroundCheckpoint.hpp"
#include "store/GroupCommitWriter.hpp"
#include "store/Schema.hpp"
#include "store/SqliteDatabase.hpp"
#include "support/TestSupport.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace zorvane::server {
namespace {

using testing::serverBinary;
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

constexpr int kOtherRows = 120;
constexpr int kOtherBytes = 40000;  // about forty pages of the log a commit

// The other writer: a connection of this process on a thread of its own, or
// another process; it commits large rows (side 1 or 2), one a transaction,
// and returns how many committed.
using OtherWriter = std::function<std::int64_t(const std::string& path)>;

std::int64_t writeOnAThread(const std::string& path)
{
    // Default settings, as a second connection of a test or a tool has.
    SqliteDatabase conn(path, SqliteDatabase::Mode::readWrite);
    std::int64_t committed = 0;
    for (int i = 0; i < kOtherRows; ++i) {
        try {
            conn.query("INSERT INTO t(side, payload) VALUES (1, randomblob(?1))").bind(1, std::int64_t{kOtherBytes}).run();
            ++committed;
        } catch (const SqliteError&) {
            break;  // counted as not committed; the checks tell what broke
        }
    }
    return committed;
}

std::int64_t writeFromAnotherProcess(const std::string& path)
{
    const auto bin = std::filesystem::path(serverBinary()).parent_path() / "zorvane_test_log_writer";
    const auto run = testing::runProgram({bin.string(), path, std::to_string(kOtherRows), std::to_string(kOtherBytes)});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.exitCode == 0 ? kOtherRows : 0;
}

// The server's writer commits small groups while another writer commits
// large transactions into the same log: their frames often run past the end
// of the log's file, where the writer also grows the file ahead of its own
// frames. One round on a new database, so the log's file starts small.
Committed oneRound(const std::string& path, const OtherWriter& otherWriter)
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
        committed.byTheOther = otherWriter(path);
        otherDone = true;
    });

    // The writer's first commits, when its file grows from nothing, while the
    // other writer is already under way (a process takes a while to start).
    {
        SqliteDatabase watcher(path, SqliteDatabase::Mode::readOnly);
        for (int i = 0; i < 5000 && !otherDone && scalar(watcher, "SELECT count(*) FROM t WHERE side > 0") == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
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

// Every commit of either writer is there, while the server's connection is
// still open (read through the shared index of the log) and after it closed
// (the log copied into the database by the last connection).
TEST(ServerSharedLog, AnotherWritersCommitsSurviveTheWritersGroupCommits)
{
    struct Case {
        const char* other;
        OtherWriter write;
        int side;
        int rounds;
    };
    const Case cases[] = {
        {"a connection of this process", writeOnAThread, 1, rounds(6)},
        // Its turns fall less often in the writer's moment after a commit
        // (about one round in fifty with the file grown outside the write
        // lock, against nearly every round on a thread); it covers
        // what an operator's command does: locks and log shared across processes.
        {"another process", writeFromAnotherProcess, 2, rounds(2)},
    };
    for (const auto& c : cases)
        for (int round = 0; round < c.rounds; ++round) {
            SCOPED_TRACE(std::string(c.other) + ", round " + std::to_string(round));
            TempDir dir;
            const auto path = dir.file("shared.db");
            const auto committed = oneRound(path, c.write);
            ASSERT_GT(committed.byTheOther, 0);
            ASSERT_EQ(committed.whileOpen, "ok");
            SqliteDatabase reader(path, SqliteDatabase::Mode::readOnly);
            ASSERT_EQ(integrity(reader), "ok");
            ASSERT_EQ(scalar(reader, ("SELECT count(*) FROM t WHERE side = " + std::to_string(c.side)).c_str()),
                      committed.byTheOther);
            ASSERT_EQ(scalar(reader, "SELECT count(*) FROM t WHERE side = 0"), committed.byTheWriter);
        }
}

// The moment the writer grows the log's file ahead with zeros, no other
// writer may add frames to the log: frames past the file's end would be
// overwritten. Another connection tries to take the log's write lock at
// exactly that moment, each time, and commit a large row.
TEST(ServerSharedLog, NoOtherWriterGetsInWhileTheLogGrowsAhead)
{
    TempDir dir;
    const auto path = dir.file("shared.db");
    {
        SqliteDatabase db(path, SqliteDatabase::Mode::readWrite);
        configureConnection(db);
        db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, side INTEGER NOT NULL, payload BLOB NOT NULL)");
    }
    SqliteDatabase other(path, SqliteDatabase::Mode::readWrite);
    sqlite3_busy_timeout(other.handle(), 0);  // a lock held elsewhere is refused at once
    int tries = 0, gotIn = 0;
    auto db = std::make_unique<SqliteDatabase>(path, SqliteDatabase::Mode::readWrite);
    configureConnection(*db);
    GroupCommitWriter writer(std::move(db), 64, 1000, std::int64_t{8} * 1024 * 1024);
    writer.beforeLogGrows([&] {
        ++tries;
        try {
            other.exec("BEGIN IMMEDIATE");
        } catch (const SqliteError&) {
            return;  // the writer holds the log's write lock, as it must
        }
        ++gotIn;
        other.query("INSERT INTO t(side, payload) VALUES (1, randomblob(40000))").run();
        other.exec("COMMIT");
    });
    for (int i = 0; i < 200; ++i) {
        std::promise<GroupCommitWriter::Outcome> done;
        writer.submit(
            [](SqliteDatabase& d) {
                d.query("INSERT INTO t(side, payload) VALUES (0, randomblob(4000))").run();
                return true;
            },
            [&done](GroupCommitWriter::Outcome outcome) { done.set_value(outcome); });
        ASSERT_EQ(done.get_future().get(), GroupCommitWriter::Outcome::committed);
    }
    writer.stop();
    EXPECT_GT(tries, 0) << "the log never grew ahead";
    EXPECT_EQ(gotIn, 0) << "another writer added to the log while it grew ahead";
    SqliteDatabase reader(path, SqliteDatabase::Mode::readOnly);
    EXPECT_EQ(integrity(reader), "ok");
    EXPECT_EQ(scalar(reader, "SELECT count(*) FROM t WHERE side = 0"), 200);
    EXPECT_EQ(scalar(reader, "SELECT count(*) FROM t WHERE side = 1"), gotIn);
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

// Whether another process sees this process's shared lock on a database file
// (SQLite's lock bytes: a read lock on 510 bytes past the pending byte), as
// an operator's command does when it closes and asks whether it is the last
// user of the database (the last one checkpoints and deletes the log).
bool anotherProcessSeesOurSharedLock(const std::string& path)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = 0x40000000 + 2;
        probe.l_len = 510;
        const bool locked = fd >= 0 && ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
        ::_exit(locked ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The background checkpoint keeps a descriptor of the database file of its
// own; closing it must not drop the locks of the connections that stay open.
TEST(ServerSharedLog, TheServersLocksOutliveItsBackgroundCheckpoint)
{
    TempDir dir;
    const auto path = dir.file("shared.db");
    SqliteDatabase server(path, SqliteDatabase::Mode::readWrite);
    configureConnection(server);
    server.exec("CREATE TABLE t (id INTEGER PRIMARY KEY)");
    server.exec("INSERT INTO t DEFAULT VALUES");
    ASSERT_TRUE(anotherProcessSeesOurSharedLock(path));
    std::make_unique<BackgroundCheckpoint>(path).reset();
    EXPECT_TRUE(anotherProcessSeesOurSharedLock(path));
}

} // namespace
} // namespace zorvane::server
