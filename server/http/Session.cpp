#include "http/Session.hpp"

#include "http/HttpServer.hpp"
#include "http/HttpTypes.hpp"
#include "http/Router.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

namespace zorvane::server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace asio = boost::asio;

namespace {

std::string addressText(const asio::ip::address& address)
{
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return address.to_v6().to_v4().to_string();
    return address.to_string();
}

constexpr std::size_t kDrainLimit = 256 * 1024;

} // namespace

Session::Session(asio::ip::tcp::socket socket, const Router& router, HttpServer& server,
                 std::chrono::seconds readTimeout)
    : stream_(std::move(socket)), buffer_(kHeaderLimit + kBodyLimit + 4096), router_(router), server_(server),
      readTimeout_(readTimeout)
{
    beast::error_code error;
    const auto remote = stream_.socket().remote_endpoint(error);
    if (!error)
        peerAddress_ = addressText(remote.address());
    stream_.socket().set_option(asio::ip::tcp::no_delay(true), error);
}

Session::~Session() { server_.forget(this); }

void Session::start()
{
    server_.track(shared_from_this());
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->readRequest(); });
}

void Session::shutdown()
{
    asio::post(stream_.get_executor(), [self = shared_from_this()] {
        self->stopping_ = true;
        if (!self->busy_)
            self->stream_.cancel();
    });
}

void Session::readRequest()
{
    if (stopping_)
        return close();
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    parser_->body_limit(kBodyLimit);
    // A slow or silent client gets this long for a whole request.
    stream_.expires_after(readTimeout_);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code error, std::size_t) { self->onRead(error); });
}

void Session::onRead(beast::error_code error)
{
    if (error) {
        if (error == http::error::body_limit)
            return refuseAndClose(413, "Failed: body too large");
        if (error == http::error::header_limit)
            return refuseAndClose(431, "Failed: headers too large");
        if (error.category() == http::make_error_code(http::error::bad_target).category() &&
            error != http::error::end_of_stream && error != http::error::partial_message)
            return refuseAndClose(400, "Failed: malformed request");
        // End of stream, timeout, reset, cancelled by shutdown: nothing to answer.
        return close();
    }
    stream_.expires_never();
    busy_ = true;

    auto message = parser_->release();
    HttpRequest request;
    request.method = std::string(message.method_string());
    const auto target = message.target();
    const auto question = target.find('?');
    request.path = std::string(target.substr(0, question));
    if (question != boost::beast::string_view::npos)
        request.query = std::string(target.substr(question + 1));
    request.contentType = std::string(message[http::field::content_type]);
    const auto forwarded = message.equal_range("X-Forwarded-For");
    for (auto field = forwarded.first; field != forwarded.second; ++field) {
        if (!request.forwardedFor.empty())
            request.forwardedFor += ",";
        request.forwardedFor += std::string(field->value());
    }
    request.forwardedProto = std::string(message["X-Forwarded-Proto"]);
    request.cookie = std::string(message[http::field::cookie]);
    request.body = std::move(message.body());
    request.peerAddress = peerAddress_;
    const bool keepAlive = message.keep_alive();

    // The answer may come from the store's writer thread; the work guard keeps
    // the I/O threads running until it has been written, also while stopping.
    auto guard = asio::make_work_guard(stream_.get_executor());
    router_.dispatch(std::move(request),
                     [self = shared_from_this(), keepAlive, guard = std::move(guard)](HttpResponse response) mutable {
                         asio::post(self->stream_.get_executor(),
                                    [self, keepAlive, response = std::move(response)]() mutable {
                                        self->write(std::move(response), keepAlive);
                                    });
                         guard.reset();
                     });
}

void Session::write(HttpResponse response, bool keepAlive)
{
    keepAlive = keepAlive && !stopping_;
    response_ = {};
    response_.version(11);
    response_.result(static_cast<http::status>(response.status));
    response_.set(http::field::content_type, response.contentType);
    for (auto& [name, value] : response.headers)
        response_.set(name, value);
    response_.body() = std::move(response.body);
    response_.keep_alive(keepAlive);
    response_.prepare_payload();
    stream_.expires_after(kWriteTimeout);
    http::async_write(stream_, response_, [self = shared_from_this(), keepAlive](beast::error_code error, std::size_t) {
        self->onWrite(error, keepAlive);
    });
}

void Session::onWrite(beast::error_code error, bool keepAlive)
{
    busy_ = false;
    if (error)
        return close();
    if (!keepAlive)
        return drainThenClose();
    readRequest();
}

void Session::refuseAndClose(int status, const char* body)
{
    busy_ = true;
    HttpResponse response;
    response.status = status;
    response.body = body;
    write(std::move(response), false);
}

// Closing with unread bytes in the socket resets the connection, and the
// client may then lose the answer it was sent. Read what it still sends, up
// to a bound, before closing.
void Session::drainThenClose()
{
    beast::error_code ignored;
    stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    stream_.expires_after(std::chrono::seconds(2));
    drainSome();
}

void Session::drainSome()
{
    stream_.async_read_some(asio::buffer(drain_), [self = shared_from_this()](beast::error_code error, std::size_t n) {
        self->drained_ += n;
        if (error || self->drained_ > kDrainLimit)
            return self->close();
        self->drainSome();
    });
}

void Session::close()
{
    beast::error_code ignored;
    stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    stream_.close();
}

} // namespace zorvane::server
