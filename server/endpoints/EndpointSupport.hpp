#pragma once

#include "core/DayClock.hpp"
#include "core/Settings.hpp"
#include "http/HttpTypes.hpp"
#include "http/Router.hpp"
#include "protocol/Endpoints.h"
#include "store/Store.hpp"

#include <mutex>
#include <string>
#include <utility>

namespace zorvane::server {

class FraudControls;
class Metrics;

inline constexpr const char* kBackendPrefix = protocol::kBackendBasePath;
inline constexpr std::size_t kMaxIdentifierLength = 128;

// The base that answered picture and page addresses are built on: the
// public_url setting, or else the address the server really listens on
// (known only once it is bound).
class PublicAddress {
public:
    void set(std::string base)
    {
        std::lock_guard lock(mutex_);
        base_ = std::move(base);
    }
    std::string get() const
    {
        std::lock_guard lock(mutex_);
        return base_;
    }

private:
    mutable std::mutex mutex_;
    std::string base_;
};

struct EndpointContext {
    Store& store;
    const Settings& settings;
    const DayClock& clock;
    const PublicAddress& publicAddress;
    const Metrics& metrics;
    FraudControls& controls;
};

HttpResponse ok(std::string body);
// "Failed: <why>" with a 4xx status. Internal errors and overload get 5xx and
// a body without "Failed": the app would read that as "unknown device".
HttpResponse refusal(Failure failure, const std::string& why);

template <class T>
HttpResponse refusalOf(const Result<T>& result)
{
    return refusal(result.failure(), result.message());
}

// The player named by "Email": sent once, not empty, at most 128 characters.
Result<PlayerKey> requirePlayer(const Call& call);

// The peer's address, or, when the peer is a trusted proxy, the client it
// forwarded for (X-Forwarded-For, read from the right).
std::string clientAddressOf(const Call& call, const std::vector<std::string>& trustedProxies);
std::string clientAddressOf(const std::string& peerAddress, const std::string& forwardedFor,
                            const std::vector<std::string>& trustedProxies);

// A field that must be present (possibly empty) and at most maxChars long.
Result<std::string_view> requireField(const Form& form, std::string_view name, std::size_t maxChars);

// Turns a store reply into an answer: format(value) on success, a refusal otherwise.
template <class T, class Format>
Reply<T> answerWith(Responder respond, Format format)
{
    return [respond = std::move(respond), format = std::move(format)](Result<T> result) {
        if (!result)
            return respond(refusalOf(result));
        respond(ok(format(result.value())));
    };
}

} // namespace zorvane::server
