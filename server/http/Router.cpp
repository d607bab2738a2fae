/*
 * Picks the handler for a request and has its answer measured. dispatch tries mounts first, then
 * exact paths, then the static prefix, and ends in 404; each branch wraps the caller's responder
 * with measured, so the answer passes through the metrics and the request log on its way out.
 * Routes, mounts and static files are registered without a lock, so that has to be finished before
 * requests are dispatched from other threads.
 */
#include "http/Router.hpp"

#include "http/Metrics.hpp"
#include "http/RequestLog.hpp"
#include "http/StaticFiles.hpp"

#include <chrono>

namespace zorvane::server {
namespace {

// Parameters, trailing spaces and case are ignored: "Application/X-WWW-Form-Urlencoded ;
// charset=utf-8" matches. The unsigned char cast is needed because tolower is undefined for
// negative values other than EOF.
bool isFormMediaType(const std::string& contentType)
{
    const auto semicolon = contentType.find(';');
    std::string media = contentType.substr(0, semicolon);
    while (!media.empty() && media.back() == ' ')
        media.pop_back();
    for (auto& c : media)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return media == "application/x-www-form-urlencoded";
}

// Only our own methods and paths are logged as they are: anything else could
// carry whatever a client put there, an identifier included.
std::string loggableMethod(const std::string& method)
{
    return method == "GET" || method == "POST" || method == "HEAD" ? method : std::string("(other)");
}

// HEAD is answered as GET is, headers only (the session leaves the body out).
bool methodMatches(const std::string& sent, const std::string& served)
{
    return sent == served || (sent == "HEAD" && served == "GET");
}

std::string allowed(const std::string& served) { return served == "GET" ? "GET, HEAD" : served; }

} // namespace

HttpResponse textResponse(int status, std::string body)
{
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

Router::Router(Metrics& metrics, RequestLog& log)
    : metrics_(metrics), log_(log), staticSlot_(metrics.addEndpoint("static")), otherSlot_(metrics.addEndpoint("other"))
{
}

void Router::add(const std::string& method, const std::string& path, std::string label, Handler handler)
{
    // The path alone is the key, so a path serves one method and adding it again replaces the
    // earlier route.
    routes_[path] = Route{method, std::move(handler), metrics_.addEndpoint(std::move(label))};
}

void Router::serveStatic(const std::string& prefix, std::shared_ptr<const StaticFiles> files)
{
    staticPrefix_ = prefix;
    staticFiles_ = std::move(files);
}

void Router::mount(const std::string& prefix, std::string label, RequestHandler handler,
                   std::function<bool(const std::string&)> loggable)
{
    mounts_.push_back(Mount{prefix, std::move(handler), std::move(loggable), metrics_.addEndpoint(std::move(label))});
}

// The first mount registered wins, so a longer prefix must be added before a shorter one that
// covers it. A prefix "/a/" also takes "/a" itself, but not "/ab".
const Router::Mount* Router::mountOf(const std::string& path) const
{
    for (const auto& m : mounts_)
        if (path.starts_with(m.prefix) || (m.prefix.ends_with('/') && path == m.prefix.substr(0, m.prefix.size() - 1)))
            return &m;
    return nullptr;
}

// Method, path and tag are stored in the returned function, because the answer may come later,
// after the request has been moved away. The clock starts at this call. The function keeps a
// pointer to the router, which must outlive each pending answer.
Responder Router::measured(std::size_t slot, const HttpRequest& request, std::string loggedPath, std::string deviceTag,
                           Responder respond) const
{
    const auto start = std::chrono::steady_clock::now();
    return [this, slot, start, method = loggableMethod(request.method), path = std::move(loggedPath),
            deviceTag = std::move(deviceTag), respond = std::move(respond)](HttpResponse response) {
        const auto micros =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
        metrics_.record(slot, response.status, micros);
        log_.write(method, path, response.status, micros, deviceTag);
        respond(std::move(response));
    };
}

void Router::dispatch(HttpRequest request, Responder respond) const
{
    if (const auto* m = mountOf(request.path)) {
        // The answer is wrapped before the request is moved into the handler, since measured still
        // reads its method.
        auto answer = measured(m->metricsSlot, request, m->loggable(request.path) ? request.path : std::string("(other)"),
                               {}, std::move(respond));
        return m->handler(std::move(request), std::move(answer));
    }
    const auto found = routes_.find(request.path);
    if (found == routes_.end()) {
        if (staticFiles_ && request.path.starts_with(staticPrefix_)) {
            // A file name is logged only when it names a file that is served.
            auto file = staticFiles_->find(request.path.substr(staticPrefix_.size()));
            auto answer = measured(staticSlot_, request, file ? request.path : std::string("(other)"), {},
                                   std::move(respond));
            // The method is judged before the file, so a POST to an unknown name gets 405, not
            // 404.
            if (!methodMatches(request.method, "GET")) {
                auto refusal = textResponse(405, "Failed: method not allowed");
                refusal.headers.emplace_back("Allow", allowed("GET"));
                return answer(std::move(refusal));
            }
            if (!file)
                return answer(textResponse(404, "Failed: not found"));
            return answer(std::move(*file));
        }
        return measured(otherSlot_, request, "(other)", {}, std::move(respond))(textResponse(404, "Failed: not found"));
    }

    const Route& route = found->second;
    if (!methodMatches(request.method, route.method)) {
        auto refusal = textResponse(405, "Failed: method not allowed");
        refusal.headers.emplace_back("Allow", allowed(route.method));
        return measured(route.metricsSlot, request, request.path, {}, std::move(respond))(std::move(refusal));
    }

    Call call;
    // Only these two fields are moved out here; method, path, content type and body are still read
    // below.
    call.peerAddress = std::move(request.peerAddress);
    call.forwardedFor = std::move(request.forwardedFor);
    if (request.method == "POST") {
        // A missing content type is let through and the body parsed as a form.
        if (!request.contentType.empty() && !isFormMediaType(request.contentType))
            return measured(route.metricsSlot, request, request.path, {}, std::move(respond))(
                textResponse(415, "Failed: expected a form body"));
        auto form = Form::parse(request.body);
        if (!form)
            return measured(route.metricsSlot, request, request.path, {}, std::move(respond))(
                textResponse(400, "Failed: " + form.message()));
        call.form = std::move(form.value());
    }
    std::string deviceTag;
    // The identity is the hash of the Email field. It stays unset when the field is absent or
    // empty, and for GET and HEAD, whose form is empty. The log gets a tag made from the hash, not
    // the field itself.
    if (const auto email = call.form.get("Email"); email && !email->empty()) {
        call.identity = sha256(*email);
        deviceTag = toHex(*call.identity, 4);
    }
    call.respond = measured(route.metricsSlot, request, request.path, std::move(deviceTag), std::move(respond));
    route.handler(std::move(call));
}

} // namespace zorvane::server
