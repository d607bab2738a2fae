#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zorvane::server {

struct HttpRequest {
    std::string method;  // "GET", "POST", ...
    std::string path;    // without the query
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
    std::string contentType = "text/plain; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;
};

// Called exactly once per request, on any thread.
using Responder = std::function<void(HttpResponse)>;

} // namespace zorvane::server
