#include "store/BackgroundCheckpoint.hpp"

#include "core/ThreadName.hpp"
#include "store/GatheringVfs.hpp"
#include "store/SqliteDatabase.hpp"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <spdlog/spdlog.h>
#include <sqlite3.h>

namespace zorvane::server {

BackgroundCheckpoint::BackgroundCheckpoint(const std::string& path)
    : db_(std::make_unique<SqliteDatabase>(path, SqliteDatabase::Mode::readWrite))
{
    // A connection learns that the database is in WAL mode on its first read;
    // until then a checkpoint through it does nothing.
    db_->exec("PRAGMA journal_mode");
    file_ = std::make_unique<DatabaseFileDescriptor>(path);
    thread_ = std::thread([this] {
        nameThisThread("zs-checkpoint");
        run();
    });
}

BackgroundCheckpoint::~BackgroundCheckpoint()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

bool BackgroundCheckpoint::startIfIdle()
{
    {
        std::lock_guard lock(mutex_);
        if (wanted_ || running_)
            return false;
        wanted_ = true;
    }
    wake_.notify_one();
    return true;
}

bool BackgroundCheckpoint::idle()
{
    std::lock_guard lock(mutex_);
    return !wanted_ && !running_;
}

// A long pass leaves a hundred MB of pages or more to write (with a million
// players, most of the players table), and one sync of all of them holds
// every sync of the log, which each answer waits for, behind it: they took
// 3-8 ms instead of 0.4 ms for the 50-130 ms it ran. Written back a few MB at
// a time, each piece waited for, the log's syncs pass between the pieces; the
// sync after it then has little left to do and still makes it all durable.
void BackgroundCheckpoint::writeBackInPieces()
{
    constexpr off_t kPiece = 4 * 1024 * 1024;
    struct stat file {};
    const int fd = file_->get();
    if (fd < 0 || ::fstat(fd, &file) != 0)
        return;
    for (off_t at = 0; at < file.st_size; at += kPiece)
        if (::sync_file_range(fd, at, kPiece,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0)
            return;  // the sync below reports what matters
}

// SQLite syncs the database file only when a checkpoint has copied the whole
// log, and a pass here never has: the writer adds to the log meanwhile. So
// every page a pass copied stayed unsynced until the writer's own short pass
// at the log's end, whose sync then had to write out megabytes of pages
// scattered over the file while the writer stood still (80-100 ms with a
// million players, against a few ms once the passes sync their own pages).
// Syncing here costs the writer nothing and changes no durability: the log
// is kept until that last sync in any case.
void BackgroundCheckpoint::syncDatabaseFile()
{
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db_->handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return;
    if (const int rc = file->pMethods->xSync(file, SQLITE_SYNC_NORMAL); rc != SQLITE_OK)
        spdlog::warn("background checkpoint: syncing the database file failed ({})", sqlite3_errstr(rc));
}

void BackgroundCheckpoint::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return wanted_ || stopping_; });
        if (stopping_)
            return;
        wanted_ = false;
        running_ = true;
        lock.unlock();
        // Passive: never waits for the writer or a reader, copies what it can.
        int backfilled = 0;
        const int rc = sqlite3_wal_checkpoint_v2(db_->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, &backfilled);
        if (rc == SQLITE_OK) {
            writeBackInPieces();
            syncDatabaseFile();
            backfilled_.store(std::max(backfilled, 0));
        }
        else if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            spdlog::warn("background checkpoint failed: {}", sqlite3_errmsg(db_->handle()));
        lock.lock();
        running_ = false;
    }
}

} // namespace zorvane::server
