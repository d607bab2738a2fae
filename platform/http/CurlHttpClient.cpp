/*
 * Runs HTTP requests on libcurl: asynchronous ones on a multi handle driven by pump(), blocking
 * ones on an easy handle of their own. prepare() sets the options, then start() either queues a
 * refusal or puts the transfer into the running map; pump() delivers the queued refusals, lets
 * curl work and completes what has finished. The URL policy is applied before a request starts and
 * again for each connection, which covers redirects. No lock guards the map or the queue, so calls
 * on one client belong on one thread.
 */
#include "platform/http/CurlHttpClient.h"

#include "platform/http/UrlPolicy.h"

#include <curl/curl.h>

#include <sys/socket.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

void initialiseCurlOnce()
{
    // Several clients may be constructed, even on different threads, but the global set-up must
    // run once and before other curl calls.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Loopback never goes through a proxy: plain http to this machine must stay
// on it. The user's own exceptions are kept.
std::string noProxyList()
{
    std::string list = "localhost,127.0.0.0/8,::1";
    for (const char* name : { "no_proxy", "NO_PROXY" }) {
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0')
            return std::string(value) == "*" ? std::string("*") : std::string(value) + "," + list;
    }
    return list;
}

// An Answer leaves HTTP error statuses to the caller and has no size limit of its own; a Download
// has a limit and fails on an error status.
enum class Purpose { Answer, Download };

// One request with everything libcurl points into while it runs.
struct Transfer {
    // The handle may be null when curl cannot create one; start() and getBlocking() check for that
    // before running it.
    explicit Transfer(Purpose p) : purpose(p), easy(curl_easy_init()) { }
    ~Transfer()
    {
        // The handle goes first because it still points at the header list.
        if (easy != nullptr)
            curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }
    // curl holds raw pointers to this object and its buffers, so it must stay at one address.
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    Purpose purpose;
    CURL* easy;
    curl_slist* headers = nullptr;
    engine::Pending<HttpResponse> result;
    std::string received;
    // The largest value stands for no limit; prepare() lowers it for downloads.
    std::size_t limit = std::numeric_limits<std::size_t>::max();
    bool overLimit = false;
    // Set by openSocket(); when not empty, it decides the outcome in responseOf().
    std::string refusal;
    char errorText[CURL_ERROR_SIZE] = {};
};

std::size_t receive(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // The received size never exceeds the limit, so the subtraction cannot wrap. With a limit of
    // 4194304 and 4194000 bytes held, 304 are left: a chunk of 1000 is refused whole.
    if (bytes > transfer.limit - transfer.received.size()) {
        transfer.overLimit = true;
        return 0; // anything but `bytes` stops the transfer
    }
    transfer.received.append(data, bytes);
    return bytes;
}

// Called for every connection libcurl opens, the redirects' included, with
// the URL it is on the way to: the one place that sees both.
curl_socket_t openSocket(void* user, curlsocktype purpose, curl_sockaddr* address)
{
    auto& transfer = *static_cast<Transfer*>(user);
    char* url = nullptr;
    curl_easy_getinfo(transfer.easy, CURLINFO_EFFECTIVE_URL, &url);
    if (purpose != CURLSOCKTYPE_IPCXN) {
        transfer.refusal = "Refused a connection of an unexpected kind";
        return CURL_SOCKET_BAD;
    }
    // Without a URL the empty string is judged, which is refused as malformed. The reason is
    // stored because curl itself only learns that no socket was made.
    if (auto refusal = refusalForConnection(url != nullptr ? url : "", &address->addr)) {
        transfer.refusal = *refusal;
        return CURL_SOCKET_BAD;
    }
    // Close-on-exec, so a browser started later inherits no connection.
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

std::string sizeText(std::size_t bytes)
{
    // Only whole megabytes are shortened, so the text stays exact: 4194304 gives "4 MB", 4194305
    // gives "4194305 bytes".
    if (bytes % (1024 * 1024) == 0)
        return std::to_string(bytes / (1024 * 1024)) + " MB";
    return std::to_string(bytes) + " bytes";
}

HttpResponse connectionFailure(std::string error)
{
    return HttpResponse { true, std::move(error), 0, "" };
}

HttpResponse responseOf(Transfer& transfer, CURLcode code)
{
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    HttpResponse response;
    response.status = status;
    // The order matters: when our callbacks stop a transfer, curl reports only a general error, so
    // the specific reasons are tested before its code. The status is kept in each case, but the
    // body is handed over only on success; a partial one is dropped.
    if (!transfer.refusal.empty()) {
        response.connectionError = true;
        response.error = transfer.refusal;
    } else if (transfer.overLimit || code == CURLE_FILESIZE_EXCEEDED) {
        response.connectionError = true;
        response.error = "Download refused: larger than " + sizeText(transfer.limit);
    } else if (code != CURLE_OK) {
        response.connectionError = true;
        response.error = transfer.errorText[0] != '\0' ? std::string(transfer.errorText) : curl_easy_strerror(code);
    } else {
        response.body = std::move(transfer.received);
    }
    return response;
}

} // namespace

struct CurlHttpClient::Impl {
    // The proxy exceptions are read from the environment once per client; later changes to the
    // variables have no effect on it.
    explicit Impl(CurlHttpOptions o) : options(std::move(o)), noProxy(noProxyList())
    {
        initialiseCurlOnce();
        multi = curl_multi_init();
    }
    ~Impl()
    {
        // Easy handles must leave the multi handle before they are cleaned up, and the multi
        // handle goes last. Requests still open are dropped without completing their results.
        for (auto& [easy, transfer] : running)
            curl_multi_remove_handle(multi, easy);
        running.clear();
        curl_multi_cleanup(multi);
    }

    std::unique_ptr<Transfer> prepare(Purpose purpose, const std::string& url)
    {
        // Held by pointer because its address is given to curl below; moving the unique_ptr later
        // leaves the object in place.
        auto transfer = std::make_unique<Transfer>(purpose);
        CURL* easy = transfer->easy;
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorText);
        // Keeps curl from using signals for time-outs, which would affect the whole process.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &receive);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &openSocket);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, transfer.get());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, options.maxRedirects);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        // 2 demands that the certificate also matches the host name.
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
        if (!options.caBundle.empty())
            curl_easy_setopt(easy, CURLOPT_CAINFO, options.caBundle.c_str());
        curl_easy_setopt(easy, CURLOPT_NOPROXY, noProxy.c_str());
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
        // Ends stalled transfers without limiting the total time of a slow one that still makes
        // progress.
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, options.lowSpeedTimeSeconds);
        if (purpose == Purpose::Download) {
            // Two guards: curl's own option can stop a download by its announced length, while
            // receive() counts the bytes and so also covers a body that announces none.
            transfer->limit = options.maxDownloadBytes;
            curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxDownloadBytes));
            // An error status is a failed download, with curl's text for it.
            curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
        }
        return transfer;
    }

    engine::Pending<HttpResponse> start(const std::string& url, std::unique_ptr<Transfer> transfer)
    {
        // Copied before the transfer is moved away; the caller waits on this copy while pump()
        // completes the one in the transfer.
        engine::Pending<HttpResponse> result = transfer->result;
        if (auto refusal = refusalFor(url)) {
            // Handed over at the next pump like any other result.
            refused.push_back({ result, connectionFailure(*refusal) });
            return result;
        }
        if (transfer->easy == nullptr || curl_multi_add_handle(multi, transfer->easy) != CURLM_OK) {
            refused.push_back({ result, connectionFailure("Could not start the request") });
            return result;
        }
        CURL* easy = transfer->easy;
        // Keyed by the handle because that is how curl names a finished transfer in pump().
        running.emplace(easy, std::move(transfer));
        return result;
    }

    void pump()
    {
        // Refusals happened at the call, before anything curl finishes now.
        while (!refused.empty()) {
            // Taken off the queue before completing, so the queue is in order should the
            // completion lead to another request.
            auto [pending, response] = std::move(refused.front());
            refused.pop_front();
            pending.complete(std::move(response));
        }
        if (running.empty())
            return;
        int stillRunning = 0;
        // Does what is possible now without waiting for the network.
        curl_multi_perform(multi, &stillRunning);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            // Handle and code are copied first, because the message is no longer valid once the
            // handle is removed from the multi.
            CURL* easy = message->easy_handle;
            const CURLcode code = message->data.result;
            auto found = running.find(easy);
            if (found == running.end())
                continue;
            // Ownership moves to this scope, so the transfer outlives its map entry and is
            // destroyed only after it was removed from the multi and its result completed.
            std::unique_ptr<Transfer> transfer = std::move(found->second);
            running.erase(found);
            curl_multi_remove_handle(multi, easy);
            transfer->result.complete(responseOf(*transfer, code));
        }
    }

    CurlHttpOptions options;
    std::string noProxy;
    CURLM* multi = nullptr;
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> running;
    // Requests that never reached curl, in call order, each with its finished failure.
    std::deque<std::pair<engine::Pending<HttpResponse>, HttpResponse>> refused;
};

CurlHttpClient::CurlHttpClient(CurlHttpOptions options) : impl_(std::make_unique<Impl>(std::move(options))) { }

CurlHttpClient::~CurlHttpClient() = default;

engine::Pending<HttpResponse> CurlHttpClient::get(const std::string& url)
{
    auto transfer = impl_->prepare(Purpose::Answer, url);
    return impl_->start(url, std::move(transfer));
}

engine::Pending<HttpResponse> CurlHttpClient::postForm(const std::string& url, const std::vector<FormField>& fields)
{
    auto transfer = impl_->prepare(Purpose::Answer, url);
    const std::string body = encodeForm(fields);
    CURL* easy = transfer->easy;
    transfer->headers = curl_slist_append(transfer->headers, "Content-Type: application/x-www-form-urlencoded");
    // No "Expect: 100-continue" round trip for larger bodies: the body goes at once.
    transfer->headers = curl_slist_append(transfer->headers, "Expect:");
    // curl does not copy the list; the transfer owns it until the handle is gone.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    // The size must be set before the body: curl then copies exactly that many bytes. A copy is
    // needed because the local string ends with this function.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
    return impl_->start(url, std::move(transfer));
}

engine::Pending<HttpResponse> CurlHttpClient::download(const std::string& url)
{
    auto transfer = impl_->prepare(Purpose::Download, url);
    return impl_->start(url, std::move(transfer));
}

// Bypasses the multi handle: other requests do not advance meanwhile, and inFlight() does not
// count this one. It also bypasses start(), hence its own policy check.
HttpResponse CurlHttpClient::getBlocking(const std::string& url, double timeoutSeconds)
{
    if (auto refusal = refusalFor(url))
        return connectionFailure(*refusal);
    // Zero would mean no time-out at all: this call must stay bounded.
    const double seconds = std::isfinite(timeoutSeconds) ? std::clamp(timeoutSeconds, 0.001, 86400.0) : 0.001;
    // 2.5 seconds become 2500; zero, negative, NaN and infinite values become 1 millisecond;
    // anything above a day is cut to 86400000.
    const long timeoutMillis = std::lround(seconds * 1000.0);
    auto transfer = impl_->prepare(Purpose::Answer, url);
    if (transfer->easy == nullptr)
        return connectionFailure("Could not start the request");
    curl_easy_setopt(transfer->easy, CURLOPT_TIMEOUT_MS, timeoutMillis);
    // Connecting may not take longer than the whole call: with the default 30 seconds and a
    // time-out of 5, the limit is 5000.
    curl_easy_setopt(transfer->easy, CURLOPT_CONNECTTIMEOUT_MS,
        std::min(timeoutMillis, impl_->options.connectTimeoutSeconds * 1000L));
    const CURLcode code = curl_easy_perform(transfer->easy);
    return responseOf(*transfer, code);
}

void CurlHttpClient::pump() { impl_->pump(); }

// Refused requests count until pump() has delivered them.
std::size_t CurlHttpClient::inFlight() const { return impl_->running.size() + impl_->refused.size(); }

} // namespace platform
