#pragma once

#include "core/Result.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace zorvane::server {

class Router;
class Session;

struct ListenAddress {
    std::string host;
    unsigned short port = 0;
};

// "127.0.0.1:8080", "[::1]:0", "localhost:8080"; numeric hosts only (and localhost).
Result<ListenAddress> parseListenAddress(const std::string& text);

struct HttpServerOptions {
    ListenAddress listen;
    std::size_t ioThreads = 1;
    std::chrono::seconds readTimeout{15};
    // Open connections one client address may hold (0: no limit); a
    // connection beyond it is closed at once.
    std::size_t maxConnectionsPerAddress = 0;
    bool limitLoopback = false;
};

// HTTP/1.1 with keep-alive on several I/O threads. Each connection is a
// Session that owns its buffer, parser and timer.
class HttpServer {
public:
    HttpServer(const Router& router, HttpServerOptions options);
    ~HttpServer();

    // Binds and listens; the address actually bound (port 0 picks one).
    Result<boost::asio::ip::tcp::endpoint> open();
    // Serves on the I/O threads until stop(); the calling thread is one of them.
    void run();
    // Stops accepting, ends idle connections, lets the requests already read
    // be answered; run() returns when the last connection has closed.
    void stop();

    // The context that runs the acceptor (and may run signal handlers).
    boost::asio::io_context& context() { return *contexts_.front(); }

    // Connection bookkeeping, used by sessions. `address` is the one the
    // session was counted under, if any.
    void track(const std::shared_ptr<Session>& session);
    void forget(const Session* session, const std::string* address);

    std::uint64_t refusedConnections() const { return refused_.load(); }

private:
    void accept();
    void onAccept(boost::system::error_code error, boost::asio::ip::tcp::socket socket);
    void pauseAccepting(const boost::system::error_code& error);
    bool admit(const std::string& address);

    using WorkGuard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;

    const Router& router_;
    HttpServerOptions options_;
    // One context per I/O thread: a connection lives on one thread, so its
    // steps need no locking and no thread hand-over.
    std::vector<std::unique_ptr<boost::asio::io_context>> contexts_;
    std::vector<WorkGuard> keepRunning_;
    std::size_t nextContext_ = 0;
    boost::asio::ip::tcp::acceptor acceptor_;
    // Accepting fails while the process is out of descriptors; the listener
    // then pauses, longer each time, instead of retrying at once for ever.
    boost::asio::steady_timer acceptPause_;
    std::chrono::milliseconds nextPause_{0};
    std::uint64_t failedAccepts_ = 0;
    std::chrono::steady_clock::time_point failingSince_;
    std::chrono::steady_clock::time_point lastFailureLog_;
    std::mutex sessionsMutex_;
    std::unordered_map<const Session*, std::weak_ptr<Session>> sessions_;
    std::unordered_map<std::string, std::size_t> connectionsByAddress_;
    std::atomic<std::uint64_t> refused_{0};
    std::chrono::steady_clock::time_point lastRefusalLog_;
    bool stopping_ = false;
};

} // namespace zorvane::server
