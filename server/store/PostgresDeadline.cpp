#include "store/PostgresDeadline.hpp"

#include <poll.h>
#include <sys/socket.h>

namespace zorvane::server {

DeadlineWatch::DeadlineWatch() : thread_([this] { watch(); }) {}

DeadlineWatch::~DeadlineWatch()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    thread_.join();
}

DeadlineWatch::Ticket DeadlineWatch::arm(int socket, Clock::time_point deadline)
{
    std::lock_guard lock(mutex_);
    const Ticket ticket = next_++;
    armed_.emplace(ticket, Armed{socket, deadline, false});
    return ticket;
}

bool DeadlineWatch::disarm(Ticket ticket)
{
    std::lock_guard lock(mutex_);
    const auto found = armed_.find(ticket);
    if (found == armed_.end())
        return false;
    const bool cut = found->second.cut;
    armed_.erase(found);
    return cut;
}

void DeadlineWatch::watch()
{
    std::unique_lock lock(mutex_);
    while (!stop_.wait_for(lock, kTick, [this] { return stopping_; })) {
        const auto now = Clock::now();
        for (auto& [ticket, armed] : armed_)
            // Under the lock, so the socket is still the call's own: the
            // caller disarms before it lets the connection go. Shut down, not
            // closed: the descriptor stays libpq's, and cannot be reused.
            if (!armed.cut && armed.deadline <= now && armed.socket >= 0) {
                ::shutdown(armed.socket, SHUT_RDWR);
                armed.cut = true;
            }
    }
}

bool idleConnectionClosed(int socket)
{
    if (socket < 0)
        return true;
    pollfd watched{socket, POLLIN, 0};
    const int ready = ::poll(&watched, 1, 0);
    return ready != 0;
}

} // namespace zorvane::server
