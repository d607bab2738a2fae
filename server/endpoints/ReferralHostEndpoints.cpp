#include "endpoints/ReferralHostEndpoints.hpp"

#include "protocol/Endpoints.h"

#include "core/Text.hpp"

#include <algorithm>

namespace endpoint = protocol::endpoint;
namespace field = protocol::field;

namespace zorvane::server {
namespace {

std::string trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return std::string(text);
}

} // namespace

void ReferralHostEndpoints::addTo(Router& router)
{
    router.add("GET", protocol::referralPath(endpoint::kMyIp), endpoint::kMyIp, [this](Call call) { myIp(std::move(call)); });
    router.add("POST", protocol::referralPath(endpoint::kJoined), endpoint::kJoined, [this](Call call) { joined(std::move(call)); });
}

// X-Forwarded-For counts only when the peer is a trusted proxy; then the
// right-most entry that is not itself a trusted proxy is the client.
std::string ReferralHostEndpoints::clientAddress(const Call& call) const
{
    const auto& trusted = context_.settings.trustedProxies;
    auto isTrusted = [&](const std::string& address) {
        return std::any_of(trusted.begin(), trusted.end(), [&](const std::string& proxy) {
            return canonicalIpAddress(proxy) == canonicalIpAddress(address);
        });
    };
    std::string client = call.peerAddress;
    if (call.forwardedFor.empty() || !isTrusted(client))
        return client;
    std::string_view rest = call.forwardedFor;
    while (!rest.empty()) {
        const auto comma = rest.rfind(',');
        const auto entry = trimmed(comma == std::string_view::npos ? rest : rest.substr(comma + 1));
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(0, comma);
        const auto address = canonicalIpAddress(entry);
        if (!address)
            break;  // a forged or broken entry: trust nothing further left
        client = *address;
        if (!isTrusted(client))
            break;
    }
    return client;
}

void ReferralHostEndpoints::myIp(Call call) { call.respond(ok(clientAddress(call))); }

void ReferralHostEndpoints::joined(Call call)
{
    const auto ip = requireField(call.form, field::kIp, 64);
    if (!ip)
        return call.respond(refusalOf(ip));
    JoinRecord join;
    if (!ip.value().empty()) {
        join.reportedIp = canonicalIpAddress(ip.value());
        if (!join.reportedIp)
            return call.respond(refusal(Failure::invalid, "ip is not an address"));
    }
    join.peerIp = clientAddress(call);
    join.now = context_.clock.unixSeconds();
    context_.store.recordJoin(join, answerWith<Done>(std::move(call.respond), [](Done) { return std::string("ok"); }));
}

} // namespace zorvane::server
