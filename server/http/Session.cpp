/*
 * Carries one client connection through a loop of asynchronous steps: read the header, check its
 * framing, read the body, build an HttpRequest, hand it to the router, write the answer, then
 * start over or close. Pending operations hold a shared_ptr to the session, so it lives until the
 * last callback is gone. After start, the parser, the body storage and the busy_ and stopping_
 * flags are touched only on the stream's executor, which is why shutdown and the router's answer
 * are posted there. A refused request skips the router but leaves through the same write.
 */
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

// Checked after each read of at most 4096 bytes: 64 full reads make exactly 262144 and still go
// on, the 65th closes.
constexpr std::size_t kDrainLimit = 256 * 1024;

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // tolower is undefined for negative values other than EOF, so each char becomes unsigned
    // first.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A request whose length two readers could take differently is refused
// before its body is read: a body framed one way here and another way by a
// proxy in front could carry a second, hidden request. Only "chunked" alone
// is understood, never together with a Content-Length, and only in HTTP/1.1.
const char* framingProblem(const http::request<http::string_body>& header)
{
    const auto codings = header.equal_range(http::field::transfer_encoding);
    const auto count = std::distance(codings.first, codings.second);
    if (count > 0) {
        // Version 11 is HTTP/1.1. "Chunked" passes, "gzip, chunked" does not, and two
        // Transfer-Encoding fields are refused even if both say chunked.
        if (count > 1 || header.version() < 11 || header.count(http::field::content_length) > 0 ||
            !equalsIgnoringCase(std::string_view(codings.first->value().data(), codings.first->value().size()),
                                "chunked"))
            return "Failed: unsupported request framing";
    }
    const auto hosts = header.count(http::field::host);
    // HTTP/1.0 may leave Host out, so none is refused only from 1.1 on; two or more are refused in
    // either version.
    if (hosts > 1 || (hosts == 0 && header.version() >= 11))
        return "Failed: a request needs exactly one Host header";
    return nullptr;
}

// "/path?query", or "http://host/path?query" (absolute form, as sent to a
// proxy): the path alone.
std::string pathOf(std::string_view target)
{
    if (!target.starts_with('/')) {
        for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
            if (target.size() >= scheme.size() && equalsIgnoringCase(target.substr(0, scheme.size()), scheme)) {
                const auto rest = target.substr(scheme.size());
                const auto slash = rest.find_first_of("/?#");
                // With host/a?b=1 after the scheme, slash is 4 and target becomes /a?b=1. With
                // host?b=1 the first delimiter is not a slash, so the path is "/".
                target = slash == std::string_view::npos || rest[slash] != '/' ? std::string_view("/")
                                                                                : rest.substr(slash);
                break;
            }
        }
    }
    return std::string(target.substr(0, target.find('?')));
}

} // namespace

// buffer_ may grow to 8192 + 8192 + 4096 = 20480 bytes, room for the largest accepted header and
// body together.
Session::Session(asio::ip::tcp::socket socket, const Router& router, HttpServer& server,
                 std::chrono::seconds readTimeout, std::string peerAddress, bool countedByAddress)
    : stream_(std::move(socket)), buffer_(kHeaderLimit + kBodyLimit + 4096), router_(router), server_(server),
      readTimeout_(readTimeout), peerAddress_(std::move(peerAddress)), countedByAddress_(countedByAddress)
{
    beast::error_code error;
    stream_.socket().set_option(asio::ip::tcp::no_delay(true), error);
}

// Runs when the last callback lets go of the session. The server gets the address only for a
// connection counted by address, otherwise null.
Session::~Session() { server_.forget(this, countedByAddress_ ? &peerAddress_ : nullptr); }

// The session must already be owned by a shared_ptr, or shared_from_this throws; the constructor
// could not do this work.
void Session::start()
{
    server_.track(shared_from_this());
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->readRequest(); });
}

// Cancelling an idle read makes its callback close the connection through onRead. With a request
// in hand only the flag is set, and the answer still goes out.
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
    // A shutdown that comes while a keep-alive answer is being written finds busy_ set and cancels
    // nothing; it takes effect here.
    if (stopping_)
        return close();
    // A parser serves one message only. buffer_ is kept, since it may already hold the start of
    // the next request.
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    parser_->body_limit(kBodyLimit);
    // A slow or silent client gets this long for a whole request.
    stream_.expires_after(readTimeout_);
    http::async_read_header(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code error, std::size_t) {
        self->onHeader(error);
    });
}

void Session::onHeader(beast::error_code headerError)
{
    // Header errors go through onRead too, so both reads share one mapping from error to answer.
    if (headerError)
        return onRead(headerError);
    if (const char* problem = framingProblem(parser_->get()))
        return refuseAndClose(400, problem);
    // The same parser goes on with the body, under the deadline set before the header.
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
        // Beast's HTTP errors share one category. The two excepted ones mean that the client
        // stopped sending, so there is nobody to answer.
        if (error.category() == http::make_error_code(http::error::bad_target).category() &&
            error != http::error::end_of_stream && error != http::error::partial_message)
            return refuseAndClose(400, "Failed: malformed request");
        // End of stream, timeout, reset, cancelled by shutdown: nothing to answer.
        return close();
    }
    stream_.expires_never();
    // From here until onWrite, shutdown leaves the stream alone.
    busy_ = true;

    auto message = parser_->release();
    HttpRequest request;
    request.method = std::string(message.method_string());
    const std::string_view target(message.target().data(), message.target().size());
    request.path = pathOf(target);
    // Cut from the whole target, because pathOf has dropped the query from its result.
    if (const auto question = target.find('?'); question != std::string_view::npos)
        request.query = std::string(target.substr(question + 1));
    request.contentType = std::string(message[http::field::content_type]);
    const auto forwarded = message.equal_range("X-Forwarded-For");
    // Repeated fields are joined in the order they came: "a" and "b" give "a,b".
    for (auto field = forwarded.first; field != forwarded.second; ++field) {
        if (!request.forwardedFor.empty())
            request.forwardedFor += ",";
        request.forwardedFor += std::string(field->value());
    }
    request.forwardedProto = std::string(message["X-Forwarded-Proto"]);
    request.cookie = std::string(message[http::field::cookie]);
    request.body = std::move(message.body());
    request.peerAddress = peerAddress_;
    // Both flags are taken now and carried along, as message is gone by the time a later answer
    // arrives.
    const bool keepAlive = message.keep_alive();
    const bool headOnly = message.method() == http::verb::head;

    // The answer may come from the store's writer thread; the work guard keeps
    // the I/O threads running until it has been written, also while stopping.
    auto guard = asio::make_work_guard(stream_.get_executor());
    router_.dispatch(std::move(request),
                     [self = shared_from_this(), keepAlive, headOnly, guard = std::move(guard)](HttpResponse response) mutable {
                         // The caller may be on another thread, so the answer is moved to the
                         // session's executor before any member is touched.
                         asio::post(self->stream_.get_executor(),
                                    [self, keepAlive, headOnly, response = std::move(response)]() mutable {
                                        self->write(std::move(response), keepAlive, headOnly);
                                    });
                         // Released only after the post, whose own pending work then keeps the
                         // executor busy without a gap.
                         guard.reset();
                     });
}

void Session::write(HttpResponse response, bool keepAlive, bool headOnly)
{
    keepAlive = keepAlive && !stopping_;
    response_ = {};
    response_.version(11);
    response_.result(static_cast<http::status>(response.status));
    response_.set(http::field::content_type, response.contentType);
    // set replaces a field of the same name, so a Content-Type among these headers wins over the
    // one above.
    for (auto& [name, value] : response.headers)
        response_.set(name, value);
    // The bytes live in members because the write goes on after this method returns; onWrite frees
    // them.
    sharedBody_ = std::move(response.sharedBody);
    ownBody_ = sharedBody_ ? std::string() : std::move(response.body);
    const std::string& bytes = sharedBody_ ? *sharedBody_ : ownBody_;
    response_.keep_alive(keepAlive);
    if (headOnly) {
        // The length a GET would have had, and no body.
        response_.content_length(bytes.size());
    } else {
        response_.body() = {bytes.data(), bytes.size()};
        response_.prepare_payload();
    }
    stream_.expires_after(kWriteTimeout);
    http::async_write(stream_, response_, [self = shared_from_this(), keepAlive](beast::error_code error, std::size_t) {
        self->onWrite(error, keepAlive);
    });
}

void Session::onWrite(beast::error_code error, bool keepAlive)
{
    // Must be cleared before the next read, or a shutdown would leave that read waiting for its
    // deadline.
    busy_ = false;
    response_ = {};
    sharedBody_.reset();
    ownBody_ = {};
    if (error)
        return close();
    if (!keepAlive)
        return drainThenClose();
    readRequest();
}

void Session::refuseAndClose(int status, const char* body)
{
    // onRead has not set this for a refused request, and without it a shutdown would cancel the
    // refusal in mid-write.
    busy_ = true;
    HttpResponse response;
    response.status = status;
    response.body = body;
    // No keep-alive: the rest of the refused request may be unread, so the start of a next one is
    // unknown.
    write(std::move(response), false, false);
}

// Closing with unread bytes in the socket resets the connection, and the
// client may then lose the answer it was sent. Read what it still sends, up
// to a bound, before closing.
void Session::drainThenClose()
{
    beast::error_code ignored;
    // Closing only the sending side shows the client the end of the answer while its own bytes can
    // still be read.
    stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    // Set once for the whole drain and not renewed per read, so a client that trickles bytes is
    // cut off after two seconds.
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
