#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

struct sqlite3;

namespace zorvane::server {

class BackgroundCheckpoint;
class SqliteDatabase;

// The only thread that writes. It takes every job waiting in its queue, runs
// them in one transaction (each inside its own savepoint, so a refused or
// failing job is undone alone) and commits once. The commit's sync of the log
// is made by a second thread, which hands out the outcomes only after it: one
// fsync covers every group committed since the last one, and the writer runs
// the next group meanwhile instead of waiting for the disk. Nothing is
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

    // The log is started over once it holds this much (see checkpointIfLarge),
    // or sooner on a disk with little room. Each start-over stops the writer
    // for one short pass (about 10 ms with a million players), so it should be
    // rare: with a million players a sync writes a page of its own, about
    // 1 KiB of log, and 256 MB last five seconds at full load. A large log
    // also lets a pass copy each page once for many syncs (below).
    static constexpr std::int64_t kDefaultWalLimitBytes = 256 * 1024 * 1024;

    GroupCommitWriter(std::unique_ptr<SqliteDatabase> db, std::size_t batchLimit, std::size_t queueLimit,
                      std::int64_t walLimitBytes = kDefaultWalLimitBytes);
    GroupCommitWriter(const GroupCommitWriter&) = delete;
    GroupCommitWriter& operator=(const GroupCommitWriter&) = delete;
    ~GroupCommitWriter();

    // False when the queue is full or the writer is stopping; the job then never runs.
    bool submit(Work work, Finish finish);

    // Runs and commits everything already submitted, then ends the thread.
    void stop();

    // Called on the writer's thread just before it grows the log's file ahead
    // of its frames, the moment no other writer of the log may add to it.
    // Set before the first submit; a test tries another writer there.
    void beforeLogGrows(std::function<void()> hook) { beforeLogGrows_ = std::move(hook); }

    std::uint64_t commitCount() const { return commits_.load(); }
    std::uint64_t jobCount() const { return jobs_.load(); }
    std::uint64_t syncCount() const { return syncs_.load(); }

    // False once the database file was removed or replaced under the server:
    // a commit then lands in a file nobody will open again, so nothing more
    // is acknowledged. Callable from any thread.
    bool healthy() const { return !lost_.load(std::memory_order_acquire); }
    std::string problem() const;
    // True from a group that failed as a whole (a full disk, an I/O error)
    // until one commits again.
    bool writesFailing() const { return failing_.load(std::memory_order_acquire); }

private:
    struct Job {
        Work work;
        Finish finish;
    };

    // The log is copied into the database in the background each time it
    // has grown by half the WAL limit... With many players nearly every frame
    // is a page of its own somewhere in the file. A pass writes each page once,
    // however many frames it has, in the file's order: one long pass writes
    // fewer pages, in long runs, where many short ones scatter them over the
    // disk, and the sync that ends a pass (which the log's own syncs wait
    // behind) comes rarely.
    //
    // ... and it is started over once it reaches the WAL limit
    // below journal_size_limit, so it is never cut and grown again): the
    // writer stops for one short checkpoint of what the last background pass
    // left, and the next group writes the log from its start, into space the
    // file already has. On a disk with little room the log is started over
    // (and cut to nothing) much sooner, so the room goes to data.
    static constexpr std::int64_t kRoomShare = 8;  // the log may take 1/8 of the free space
    static constexpr int kFewestFrames = 16;

    struct FileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        bool known = false;
    };
    // The writer's own pass at the end copies at most about this much: with
    // a million players each frame is a page of its own somewhere in the
    // file, and the pass ends with a sync of all it wrote.
    static constexpr int kFinalPassBytes = 256 * 1024;
    static constexpr int kMostFinishingPasses = 4;

    struct Delivery {
        std::vector<Job> jobs;
        std::vector<Outcome> outcomes;
        int syncLog = -1;  // the log's descriptor, synced before a committed outcome is told
    };

    void run();
    void deliver();
    void runBatch(std::vector<Job>& batch);
    void checkpointIfLarge();
    void checkpointNow();
    void startLogOverNow();
    void measureRoom();
    // What the database's disk has free for us; nothing when it cannot be asked.
    std::optional<std::int64_t> freeBytes() const;
    // False when the database file or its log is no longer the one opened.
    bool stillOurFiles();
    void markLost(std::string problem);
    // The log's own descriptor for the deliverer's syncs, opened after the
    // first commit (the log exists from then on); -1 if it cannot be opened.
    int logForSync();
    void extendLogAhead();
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
    std::int64_t pageSize_ = 4096;
    int tightFrames_ = 3000;  // restartFrames_, or fewer when the disk has little room
    std::chrono::steady_clock::time_point roomMeasured_{};
    int framesAtMeasure_ = 0;
    std::chrono::steady_clock::time_point checkpointWarned_{};
    std::function<void()> beforeLogGrows_;
    std::uint64_t failedInARow_ = 0;

    std::string path_;
    FileIdentity database_;
    FileIdentity log_;
    int logFd_ = -1;
    std::int64_t logFilled_ = 0;  // the log file's size as last grown or seen
    static constexpr std::int64_t kLogHeaderBytes = 32;
    static constexpr std::int64_t kFrameHeaderBytes = 24;
    static constexpr std::int64_t kLogAheadBytes = 1024 * 1024;
    std::atomic<bool> lost_{false};
    std::atomic<bool> failing_{false};
    mutable std::mutex problemMutex_;
    std::string problem_;

    // Outcomes are handed to their requests by a second thread, so the writer
    // starts on the next group while the answers of the last one go out.
    std::mutex deliveryMutex_;
    std::condition_variable deliveryWake_;
    std::vector<Delivery> deliveries_;
    bool writerDone_ = false;

    std::atomic<std::uint64_t> commits_{0};
    std::atomic<std::uint64_t> jobs_{0};
    std::atomic<std::uint64_t> syncs_{0};
    std::thread thread_;
    std::thread deliverer_;
};

} // namespace zorvane::server
