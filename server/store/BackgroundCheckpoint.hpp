#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace zorvane::server {

class DatabaseFileDescriptor;
class SqliteDatabase;

// Copies the write-ahead log into the database file on a thread and a
// connection of its own, while the writer goes on committing. It cannot end
// the log by itself (the writer keeps adding to it), so the writer finishes
// each pass with a short checkpoint of its own, between two groups, of what
// came in meanwhile; the log then starts over.
class BackgroundCheckpoint {
public:
    explicit BackgroundCheckpoint(const std::string& path);
    BackgroundCheckpoint(const BackgroundCheckpoint&) = delete;
    BackgroundCheckpoint& operator=(const BackgroundCheckpoint&) = delete;
    ~BackgroundCheckpoint();

    // Starts a pass unless one is under way; false when one is.
    bool startIfIdle();
    // No pass under way.
    bool idle();
    // Frames of the log already in the database after the last pass (the log's
    // first frames, up to this count); 0 before the first pass.
    int backfilledFrames() const { return backfilled_.load(); }

private:
    void run();
    void writeBackInPieces();
    void syncDatabaseFile();

    std::unique_ptr<SqliteDatabase> db_;
    std::unique_ptr<DatabaseFileDescriptor> file_;  // the database file, for its write-back in pieces
    std::mutex mutex_;
    std::condition_variable wake_;
    bool wanted_ = false;
    bool running_ = false;
    bool stopping_ = false;
    std::atomic<int> backfilled_{0};
    std::thread thread_;
};

} // namespace zorvane::server
