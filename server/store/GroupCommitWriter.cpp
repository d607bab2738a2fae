#include "store/GroupCommitWriter.hpp"

#include "store/BackgroundCheckpoint.hpp"
#include "store/SqliteDatabase.hpp"

#include <algorithm>
#include <cerrno>
#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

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
        backgroundFrames_ = static_cast<int>(kBackgroundCheckpointBytes / pageSize_);
        restartFrames_ = static_cast<int>(std::max<std::int64_t>(kFewestFrames, walLimitBytes / pageSize_));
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
    deliverer_ = std::thread([this] { deliver(); });
    thread_ = std::thread([this] { run(); });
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
    struct statvfs room {};
    if (::statvfs(path_.c_str(), &room) != 0)
        return;
    const auto freeBytes = static_cast<std::int64_t>(room.f_bavail) * static_cast<std::int64_t>(room.f_frsize);
    const auto frames = freeBytes / kRoomShare / pageSize_;
    tightFrames_ = static_cast<int>(std::clamp<std::int64_t>(frames, kFewestFrames, restartFrames_));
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

GroupCommitWriter::~GroupCommitWriter() { stop(); }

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
        for (auto& delivery : ready)
            for (std::size_t i = 0; i < delivery.jobs.size(); ++i)
                delivery.jobs[i].finish(delivery.outcomes[i]);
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
    bool transactionLost = false;
    bool spaceFailure = false;
    std::string failure;
    if (!healthy()) {
        transactionLost = true;
    } else {
        try {
            db_->query("BEGIN IMMEDIATE").run();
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

    jobs_.fetch_add(batch.size());
    {
        std::lock_guard lock(deliveryMutex_);
        deliveries_.push_back(Delivery{std::move(batch), std::move(outcomes)});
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
