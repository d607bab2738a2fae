#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct sqlite3;

namespace zorvane::server {

class BackgroundCheckpoint;
class SqliteDatabase;

// The only thread that writes. It takes every job waiting in its queue, runs
// them in one transaction (each inside its own savepoint, so a refused or
// failing job is undone alone) and commits once: one fsync covers the whole
// group. A job learns its outcome only after that commit, so nothing is
// acknowledged before it is durable.
class GroupCommitWriter {
public:
    enum class Outcome {
        committed,  // the job's changes are durable
        undone,     // the job asked for its changes to be dropped; nothing of it was kept
        failed,     // the database failed; nothing of the job was kept
    };
    // Runs inside the group's transaction. Returns false to drop its own changes.
    using Work = std::function<bool(SqliteDatabase&)>;
    using Finish = std::function<void(Outcome)>;

    // The log is started over once it holds this much (see checkpointIfLarge).
    // Each start-over stops the writer for one short pass, so it should be
    // rare: with a million players a sync writes a page of its own, about
    // 1 KiB of log, and 64 MB last a couple of seconds at full load.
    static constexpr std::int64_t kDefaultRestartBytes = 64 * 1024 * 1024;

    GroupCommitWriter(std::unique_ptr<SqliteDatabase> db, std::size_t batchLimit, std::size_t queueLimit,
                      std::int64_t restartBytes = kDefaultRestartBytes);
    GroupCommitWriter(const GroupCommitWriter&) = delete;
    GroupCommitWriter& operator=(const GroupCommitWriter&) = delete;
    ~GroupCommitWriter();

    // False when the queue is full or the writer is stopping; the job then never runs.
    bool submit(Work work, Finish finish);

    // Runs and commits everything already submitted, then ends the thread.
    void stop();

    std::uint64_t commitCount() const { return commits_.load(); }
    std::uint64_t jobCount() const { return jobs_.load(); }

private:
    struct Job {
        Work work;
        Finish finish;
    };

    // The log is copied into the database in the background each time it
    // has grown by this much (about SQLite's own default of 1000 pages of
    // 4 KiB)...
    static constexpr int kBackgroundCheckpointBytes = 4 * 1024 * 1024;
    // ... and started over once it holds the restart size (below
    // journal_size_limit, so it is never cut and grown again): the writer
    // stops for one short checkpoint of what the last background pass left,
    // and the next group writes the log from its start, into space the file
    // already has.
    // The writer's own pass at the end copies at most about this much: with
    // a million players each frame is a page of its own somewhere in the
    // file, and the pass ends with a sync of all it wrote.
    static constexpr int kFinalPassBytes = 256 * 1024;
    static constexpr int kMostFinishingPasses = 4;

    struct Delivery {
        std::vector<Job> jobs;
        std::vector<Outcome> outcomes;
    };

    void run();
    void deliver();
    void runBatch(std::vector<Job>& batch);
    void checkpointIfLarge();
    void checkpointNow();
    static int onWalCommit(void* self, ::sqlite3* db, const char* name, int frames);

    std::unique_ptr<SqliteDatabase> db_;
    std::unique_ptr<BackgroundCheckpoint> background_;
    const std::size_t batchLimit_;
    const std::size_t queueLimit_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Job> queue_;
    bool stopping_ = false;
    int walFrames_ = 0;
    int backgroundFrames_ = 1000;
    int restartFrames_ = 3000;
    int nextBackground_ = 1000;
    int finalPassFrames_ = 256;
    bool finishing_ = false;  // the last background passes before a restart are under way
    int finishingPasses_ = 0;

    // Outcomes are handed to their requests by a second thread, so the writer
    // starts on the next group while the answers of the last one go out.
    std::mutex deliveryMutex_;
    std::condition_variable deliveryWake_;
    std::vector<Delivery> deliveries_;
    bool writerDone_ = false;

    std::atomic<std::uint64_t> commits_{0};
    std::atomic<std::uint64_t> jobs_{0};
    std::thread thread_;
    std::thread deliverer_;
};

} // namespace zorvane::server
