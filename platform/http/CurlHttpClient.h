#pragma once

#include "platform/http/HttpClient.h"

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

struct CurlHttpOptions {
    // A connection that is not up by then fails.
    long connectTimeoutSeconds = 30;
    // A transfer that moves less than 1 byte a second for this long fails.
    long lowSpeedTimeSeconds = 60;
    long maxRedirects = 10;
    // Largest body a download may have.
    std::size_t maxDownloadBytes = 4 * 1024 * 1024;
    // PEM file of trusted certificate authorities; empty: the system's.
    std::string caBundle;
};

// HttpClient on libcurl's multi interface. Everything runs on the thread that
// calls pump() (the main thread, once per frame): a request only starts
// moving at the next pump, and each pump hands finished requests over to
// their Pending in the order in which they finished.
//
// Every request: certificates checked; http and https only, plain http only
// to loopback, also after a redirect; connect and low-speed time-outs. A
// refused address or any time-out is an ordinary connection failure with an
// error text.
class CurlHttpClient final : public HttpClient {
public:
    explicit CurlHttpClient(CurlHttpOptions options = {});
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    engine::Pending<HttpResponse> get(const std::string& url) override;
    engine::Pending<HttpResponse> postForm(const std::string& url, const std::vector<FormField>& fields) override;
    HttpResponse getBlocking(const std::string& url, double timeoutSeconds) override;
    engine::Pending<HttpResponse> download(const std::string& url) override;
    void pump() override;

    // Requests started and not yet handed over.
    std::size_t inFlight() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
