#include "store/GroupCommitWriter.hpp"
#include "store/Schema.hpp"
#include "store/SqliteDatabase.hpp"
#include "support/TestSupport.hpp"

#include <condition_variable>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <string>

namespace zorvane::server {
namespace {

using testing::TempDir;

std::int64_t scalar(SqliteDatabase& db, const char* sql)
{
    auto q = db.query(sql);
    return q.step() ? q.integer(0) : -1;
}

std::unique_ptr<SqliteDatabase> openServerConnection(const std::string& path)
{
    auto db = std::make_unique<SqliteDatabase>(path, SqliteDatabase::Mode::readWrite);
    configureConnection(*db);
    return db;
}

// Writes to the log are gathered in memory until the commit's sync. Another
// connection must still see every commit, whatever its size (one row, a run
// larger than one gathering, a transaction that spills pages before its
// commit), also after the log has been checkpointed and started over, and
// also from a connection that commits without a sync.
TEST(ServerWriteAheadLog, EveryCommitIsSeenByAnotherConnection)
{
    TempDir dir;
    const auto path = dir.file("log.db");
    auto writer = openServerConnection(path);
    writer->exec("CREATE TABLE t (id INTEGER PRIMARY KEY, payload BLOB NOT NULL)");
    writer->exec("PRAGMA cache_size = 16");  // pages: a big transaction spills to the log before it commits
    auto reader = std::make_unique<SqliteDatabase>(path, SqliteDatabase::Mode::readOnly);

    struct Case {
        const char* what;
        int rows;
        int bytesEach;
        const char* synchronous;
        bool startOverAfter;  // checkpoint, so that the next commit writes the log from its start
    };
    const Case cases[] = {
        {"one small row", 1, 10, "FULL", false},
        {"a run larger than one gathering", 400, 2000, "FULL", false},
        {"many small rows", 2000, 40, "FULL", true},
        {"the first commit of a new log, without a sync", 300, 1500, "NORMAL", false},
        {"a later commit without a sync", 3, 100, "NORMAL", false},
        {"with a sync again", 5, 100, "FULL", true},
        {"after starting over", 5, 100, "FULL", false},
    };
    std::int64_t rows = 0;
    std::int64_t bytes = 0;
    for (const auto& c : cases) {
        writer->exec((std::string("PRAGMA synchronous = ") + c.synchronous).c_str());
        {
            Transaction transaction(*writer);
            for (int i = 0; i < c.rows; ++i)
                writer->query("INSERT INTO t(payload) VALUES (zeroblob(?1))").bind(1, std::int64_t{c.bytesEach}).run();
            transaction.commit();
        }
        rows += c.rows;
        bytes += std::int64_t{c.rows} * c.bytesEach;
        EXPECT_EQ(scalar(*reader, "SELECT count(*) FROM t"), rows) << c.what;
        EXPECT_EQ(scalar(*reader, "SELECT sum(length(payload)) FROM t"), bytes) << c.what;
        if (c.startOverAfter)
            writer->exec("PRAGMA wal_checkpoint(PASSIVE)");
    }
    reader.reset();
    writer.reset();
    SqliteDatabase reopened(path, SqliteDatabase::Mode::readOnly);
    EXPECT_EQ(scalar(reopened, "SELECT count(*) FROM t"), rows);
    auto check = reopened.query("PRAGMA integrity_check");
    ASSERT_TRUE(check.step());
    EXPECT_EQ(check.text(0), "ok");
}

// Under a steady stream of commits the writer never waits for a quiet
// moment: the log must still be checkpointed and started over, not grow
// with every commit (a log that only grows also makes every sync dearer).
TEST(ServerWriteAheadLog, StartsOverUnderSustainedWrites)
{
    constexpr int kRows = 64;
    constexpr int kGroups = 100;               // about 35 MB of log in all
    constexpr std::int64_t kBytesEach = 4000;  // a few pages a row, rewritten by every group
    TempDir dir;
    const auto path = dir.file("log.db");
    {
        auto db = openServerConnection(path);
        db->exec("CREATE TABLE t (id INTEGER PRIMARY KEY, payload BLOB NOT NULL)");
        for (int row = 1; row <= kRows; ++row)
            db->query("INSERT INTO t(id, payload) VALUES (?1, zeroblob(?2))").bind(1, std::int64_t{row}).bind(2, kBytesEach).run();
        GroupCommitWriter writer(std::move(db), 1024, 100000, std::int64_t{12} * 1024 * 1024);

        std::uintmax_t largestLog = 0;
        for (int group = 0; group < kGroups; ++group) {
            std::mutex m;
            std::condition_variable cv;
            int left = kRows;
            int failed = 0;
            for (int row = 1; row <= kRows; ++row) {
                ASSERT_TRUE(writer.submit(
                    [row](SqliteDatabase& d) {
                        d.query("UPDATE t SET payload = randomblob(?2) WHERE id = ?1")
                            .bind(1, std::int64_t{row})
                            .bind(2, kBytesEach)
                            .run();
                        return true;
                    },
                    [&](GroupCommitWriter::Outcome outcome) {
                        std::lock_guard lock(m);
                        failed += outcome == GroupCommitWriter::Outcome::committed ? 0 : 1;
                        if (--left == 0)
                            cv.notify_one();
                    }));
            }
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return left == 0; });
            ASSERT_EQ(failed, 0);
            std::error_code ignored;
            largestLog = std::max(largestLog, std::filesystem::file_size(path + "-wal", ignored));
        }
        writer.stop();
        // The log starts over at 12 MB, give or take the groups committed
        // while the last background pass ran.
        EXPECT_GT(largestLog, std::uintmax_t{8} * 1024 * 1024);
        EXPECT_LT(largestLog, std::uintmax_t{20} * 1024 * 1024);
    }
    SqliteDatabase reopened(path, SqliteDatabase::Mode::readOnly);
    EXPECT_EQ(scalar(reopened, "SELECT count(*) FROM t WHERE length(payload) = 4000"), kRows);
}

} // namespace
} // namespace zorvane::server
