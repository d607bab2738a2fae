#include "tests/platform/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace testing_support {
namespace {

int listenOnLoopback(int& port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket");
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname below reads back which one it chose.
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 128) != 0) {
        ::close(fd);
        throw std::runtime_error("bind/listen on 127.0.0.1");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// Loops because send may take only part of the data: of 100 bytes it might accept 60, and the next
// turn offers the other 40. MSG_NOSIGNAL turns a write to a closed peer into an error return
// instead of a SIGPIPE that would end the test process.
bool sendAll(int fd, const std::string& data)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false; // the client gave up (a refused download, say)
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::string reasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

std::string lower(std::string text)
{
    // The unsigned char parameter matters: tolower is undefined for negative values other than
    // EOF, which a plain char can hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

// Compares exactly, so the name must be given in lower case, as readRequest stores it. The first
// of several equal headers wins; nullopt means absent, while a header without a value gives an
// empty string.
std::optional<std::string> LoopbackServer::Request::header(const std::string& lowerName) const
{
    for (const auto& [name, value] : headers) {
        if (name == lowerName)
            return value;
    }
    return std::nullopt;
}

LoopbackServer::LoopbackServer(Handler handler) : handler_(std::move(handler))
{
    listener_ = listenOnLoopback(port_);
    // Started last, because run uses the listener at once.
    thread_ = std::thread([this] { run(); });
}

LoopbackServer::~LoopbackServer()
{
    // An idle thread sees the flag within about one 10 ms poll. The listener is closed only after
    // the join, so run never polls a closed descriptor.
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

std::string LoopbackServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<LoopbackServer::Request> LoopbackServer::requests() const
{
    // The copy is made under the lock, so a test can look through it while the server adds more
    // requests.
    std::lock_guard lock(mutex_);
    return requests_;
}

// A timeout or a failed poll just goes round to check stop_ again. End of stream counts as
// readable too, so the recv that follows may return 0.
bool LoopbackServer::waitReadable(int fd) const
{
    while (!stop_) {
        pollfd entry { fd, POLLIN, 0 };
        const int ready = ::poll(&entry, 1, 10);
        if (ready > 0)
            return true;
    }
    return false;
}

void LoopbackServer::run()
{
    while (waitReadable(listener_)) {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Counted before anything is read, so a client that never sends a full request shows up
        // here but not in requests().
        ++connections_;
        serve(client);
        ::close(client);
    }
}

// Collects bytes until the head and the announced body are complete. Returns false when the client
// closes or fails early or the server is stopping; the request may then be half filled, and serve
// drops it.
bool LoopbackServer::readRequest(int client, Request& request)
{
    std::string data;
    std::size_t headEnd = std::string::npos;
    std::size_t bodyLength = 0;
    char buffer[8192];
    for (;;) {
        // The head is parsed once, on the first pass that finds the blank line; later passes only
        // wait for the rest of the body.
        if (headEnd == std::string::npos) {
            headEnd = data.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                std::size_t lineEnd = data.find("\r\n");
                const std::string requestLine = data.substr(0, lineEnd);
                const auto firstSpace = requestLine.find(' ');
                const auto secondSpace = requestLine.find(' ', firstSpace + 1);
                request.method = requestLine.substr(0, firstSpace);
                // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2
                // characters from 4 on, "/a".
                request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
                std::size_t at = lineEnd + 2;
                while (at < headEnd) {
                    // The last header line ends exactly at headEnd, so this search finds its break
                    // and the loop then stops with at = headEnd + 2.
                    const std::size_t end = data.find("\r\n", at);
                    const std::string line = data.substr(at, end - at);
                    const auto colon = line.find(':');
                    std::string value = line.substr(colon + 1);
                    value.erase(0, value.find_first_not_of(' '));
                    request.headers.emplace_back(lower(line.substr(0, colon)), value);
                    at = end + 2;
                }
                if (auto length = request.header("content-length"))
                    bodyLength = std::stoul(*length);
            }
        }
        // The 4 is the length of the blank-line mark: with headEnd 50 and a 10-byte body, 64 bytes
        // are needed. Without a Content-Length the body counts as empty.
        if (headEnd != std::string::npos && data.size() >= headEnd + 4 + bodyLength) {
            request.body = data.substr(headEnd + 4, bodyLength);
            return true;
        }
        if (!waitReadable(client))
            return false;
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        data.append(buffer, static_cast<std::size_t>(n));
    }
}

void LoopbackServer::serve(int client)
{
    Request request;
    if (!readRequest(client, request))
        return;
    {
        // Recorded before the handler runs, so a test that has its answer finds the request in
        // requests(). The lock covers only the push; held any longer, it would deadlock a handler
        // that calls requests().
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    const Reply reply = handler_(request);
    if (reply.silent) {
        // Hold the connection open until the client gives up or the test ends.
        char buffer[256];
        // Throws away whatever arrives, and no other client is served meanwhile.
        while (waitReadable(client) && ::recv(client, buffer, sizeof buffer, 0) > 0) { }
        return;
    }
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonOf(reply.status) + "\r\n";
    for (const auto& line : reply.headers)
        head += line + "\r\n";
    head += "Connection: close\r\n";
    if (reply.chunked)
        head += "Transfer-Encoding: chunked\r\n\r\n";
    else
        head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n";
    if (!sendAll(client, head))
        return;
    if (!reply.chunked) {
        sendAll(client, reply.body);
        return;
    }
    constexpr std::size_t kChunk = 64 * 1024;
    // A body of 150000 bytes goes out as pieces of 65536, 65536 and 18928 bytes, announced in hex
    // as 10000, 10000 and 49f0. An empty body skips the loop.
    for (std::size_t at = 0; at < reply.body.size(); at += kChunk) {
        const std::string piece = reply.body.substr(at, kChunk);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        if (!sendAll(client, size + piece + "\r\n"))
            return;
    }
    // The chunk of size zero marks the end; without it the client would take the closed connection
    // for a cut-off transfer.
    sendAll(client, "0\r\n\r\n");
}

int closedLoopbackPort()
{
    int port = 0;
    const int fd = listenOnLoopback(port);
    ::close(fd);
    return port;
}

} // namespace testing_support
