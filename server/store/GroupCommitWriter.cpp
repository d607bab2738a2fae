#include "store/GroupCommitWriter.hpp"

#include "core/ThreadName.hpp"
#include "store/BackgroundCheckpoint.hpp"
#include "store/GatheringVfs.hpp"
#include "store/SqliteDatabase.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace zorvane::server {
namespace {

bool outOfSpace(int code) { return (code & 0xff) == SQLITE_FULL; }

} // namespace

GroupCommitWriter::GroupCommitWriter(std::unique_ptr<SqliteDatabase> db, std::size_t batchLimit,
                                     std::size_t queueLimit, std::int64_t walLimitBytes)
    : db_(std::move(db)), batchLimit_(batchLimit), queueLimit_(queueLimit)
{
    // Checkpoints are run by hand, mostly in the background and otherwise
    // between groups, so no answer waits for one (SQLite would otherwise run
    // them inside COMMIT).
    db_->exec("PRAGMA wal_autocheckpoint = 0");
    {
        auto pageSize = db_->query("PRAGMA page_size");
        if (pageSize.step() && pageSize.integer(0) > 0)
            pageSize_ = pageSize.integer(0);
        restartFrames_ = static_cast<int>(std::max<std::int64_t>(kFewestFrames, walLimitBytes / pageSize_));
        backgroundFrames_ = std::max(kFewestFrames, restartFrames_ / 2);
        // A small limit: every background pass is also a restart.
        backgroundFrames_ = std::min(backgroundFrames_, restartFrames_);
        tightFrames_ = restartFrames_;
        finalPassFrames_ = static_cast<int>(kFinalPassBytes / pageSize_);
        // A log that starts over at its limit keeps its file: SQLite cuts it
        // only beyond this, so the space is not given back and taken again.
        db_->exec(fmt::format("PRAGMA journal_size_limit = {}", walLimitBytes + walLimitBytes / 2).c_str());
        nextBackground_ = backgroundFrames_;
    }
    sqlite3_wal_hook(db_->handle(), &GroupCommitWriter::onWalCommit, this);
    // A database without a file of its own (in memory) has no log to copy.
    if (const char* file = sqlite3_db_filename(db_->handle(), "main"); file && *file) {
        path_ = file;
        stillOurFiles();  // learns the files' identities
        background_ = std::make_unique<BackgroundCheckpoint>(file);
        measureRoom();
    }
    deliverer_ = std::thread([this] {
        nameThisThread("zs-deliver");
        deliver();
    });
    thread_ = std::thread([this] {
        nameThisThread("zs-writer");
        run();
    });
}

int GroupCommitWriter::onWalCommit(void* self, sqlite3*, const char*, int frames)
{
    static_cast<GroupCommitWriter*>(self)->walFrames_ = frames;
    return SQLITE_OK;
}

// In the writer's own thread, between groups. The log grows while a group
// commits; every few MB a background pass copies it into the database; once
// it is large, a last background pass runs and then the writer copies the
// little that came in meanwhile, so the log can start over.
void GroupCommitWriter::checkpointIfLarge()
{
    measureRoom();
    if (tightFrames_ < restartFrames_ && walFrames_ >= tightFrames_)
        return startLogOverNow();
    if (!background_) {
        if (walFrames_ >= backgroundFrames_)
            checkpointNow();
        return;
    }
    if (walFrames_ < nextBackground_ - backgroundFrames_)
        nextBackground_ = backgroundFrames_;  // the log has started over
    if (finishing_) {
        if (!background_->idle())
            return;
        // The writer's own pass copies what came in while the last background
        // pass ran, and the writer stands still meanwhile. So passes run
        // again, each on the last one's remainder (shorter, so less comes in
        // during it), until that remainder is small.
        const int remainder = walFrames_ - background_->backfilledFrames();
        if (remainder > finalPassFrames_ && ++finishingPasses_ < kMostFinishingPasses && background_->startIfIdle())
            return;
        finishing_ = false;
        finishingPasses_ = 0;
        nextBackground_ = backgroundFrames_;
        checkpointNow();
        return;
    }
    if (walFrames_ >= restartFrames_) {
        finishing_ = background_->startIfIdle();
        finishingPasses_ = 0;
        return;
    }
    if (walFrames_ >= nextBackground_ && background_->startIfIdle())
        nextBackground_ = walFrames_ + backgroundFrames_;
}

// Copies what is left of the log; the next write transaction can then start
// the log over instead of letting it grow.
void GroupCommitWriter::checkpointNow()
{
    walFrames_ = 0;
    const int rc = sqlite3_wal_checkpoint_v2(db_->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
        spdlog::warn("checkpoint failed: {}", sqlite3_errmsg(db_->handle()));
}

// Copies the whole log and cuts the file to nothing, giving its room back to
// the disk. It waits for readers (briefly) and fails while a background pass
// runs; the next group then tries again.
void GroupCommitWriter::startLogOverNow()
{
    const int rc = sqlite3_wal_checkpoint_v2(db_->handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        walFrames_ = 0;
        nextBackground_ = backgroundFrames_;
    } else if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) {
        // Tried after every group while the disk is short of room: say so once a minute at most.
        const auto now = std::chrono::steady_clock::now();
        if (now - checkpointWarned_ >= std::chrono::minutes(1)) {
            checkpointWarned_ = now;
            spdlog::warn("checkpoint failed: {}", sqlite3_errmsg(db_->handle()));
        }
    }
}

std::optional<std::int64_t> GroupCommitWriter::freeBytes() const
{
    struct statvfs room {};
    if (::statvfs(path_.c_str(), &room) != 0)
        return std::nullopt;
    return static_cast<std::int64_t>(room.f_bavail) * static_cast<std::int64_t>(room.f_frsize);
}

// How much log the disk can spare: a share of its free room, measured (one
// statvfs call) a few times a second, and each time the log has grown by a
// quarter of what it may hold, so a fast-filling disk is seen in time. The
// rest of the room must stay free: copying the log into the database needs it.
void GroupCommitWriter::measureRoom()
{
    if (path_.empty())
        return;
    const auto now = std::chrono::steady_clock::now();
    const bool grown = walFrames_ < framesAtMeasure_ || walFrames_ - framesAtMeasure_ >= std::max(1, tightFrames_ / 4);
    if (!grown && now - roomMeasured_ < std::chrono::milliseconds(250))
        return;
    roomMeasured_ = now;
    framesAtMeasure_ = walFrames_;
    const auto room = freeBytes();
    if (!room)
        return;
    const auto frames = *room / kRoomShare / pageSize_;
    tightFrames_ = static_cast<int>(std::clamp<std::int64_t>(frames, kFewestFrames, restartFrames_));
}

// A log that grows changes its file's size with every commit, and the sync of
// a size change costs the disk a journal commit on top of the frames. So the
// writer grows the file ahead of the frames with zeros (never taken for
// frames: their checksums fail) a piece at a time, up to a little past where
// the log starts over; from the second round on the file has that size
// already. Not on a disk short of room: there the log must stay as small as
// it can.
//
// Only inside a write transaction: the writer is not the only one that writes
// the log (an operator's command, a second connection of this process), and
// another writer's frames past the file's end, landing between the size read
// here and the zeros written after it, would be overwritten by those zeros:
// committed pages turned to zeros. Holding the log's write lock, nobody else
// can add to the log meanwhile.
void GroupCommitWriter::extendLogAhead()
{
    if (logFd_ < 0 || tightFrames_ < restartFrames_)
        return;
    const std::int64_t frameBytes = pageSize_ + kFrameHeaderBytes;
    const std::int64_t end = kLogHeaderBytes + std::int64_t{walFrames_} * frameBytes;
    if (logFilled_ - end > kLogAheadBytes / 2)
        return;
    struct stat file {};
    if (::fstat(logFd_, &file) != 0)
        return;
    logFilled_ = file.st_size;
    const std::int64_t most = std::int64_t{restartFrames_} * frameBytes / 4 * 5;
    if (logFilled_ - end > kLogAheadBytes / 2 || logFilled_ >= most)
        return;
    const std::int64_t upTo = std::min(most, std::max(logFilled_, end) + kLogAheadBytes);
    // Only while the room left afterwards still lets the log reach its limit twice over.
    const auto room = freeBytes();
    if (!room || *room - (upTo - logFilled_) < 2 * kRoomShare * std::int64_t{restartFrames_} * pageSize_)
        return;
    if (beforeLogGrows_)
        beforeLogGrows_();
    static const std::vector<char> zeros(static_cast<std::size_t>(kLogAheadBytes));
    for (std::int64_t at = logFilled_; at < upTo;) {
        const auto size = static_cast<std::size_t>(std::min<std::int64_t>(upTo - at, kLogAheadBytes));
        const ssize_t written = ::pwrite(logFd_, zeros.data(), size, at);
        if (written <= 0) {
            // Out of room after all: give back what this pass took.
            if (::ftruncate(logFd_, logFilled_) != 0)
                spdlog::warn("could not give back the room taken ahead for the log: {}", std::strerror(errno));
            return;
        }
        at += written;
    }
    // Written back now, so that a commit's sync does not wait for these zeros.
    ::sync_file_range(logFd_, logFilled_, upTo - logFilled_, SYNC_FILE_RANGE_WRITE);
    logFilled_ = upTo;
}

bool GroupCommitWriter::stillOurFiles()
{
    auto same = [](const std::string& path, FileIdentity& known, bool mustExist) {
        struct stat now {};
        if (::stat(path.c_str(), &now) != 0)
            return !known.known && !mustExist && errno == ENOENT;
        if (!known.known) {
            known = FileIdentity{now.st_dev, now.st_ino, true};
            return true;
        }
        return now.st_dev == known.device && now.st_ino == known.inode;
    };
    // The log may not exist yet on a database that was never written to.
    return same(path_, database_, true) && same(path_ + "-wal", log_, false);
}

void GroupCommitWriter::markLost(std::string problem)
{
    {
        std::lock_guard lock(problemMutex_);
        problem_ = std::move(problem);
    }
    lost_.store(true, std::memory_order_release);
    spdlog::error("{} ({}); nothing more is acknowledged until the server is restarted on a database that is in place",
                  this->problem(), path_);
}

std::string GroupCommitWriter::problem() const
{
    std::lock_guard lock(problemMutex_);
    return problem_;
}

int GroupCommitWriter::logForSync()
{
    if (logFd_ >= 0)
        return logFd_;
    const std::string log = path_ + "-wal";
    const int fd = ::open(log.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // A log the commit has just created is reached through its folder's
    // entry, which must be on the disk too before any of it counts.
    const std::string folder = std::filesystem::path(log).parent_path().string();
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool folderSynced = dir >= 0 && ::fsync(dir) == 0;
    const int error = errno;
    if (dir >= 0)
        ::close(dir);
    if (!folderSynced) {
        ::close(fd);
        errno = error;
        return -1;
    }
    logFd_ = fd;
    return logFd_;
}

GroupCommitWriter::~GroupCommitWriter()
{
    stop();
    if (logFd_ >= 0)
        ::close(logFd_);
}

bool GroupCommitWriter::submit(Work work, Finish finish)
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || queue_.size() >= queueLimit_)
            return false;
        queue_.push_back(Job{std::move(work), std::move(finish)});
    }
    wake_.notify_one();
    return true;
}

void GroupCommitWriter::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
    {
        std::lock_guard lock(deliveryMutex_);
        writerDone_ = true;
    }
    deliveryWake_.notify_one();
    if (deliverer_.joinable())
        deliverer_.join();
}

void GroupCommitWriter::deliver()
{
    std::vector<Delivery> ready;
    for (;;) {
        {
            std::unique_lock lock(deliveryMutex_);
            deliveryWake_.wait(lock, [this] { return !deliveries_.empty() || writerDone_; });
            if (deliveries_.empty())
                return;
            ready.swap(deliveries_);
        }
        // One sync for every group that came in meanwhile; it starts after
        // their commits wrote the log, so it covers all of them.
        const auto synced = std::find_if(ready.begin(), ready.end(), [](const Delivery& d) { return d.syncLog >= 0; });
        if (synced != ready.end() && healthy()) {
            if (::fdatasync(synced->syncLog) != 0)
                markLost(fmt::format("syncing the log failed: {}", std::strerror(errno)));
            syncs_.fetch_add(1);
        }
        // After a failed sync nothing committed meanwhile may count: later
        // groups were built on what may never reach the disk.
        const bool lost = !healthy();
        for (auto& delivery : ready)
            for (std::size_t i = 0; i < delivery.jobs.size(); ++i) {
                auto outcome = delivery.outcomes[i];
                if (lost && outcome == Outcome::committed)
                    outcome = Outcome::failed;
                delivery.jobs[i].finish(outcome);
            }
        ready.clear();
    }
}

void GroupCommitWriter::run()
{
    std::vector<Job> batch;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (queue_.empty() && !stopping_) {
                wake_.wait(lock, [this] { return !queue_.empty() || stopping_; });
            }
            if (queue_.empty() && stopping_)
                return;
            if (queue_.size() <= batchLimit_) {
                batch.swap(queue_);
            } else {
                auto split = queue_.begin() + static_cast<std::ptrdiff_t>(batchLimit_);
                batch.assign(std::make_move_iterator(queue_.begin()), std::make_move_iterator(split));
                queue_.erase(queue_.begin(), split);
            }
        }
        runBatch(batch);
        batch = {};
    }
}

void GroupCommitWriter::runBatch(std::vector<Job>& batch)
{
    std::vector<Outcome> outcomes(batch.size(), Outcome::failed);
    int syncLog = -1;
    bool transactionLost = false;
    bool spaceFailure = false;
    std::string failure;
    if (!healthy()) {
        transactionLost = true;
    } else {
        try {
            db_->query("BEGIN IMMEDIATE").run();
            extendLogAhead();  // the log's write lock is held from here on
            for (std::size_t i = 0; i < batch.size(); ++i) {
                db_->query("SAVEPOINT job").run();
                try {
                    const bool keep = batch[i].work(*db_);
                    if (keep) {
                        db_->query("RELEASE job").run();
                        outcomes[i] = Outcome::committed;
                    } else {
                        db_->query("ROLLBACK TO job").run();
                        db_->query("RELEASE job").run();
                        outcomes[i] = Outcome::undone;
                    }
                } catch (const std::exception& error) {
                    failure = fmt::format("write failed: {}", error.what());
                    if (const auto* sqlite = dynamic_cast<const SqliteError*>(&error))
                        spaceFailure = spaceFailure || outOfSpace(sqlite->code());
                    outcomes[i] = Outcome::failed;
                    if (sqlite3_get_autocommit(db_->handle())) {
                        // SQLite dropped the whole transaction (disk full, I/O error):
                        // the jobs before this one are lost with it.
                        transactionLost = true;
                        break;
                    }
                    db_->query("ROLLBACK TO job").run();
                    db_->query("RELEASE job").run();
                }
            }
            if (!transactionLost) {
                // The commit writes the log; the deliverer syncs it before
                // anything of the group is told (see deliver).
                const DeferredLogSync deferred;
                db_->query("COMMIT").run();
                commits_.fetch_add(1);
            }
        } catch (const std::exception& error) {
            failure = fmt::format("commit failed: {}", error.what());
            if (const auto* sqlite = dynamic_cast<const SqliteError*>(&error))
                spaceFailure = spaceFailure || outOfSpace(sqlite->code());
            transactionLost = true;
            if (!sqlite3_get_autocommit(db_->handle())) {
                try {
                    db_->exec("ROLLBACK");
                } catch (const std::exception& rollbackError) {
                    // Every job of the batch is already reported as failed; a
                    // connection that cannot even roll back fails the next BEGIN
                    // the same way, so logging it is all that is left to do.
                    spdlog::error("rollback after a failed commit failed: {}", rollbackError.what());
                }
            }
        }
        // A database removed or replaced under the server takes commits
        // without complaint (SQLite keeps writing the open, unlinked file),
        // so its files are checked before anything of the group is told.
        if (!transactionLost && !path_.empty() && !stillOurFiles()) {
            transactionLost = true;
            markLost("the database file was removed or replaced while the server ran");
        }
        if (!transactionLost && !path_.empty()) {
            syncLog = logForSync();
            if (syncLog < 0) {
                transactionLost = true;
                markLost(fmt::format("the log cannot be opened to sync it: {}", std::strerror(errno)));
            }
        }
    }
    if (transactionLost)
        for (auto& outcome : outcomes)
            if (outcome == Outcome::committed)
                outcome = Outcome::failed;

    // A failing disk fails every group: one line when it starts and one when
    // it ends, not one per request.
    if (transactionLost && !failure.empty()) {
        if (failedInARow_++ == 0)
            spdlog::error("{}", failure);
    } else if (!transactionLost) {
        if (!failure.empty())
            spdlog::error("{}", failure);  // one job failed alone; the rest of its group is kept
        if (failedInARow_ > 0)
            spdlog::info("writes succeed again after {} failed groups", failedInARow_);
        failedInARow_ = 0;
    }
    failing_.store(failedInARow_ > 0, std::memory_order_release);

    jobs_.fetch_add(batch.size());
    {
        std::lock_guard lock(deliveryMutex_);
        deliveries_.push_back(Delivery{std::move(batch), std::move(outcomes), transactionLost ? -1 : syncLog});
    }
    deliveryWake_.notify_one();
    if (!healthy())
        return;
    // Out of room: give the log's room back to the disk now, so what frees
    // up later goes to data.
    if (spaceFailure)
        return startLogOverNow();
    checkpointIfLarge();
}

} // namespace zorvane::server
