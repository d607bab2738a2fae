#pragma once

namespace boost::asio {
class io_context;
}

namespace zorvane::server {

// The event loop the calling thread runs as one of the HTTP server's I/O
// threads, or null on any other thread. A store can then drive its own
// sockets on the thread that takes the request, with no hand-over.
inline thread_local boost::asio::io_context* thisThreadIoContext = nullptr;

// Sets it for the lifetime of the object, on the thread that runs the loop.
class IoThreadScope {
public:
    explicit IoThreadScope(boost::asio::io_context& context) : previous_(thisThreadIoContext)
    {
        thisThreadIoContext = &context;
    }
    ~IoThreadScope() { thisThreadIoContext = previous_; }
    IoThreadScope(const IoThreadScope&) = delete;
    IoThreadScope& operator=(const IoThreadScope&) = delete;

private:
    boost::asio::io_context* previous_;
};

} // namespace zorvane::server
