#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testing_support {

// A tiny HTTP/1.1 server on 127.0.0.1 (a free port) in a thread of the test,
// one connection at a time, each closed after its answer. It records every
// request exactly as it arrived.
class LoopbackServer {
public:
    struct Request {
        std::string method;
        std::string target;
        std::vector<std::pair<std::string, std::string>> headers; // names in lower case
        std::string body;

        std::optional<std::string> header(const std::string& lowerName) const;
    };

    struct Reply {
        int status = 200;
        std::string body;
        std::vector<std::string> headers; // extra "Name: value" lines
        bool chunked = false;             // no Content-Length: the size shows only at the end
        bool silent = false;              // read the request, then never answer
    };

    using Handler = std::function<Reply(const Request&)>;

    explicit LoopbackServer(Handler handler);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const;
    std::vector<Request> requests() const;
    int connections() const { return connections_; }

private:
    void run();
    void serve(int client);
    bool readRequest(int client, Request& request);
    bool waitReadable(int fd) const;

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_ { false };
    std::atomic<int> connections_ { 0 };
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens (bound, then closed).
int closedLoopbackPort();

} // namespace testing_support
