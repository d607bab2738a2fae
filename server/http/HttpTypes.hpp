#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvane::server {

struct HttpRequest {
    std::string method;  // "GET", "POST", ... ("HEAD" is answered as "GET" without the body)
    std::string path;    // without the query, also when the target was sent in absolute form
    std::string query;   // after the '?', undecoded
    std::string contentType;
    std::string body;
    std::string peerAddress;
    std::string forwardedFor;  // every X-Forwarded-For value, joined by ","
    std::string forwardedProto;  // X-Forwarded-Proto, as sent
    std::string cookie;          // the Cookie header, as sent
};

struct HttpResponse {
    int status = 200;
    std::string body;
    // An immutable body many answers can point at (a picture), in place of
    // `body`: a client that does not read its answer then holds no copy.
    std::shared_ptr<const std::string> sharedBody;
    std::string contentType = "text/plain; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;

    std::string_view content() const { return sharedBody ? std::string_view(*sharedBody) : std::string_view(body); }
};

// Called exactly once per request, on any thread.
using Responder = std::function<void(HttpResponse)>;

} // namespace zorvane::server
