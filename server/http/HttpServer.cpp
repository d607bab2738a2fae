/*
 * Accepts TCP connections and hands them to Sessions spread in turn over several I/O contexts. One
 * accept is outstanding at a time: open() starts the first, and its completion starts the next,
 * directly or after a pause when accepting fails. The acceptor, its timer and the failure counters
 * belong to the first context; the session table, per-address counts and stopping flag are shared
 * between threads under sessionsMutex_. Call open() before run().
 */
#include "http/HttpServer.hpp"

#include "core/IoThread.hpp"
#include "core/ThreadName.hpp"
#include "http/Session.hpp"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/strand.hpp>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace zorvane::server {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Brackets keep the colons of an IPv6 host apart from the port: "[::1]:0" has "]:" at 4, giving
// host "::1" and port "0". Without brackets the last colon splits.
Result<ListenAddress> parseListenAddress(const std::string& text)
{
    auto fail = [&] {
        return Result<ListenAddress>::fail(Failure::invalid,
                                           fmt::format("listen address \"{}\" is not HOST:PORT", text));
    };
    std::string host;
    std::string port;
    if (text.starts_with('[')) {
        const auto close = text.find("]:");
        if (close == std::string::npos)
            return fail();
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        const auto colon = text.rfind(':');
        if (colon == std::string::npos)
            return fail();
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    // make_address below reads numeric addresses only and looks no names up, so the one accepted
    // name is replaced first.
    if (host == "localhost")
        host = "127.0.0.1";
    boost::system::error_code error;
    asio::ip::make_address(host, error);
    // Requiring one to five digits and nothing else keeps stoul from throwing; "70000" gets
    // through here and is refused by the range check.
    if (error || port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return fail();
    const unsigned long number = std::stoul(port);
    if (number > 65535)
        return fail();
    return Result<ListenAddress>::success(ListenAddress{host, static_cast<unsigned short>(number)});
}

namespace {

std::string addressText(const asio::ip::address& address)
{
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return address.to_v6().to_v4().to_string();
    return address.to_string();
}

constexpr std::chrono::milliseconds kFirstAcceptPause{5};
constexpr std::chrono::milliseconds kLongestAcceptPause{500};
constexpr std::chrono::seconds kFailureLogInterval{60};

// Zero threads still yields one context, which the acceptor needs. The hint 1 tells Asio that a
// single thread runs each context.
std::vector<std::unique_ptr<asio::io_context>> makeContexts(std::size_t count)
{
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    for (std::size_t i = 0; i < std::max<std::size_t>(1, count); ++i)
        contexts.push_back(std::make_unique<asio::io_context>(1));
    return contexts;
}

} // namespace

HttpServer::HttpServer(const Router& router, HttpServerOptions options)
    : router_(router), options_(std::move(options)), contexts_(makeContexts(options_.ioThreads)),
      acceptor_(*contexts_.front()), acceptPause_(*contexts_.front())
{
    // Without a guard, run() on a context that has no connection yet would return at once.
    for (auto& context : contexts_)
        keepRunning_.push_back(asio::make_work_guard(*context));
}

HttpServer::~HttpServer() = default;

Result<tcp::endpoint> HttpServer::open()
{
    boost::system::error_code error;
    const tcp::endpoint wanted(asio::ip::make_address(options_.listen.host), options_.listen.port);
    acceptor_.open(wanted.protocol(), error);
    if (!error)
        acceptor_.set_option(asio::socket_base::reuse_address(true), error);
    if (!error)
        acceptor_.bind(wanted, error);
    if (!error)
        acceptor_.listen(asio::socket_base::max_listen_connections, error);
    if (error)
        return Result<tcp::endpoint>::fail(
            Failure::internal, fmt::format("cannot listen on {}:{}: {}", options_.listen.host, options_.listen.port,
                                           error.message()));
    const auto bound = acceptor_.local_endpoint(error);
    if (error)
        return Result<tcp::endpoint>::fail(Failure::internal, error.message());
    accept();
    return Result<tcp::endpoint>::success(bound);
}

void HttpServer::accept()
{
    // The new socket is tied to the chosen context, but the completion runs on the acceptor's own.
    // With three contexts, sockets go to 0, 1, 2, 0.
    auto& context = *contexts_[nextContext_++ % contexts_.size()];
    acceptor_.async_accept(context, [this](boost::system::error_code error, tcp::socket socket) {
        onAccept(error, std::move(socket));
    });
}

void HttpServer::onAccept(boost::system::error_code error, tcp::socket socket)
{
    if (error) {
        if (error == asio::error::operation_aborted || !acceptor_.is_open())
            return;
        // A client that gave up before it was accepted: nothing is short.
        if (error == asio::error::connection_aborted)
            return accept();
        return pauseAccepting(error);
    }
    if (failedAccepts_ > 0) {
        const auto seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - failingSince_).count();
        spdlog::info("accepting connections again after {} failed attempts in {:.1f} s", failedAccepts_, seconds);
        failedAccepts_ = 0;
        nextPause_ = std::chrono::milliseconds(0);
    }
    // remote_endpoint fails when the client has already gone; the address is then empty and the
    // session goes uncounted.
    boost::system::error_code ignored;
    const auto remote = socket.remote_endpoint(ignored);
    std::string address = ignored ? std::string() : addressText(remote.address());
    const bool counted = !address.empty() && options_.maxConnectionsPerAddress > 0 &&
                         (options_.limitLoopback || !asio::ip::make_address(address, ignored).is_loopback());
    if (counted && !admit(address)) {
        socket.close(ignored);
    } else {
        std::make_shared<Session>(std::move(socket), router_, *this, options_.readTimeout, std::move(address), counted)
            ->start();
    }
    accept();
}

// Out of descriptors (or kernel memory): the waiting connection stays in the
// backlog, so an immediate retry fails the same way. Wait a little, longer
// each time; open connections are served meanwhile and closing them frees
// descriptors for the next attempt. One log line when a burst starts, one a
// minute while it lasts, one with the count when it ends.
void HttpServer::pauseAccepting(const boost::system::error_code& error)
{
    const auto now = std::chrono::steady_clock::now();
    if (failedAccepts_++ == 0) {
        failingSince_ = now;
        lastFailureLog_ = now;
        spdlog::warn("accept failed: {}; pausing new connections until it succeeds", error.message());
    } else if (now - lastFailureLog_ >= kFailureLogInterval) {
        lastFailureLog_ = now;
        spdlog::warn("accept still failing: {} ({} attempts so far)", error.message(), failedAccepts_);
    }
    // The pause runs 5, 10, 20 and so on up to 320, then stays at 500 ms; a successful accept sets
    // it back to 0.
    nextPause_ = std::min(kLongestAcceptPause, std::max(kFirstAcceptPause, nextPause_ * 2));
    acceptPause_.expires_after(nextPause_);
    acceptPause_.async_wait([this](boost::system::error_code waitError) {
        if (waitError || !acceptor_.is_open())
            return;
        accept();
    });
}

// Checks and counts under one lock, so a forget() on another thread cannot change the count in
// between. With a limit of 2, the third connection is refused.
bool HttpServer::admit(const std::string& address)
{
    std::lock_guard lock(sessionsMutex_);
    auto& open = connectionsByAddress_[address];
    if (open >= options_.maxConnectionsPerAddress) {
        refused_.fetch_add(1);
        const auto now = std::chrono::steady_clock::now();
        if (now - lastRefusalLog_ >= kFailureLogInterval) {
            lastRefusalLog_ = now;
            spdlog::warn("a client address holds {} connections already; closing the ones beyond that",
                         options_.maxConnectionsPerAddress);
        }
        return false;
    }
    ++open;
    return true;
}

void HttpServer::run()
{
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < contexts_.size(); ++i)
        threads.emplace_back([this, i] {
            nameThisThread("zs-io-" + std::to_string(i));
            IoThreadScope scope(*contexts_[i]);
            contexts_[i]->run();
        });
    {
        IoThreadScope scope(*contexts_.front());
        contexts_.front()->run();
    }
    for (auto& thread : threads)
        thread.join();
}

void HttpServer::stop()
{
    // The acceptor and timer must not be used by several threads at once, and stop() may be called
    // from another one, so the close is posted to their own context.
    asio::post(acceptor_.get_executor(), [this] {
        boost::system::error_code ignored;
        acceptor_.close(ignored);
        acceptPause_.cancel();
    });
    // Strong references are gathered under the lock and used after it is released: sessionsMutex_
    // is not recursive, so a shutdown that reached forget() while it was held would deadlock.
    std::vector<std::shared_ptr<Session>> open;
    {
        std::lock_guard lock(sessionsMutex_);
        if (stopping_)
            return;
        stopping_ = true;
        for (auto& [key, weak] : sessions_)
            if (auto session = weak.lock())
                open.push_back(std::move(session));
    }
    for (auto& session : open)
        session->shutdown();
    // Each context now runs until its last connection has closed.
    for (auto& guard : keepRunning_)
        guard.reset();
}

// Registration and the stopping_ check share one lock with stop(): a session is either in the list
// stop() gathers or sees the flag and is shut down here. The table holds weak pointers and keeps
// no session alive.
void HttpServer::track(const std::shared_ptr<Session>& session)
{
    bool late = false;
    {
        std::lock_guard lock(sessionsMutex_);
        sessions_[session.get()] = session;
        late = stopping_;
    }
    if (late)
        session->shutdown();
}

// The pointer serves only as a key. A null address means there is no count to give back. An entry
// that reaches zero is erased, so the map does not grow with every address ever seen.
void HttpServer::forget(const Session* session, const std::string* address)
{
    std::lock_guard lock(sessionsMutex_);
    sessions_.erase(session);
    if (address) {
        const auto found = connectionsByAddress_.find(*address);
        if (found != connectionsByAddress_.end() && --found->second == 0)
            connectionsByAddress_.erase(found);
    }
}

} // namespace zorvane::server
