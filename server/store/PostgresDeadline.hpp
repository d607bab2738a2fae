#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace zorvane::server {

// Bounds the blocking calls made on database connections. PostgreSQL's own
// statement limit cannot help when its server is stopped or cut off, so a
// call still running at its deadline has its socket shut down from here: the
// blocked read returns at once, the call fails as a broken connection, and
// the connection is replaced. Checked a few times a second, so a deadline is
// kept to within kTick.
class DeadlineWatch {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kTick{50};

    DeadlineWatch();
    ~DeadlineWatch();
    DeadlineWatch(const DeadlineWatch&) = delete;
    DeadlineWatch& operator=(const DeadlineWatch&) = delete;

    using Ticket = std::uint64_t;
    Ticket arm(int socket, Clock::time_point deadline);
    // True when the deadline passed first and the socket was shut down.
    bool disarm(Ticket ticket);

private:
    struct Armed {
        int socket = -1;
        Clock::time_point deadline;
        bool cut = false;
    };
    void watch();

    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    Ticket next_ = 1;
    std::unordered_map<Ticket, Armed> armed_;
    std::thread thread_;
};

// One call under a deadline: armed for the guard's life.
class DeadlineGuard {
public:
    DeadlineGuard(DeadlineWatch& watch, int socket, DeadlineWatch::Clock::time_point deadline)
        : watch_(watch), ticket_(watch.arm(socket, deadline))
    {
    }
    ~DeadlineGuard() { disarm(); }
    DeadlineGuard(const DeadlineGuard&) = delete;
    DeadlineGuard& operator=(const DeadlineGuard&) = delete;

    // True when the call overran and its connection was cut.
    bool disarm()
    {
        if (ticket_ != 0) {
            cut_ = watch_.disarm(ticket_);
            ticket_ = 0;
        }
        return cut_;
    }

private:
    DeadlineWatch& watch_;
    DeadlineWatch::Ticket ticket_;
    bool cut_ = false;
};

// True when a connection with no statement running has something to read:
// nothing is ever expected then, so it is the server's goodbye (a restart, an
// administrator's termination) or the end of the stream, and the connection
// must not be handed to a request.
bool idleConnectionClosed(int socket);

} // namespace zorvane::server
