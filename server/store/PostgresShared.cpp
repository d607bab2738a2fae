/*
 * Makes the lanes' blocking connection attempts on a few threads of their own, and keeps the
 * counters, flags and log lines that follow an outage. Attempts pass through one queue; a thread
 * is added only when the waiting ones cannot cover it. After a stop, what is still queued runs
 * with a true flag before the threads end. Where both locks are held, threadMutex_ is taken before
 * the queue's mutex.
 */
#include "store/PostgresShared.hpp"

#include <spdlog/spdlog.h>

namespace zorvane::server {

void PostgresShared::connectLater(std::function<void(bool stopping)> attempt)
{
    constexpr std::size_t kConnectors = 4;
    std::lock_guard threadLock(threadMutex_);
    bool another = false;
    {
        std::lock_guard lock(connector_->mutex);
        if (!connector_->stopped) {
            connector_->attempts.push_back(std::move(attempt));
            attempt = nullptr;
            // One idle thread and two queued attempts give 1 < 2, so a thread is added; with four
            // running, the attempt waits its turn.
            another = connector_->idle < connector_->attempts.size() && connectorThreads_.size() < kConnectors;
        }
    }
    if (attempt) {
        attempt(true);
        return;
    }
    connector_->wake.notify_one();
    if (!another)
        return;
    // The threads hold the queue themselves, so nothing they touch can go
    // away under them.
    connectorThreads_.emplace_back([connector = connector_] {
        for (;;) {
            std::function<void(bool)> next;
            bool stopped = false;
            {
                std::unique_lock lock(connector->mutex);
                ++connector->idle;
                connector->wake.wait(lock, [&] { return connector->stopped || !connector->attempts.empty(); });
                --connector->idle;
                // An empty queue here can only mean stopped, so queued attempts are run before a
                // thread ends.
                if (connector->attempts.empty())
                    return;
                next = std::move(connector->attempts.front());
                connector->attempts.pop_front();
                stopped = connector->stopped;
            }
            next(stopped);
        }
    });
}

void PostgresShared::stopConnecting()
{
    {
        std::lock_guard lock(connector_->mutex);
        connector_->stopped = true;
    }
    connector_->wake.notify_all();
    std::lock_guard threadLock(threadMutex_);
    for (auto& thread : connectorThreads_) {
        // When the last reference to the shared state goes inside an attempt, the destructor runs
        // on a connector thread, which cannot join itself.
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else if (thread.joinable())
            thread.join();
    }
    connectorThreads_.clear();
}

PostgresShared::~PostgresShared() { stopConnecting(); }

void Reconnection::made(PostgresShared& shared)
{
    shared.connectedNow();
    ++shared.connects;
    ++shared.connected;
    shared.reachable = true;
    if (failing_)
        spdlog::info("database connection made again");
    failing_ = false;
}

void Reconnection::failed(PostgresShared& shared, const std::string& why, std::chrono::steady_clock::time_point now)
{
    ++shared.connectFailures;
    if (!failing_)
        spdlog::error("database connection failed (retrying every {} ms): {}", kRetryPause.count(), why);
    failing_ = true;
    failedAt_ = now;
    shared.reachable = false;
}

} // namespace zorvane::server
