#pragma once

#include <pthread.h>
#include <string>

namespace zorvane::server {

// Names the calling thread as top -H, perf and gdb show it, so an operator can
// tell the writer from the I/O threads. Linux keeps at most 15 characters.
inline void nameThisThread(const std::string& name)
{
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

} // namespace zorvane::server
