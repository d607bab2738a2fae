#pragma once

#include "core/Sha256.hpp"
#include "http/Form.hpp"
#include "http/HttpTypes.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zorvane::server {

class Metrics;
class RequestLog;
class StaticFiles;

// What a handler gets: the parsed form, the hash of the sent "Email" (when
// one was sent) and the one-shot responder.
struct Call {
    Form form;
    std::optional<Digest> identity;
    std::string peerAddress;
    std::string forwardedFor;
    Responder respond;
};

using Handler = std::function<void(Call)>;
// For a part of the site that reads the request itself (cookies, query).
using RequestHandler = std::function<void(HttpRequest, Responder)>;

class Router {
public:
    Router(Metrics& metrics, RequestLog& log);

    void add(const std::string& method, const std::string& path, std::string label, Handler handler);
    void serveStatic(const std::string& prefix, std::shared_ptr<const StaticFiles> files);
    // Every path under `prefix` (and the prefix without its trailing slash)
    // goes to `handler`; `loggable` says which of them may be logged as they are.
    void mount(const std::string& prefix, std::string label, RequestHandler handler,
               std::function<bool(const std::string&)> loggable);

    // Answers through `respond` exactly once, possibly later and on another thread.
    void dispatch(HttpRequest request, Responder respond) const;

private:
    struct Route {
        std::string method;
        Handler handler;
        std::size_t metricsSlot;
    };

    Responder measured(std::size_t slot, const HttpRequest& request, std::string loggedPath, std::string deviceTag,
                       Responder respond) const;

    Metrics& metrics_;
    RequestLog& log_;
    std::unordered_map<std::string, Route> routes_;
    struct Mount {
        std::string prefix;
        RequestHandler handler;
        std::function<bool(const std::string&)> loggable;
        std::size_t metricsSlot;
    };
    const Mount* mountOf(const std::string& path) const;

    std::vector<Mount> mounts_;
    std::string staticPrefix_;
    std::shared_ptr<const StaticFiles> staticFiles_;
    std::size_t staticSlot_;
    std::size_t otherSlot_;
};

HttpResponse textResponse(int status, std::string body);

} // namespace zorvane::server
