#include "store/GroupCommitWriter.hpp"

#include "store/BackgroundCheckpoint.hpp"
#include "store/SqliteDatabase.hpp"

#include <spdlog/spdlog.h>
#include <sqlite3.h>

namespace zorvane::server {

GroupCommitWriter::GroupCommitWriter(std::unique_ptr<SqliteDatabase> db, std::size_t batchLimit,
                                     std::size_t queueLimit)
    : db_(std::move(db)), batchLimit_(batchLimit), queueLimit_(queueLimit)
{
    // Checkpoints are run by hand, mostly in the background and otherwise
    // between groups, so no answer waits for one (SQLite would otherwise run
    // them inside COMMIT).
    db_->exec("PRAGMA wal_autocheckpoint = 0");
    {
        auto pageSize = db_->query("PRAGMA page_size");
        if (pageSize.step() && pageSize.integer(0) > 0) {
            backgroundFrames_ = static_cast<int>(kBackgroundCheckpointBytes / pageSize.integer(0));
            restartFrames_ = static_cast<int>(kRestartBytes / pageSize.integer(0));
        }
        nextBackground_ = backgroundFrames_;
    }
    sqlite3_wal_hook(db_->handle(), &GroupCommitWriter::onWalCommit, this);
    // A database without a file of its own (in memory) has no log to copy.
    if (const char* file = sqlite3_db_filename(db_->handle(), "main"); file && *file)
        background_ = std::make_unique<BackgroundCheckpoint>(file);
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
    if (!background_) {
        if (walFrames_ >= backgroundFrames_)
            checkpointNow();
        return;
    }
    if (walFrames_ < nextBackground_ - backgroundFrames_)
        nextBackground_ = backgroundFrames_;  // the log has started over
    if (finishing_) {
        if (background_->idle()) {
            finishing_ = false;
            nextBackground_ = backgroundFrames_;
            checkpointNow();
        }
        return;
    }
    if (walFrames_ >= restartFrames_) {
        finishing_ = background_->startIfIdle();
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
                spdlog::error("write failed: {}", error.what());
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
        spdlog::error("commit failed: {}", error.what());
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
    if (transactionLost)
        for (auto& outcome : outcomes)
            if (outcome == Outcome::committed)
                outcome = Outcome::failed;

    jobs_.fetch_add(batch.size());
    {
        std::lock_guard lock(deliveryMutex_);
        deliveries_.push_back(Delivery{std::move(batch), std::move(outcomes)});
    }
    deliveryWake_.notify_one();
    checkpointIfLarge();
}

} // namespace zorvane::server
