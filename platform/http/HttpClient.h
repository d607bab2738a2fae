#pragma once

#include "engine/Task.h"

#include <string>
#include <vector>

namespace engine {
class Scene;
}

namespace platform {

struct HttpResponse {
    // No answer came back (no network, host unknown or unreachable, broken
    // connection, time-out, refused address). error says why.
    bool connectionError = false;
    std::string error;
    long status = 0;
    std::string body;
};

struct FormField {
    std::string name;
    std::string value;
};

// Percent-encodes a form body (application/x-www-form-urlencoded, UTF-8):
// everything but A-Z a-z 0-9 - . _ * is escaped, a blank becomes "+", so a
// typed "&" or "=" can never add a field.
std::string encodeForm(const std::vector<FormField>& fields);

// The app's HTTP client. A request returns at once with its Pending; pump(),
// which the scene calls once per frame on the main thread, moves the
// transfers and hands finished ones over, so every answer is handled on the
// main thread between frames. No request ever blocks the frame but
// getBlocking's.
class HttpClient {
public:
    virtual ~HttpClient() = default;

    virtual engine::Pending<HttpResponse> get(const std::string& url) = 0;
    virtual engine::Pending<HttpResponse> postForm(const std::string& url, const std::vector<FormField>& fields) = 0;
    // The one blocking request: holds the caller until the answer or the
    // time-out.
    virtual HttpResponse getBlocking(const std::string& url, double timeoutSeconds) = 0;
    // Picture bytes. Unlike the backend requests, an HTTP error status is a
    // failure (connectionError with an error text), and so is a body above
    // the download limit.
    virtual engine::Pending<HttpResponse> download(const std::string& url) = 0;

    virtual void pump() = 0;
};

// Wires the client into the scene's frame: pump() runs once per frame, at the
// hand-over, and the scene provides the client as its HttpClient service.
void pumpEachFrame(engine::Scene& scene, HttpClient& client);

} // namespace platform
