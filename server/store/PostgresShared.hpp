#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zorvane::server {

// The SQLSTATE of a write refused by a read-only server (a standby): the
// connection is dropped so that the next one finds the primary.
inline constexpr const char* kReadOnlySqlState = "25006";

// What the store's workers and its lanes share, and what outlives the store
// as long as a lane still holds a connection.
struct PostgresShared {
    std::string url;
    std::size_t queueLimit = 50000;
    // Connections each I/O thread drives itself for coin syncs (0: none, every
    // sync goes through the workers). Syncs that find them all busy wait, and
    // the next one free commits them together.
    std::size_t laneConnections = 0;
    std::atomic<bool> stopping{false};
    // The longest a call may take, its wait for a connection included.
    std::chrono::milliseconds deadline{5000};
    int connectTimeoutSeconds() const
    {
        return static_cast<int>((deadline.count() + 999) / 1000);
    }

    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> failed{0};
    std::atomic<std::uint64_t> connects{0};
    std::atomic<std::uint64_t> connectFailures{0};
    std::atomic<std::int64_t> connected{0};
    std::atomic<bool> reachable{true};
    // False from a call that overran its deadline until the database answers again.
    std::atomic<bool> answering{true};
    // The last verdict on writes: false from a probe's failed write until a
    // write succeeds (the probe's or a request's).
    std::atomic<bool> writable{true};
    std::atomic<std::uint64_t> writesDone{0};
    // When a connection was last made (steady clock ticks), by anyone.
    std::atomic<std::chrono::steady_clock::rep> connectedAt{0};
    void connectedNow() { connectedAt = std::chrono::steady_clock::now().time_since_epoch().count(); }
    // A write that ran to its end (committed, or refused by the data).
    void wroteOnce()
    {
        writesDone.fetch_add(1, std::memory_order_relaxed);
        if (!writable.load(std::memory_order_relaxed))
            writable = true;
        if (!answering.load(std::memory_order_relaxed))
            answering = true;
    }
    // Syncs waiting in the lanes for a free connection, against queueLimit.
    std::atomic<std::size_t> laneWaiting{0};

    // Connecting blocks for up to the connect time-out, so the lanes never do
    // it on their event loop: a few threads do it for all of them, side by
    // side, so a server that starts under load opens its connections at once. An attempt
    // queued after the stop, or still queued at it, runs with stopping true.
    void connectLater(std::function<void(bool stopping)> attempt);
    // Ends that thread; the store calls it when it closes.
    void stopConnecting();

    ~PostgresShared();

private:
    struct Connector {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void(bool)>> attempts;
        bool stopped = false;
        std::size_t idle = 0;  // threads waiting for an attempt
    };
    std::shared_ptr<Connector> connector_ = std::make_shared<Connector>();
    std::mutex threadMutex_;
    std::vector<std::thread> connectorThreads_;
};

// The way back to the database of one connection (a pool worker's, or a
// lane's set): while the database is away it is tried again at most every
// kRetryPause, so requests meanwhile get quick errors and no storm of
// connects; the store's counters follow every attempt, and the log says once
// per outage that it failed and once that it is back.
class Reconnection {
public:
    static constexpr std::chrono::milliseconds kRetryPause{250};

    // Also at once when any connection of the store was made since this one
    // failed: the database is back, and waiting out the pause would only
    // fail the requests meanwhile.
    bool due(const PostgresShared& shared, std::chrono::steady_clock::time_point now) const
    {
        return !failing_ || now - failedAt_ >= kRetryPause || shared.connectedAt.load() > failedAt_.time_since_epoch().count();
    }
    void made(PostgresShared& shared);
    void failed(PostgresShared& shared, const std::string& why, std::chrono::steady_clock::time_point now);

private:
    bool failing_ = false;
    std::chrono::steady_clock::time_point failedAt_{};
};

} // namespace zorvane::server
