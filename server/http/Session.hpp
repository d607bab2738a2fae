#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/span_body.hpp>
#include <boost/beast/http/string_body.hpp>
#include <array>
#include <chrono>
#include <string>
#include <memory>
#include <optional>

namespace zorvane::server {

class HttpServer;
class Router;
struct HttpResponse;

// One connection: reads a request, hands it to the router, writes the answer,
// and reads the next one (keep-alive). Every step runs on the connection's strand.
class Session : public std::enable_shared_from_this<Session> {
public:
    static constexpr std::size_t kHeaderLimit = 8 * 1024;
    static constexpr std::size_t kBodyLimit = 8 * 1024;
    static constexpr std::chrono::seconds kWriteTimeout{30};

    Session(boost::asio::ip::tcp::socket socket, const Router& router, HttpServer& server,
            std::chrono::seconds readTimeout, std::string peerAddress, bool countedByAddress);
    ~Session();

    void start();
    // From any thread: finish the request in hand, if any, then close.
    void shutdown();

private:
    void readRequest();
    void onHeader(boost::beast::error_code error);
    void onRead(boost::beast::error_code error);
    void refuseAndClose(int status, const char* body);
    void write(HttpResponse response, bool keepAlive, bool headOnly);
    void onWrite(boost::beast::error_code error, bool keepAlive);
    void drainThenClose();
    void drainSome();
    void close();

    boost::beast::tcp_stream stream_;
    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
    // The answer's body is either ownBody_ or a shared immutable one; the
    // message only points at it.
    boost::beast::http::response<boost::beast::http::span_body<const char>> response_;
    std::string ownBody_;
    std::shared_ptr<const std::string> sharedBody_;
    const Router& router_;
    HttpServer& server_;
    std::chrono::seconds readTimeout_;
    std::string peerAddress_;
    bool countedByAddress_;
    bool busy_ = false;
    bool stopping_ = false;
    std::array<char, 4096> drain_{};
    std::size_t drained_ = 0;
};

} // namespace zorvane::server
