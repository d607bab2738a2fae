/*
 * Tells a client its own address and records join reports. Neither handler asks for a player, and
 * both take the caller's address from clientAddress, so the configured proxies are treated alike
 * in both.
 */
#include "endpoints/ReferralHostEndpoints.hpp"

#include "protocol/Endpoints.h"

#include "core/Text.hpp"

namespace endpoint = protocol::endpoint;
namespace field = protocol::field;

namespace zorvane::server {

void ReferralHostEndpoints::addTo(Router& router)
{
    router.add("GET", protocol::referralPath(endpoint::kMyIp), endpoint::kMyIp, [this](Call call) { myIp(std::move(call)); });
    router.add("POST", protocol::referralPath(endpoint::kJoined), endpoint::kJoined, [this](Call call) { joined(std::move(call)); });
}

std::string ReferralHostEndpoints::clientAddress(const Call& call) const
{
    return clientAddressOf(call, context_.settings.trustedProxies);
}

void ReferralHostEndpoints::myIp(Call call) { call.respond(ok(clientAddress(call))); }

void ReferralHostEndpoints::joined(Call call)
{
    const auto ip = requireField(call.form, field::kIp, 64);
    if (!ip)
        return call.respond(refusalOf(ip));
    JoinRecord join;
    // An empty ip is accepted and leaves reportedIp unset; anything else must parse as an address.
    if (!ip.value().empty()) {
        join.reportedIp = canonicalIpAddress(ip.value());
        if (!join.reportedIp)
            return call.respond(refusal(Failure::invalid, "ip is not an address"));
    }
    // Kept beside the reported address, so the record has what the server saw even when the client
    // reported nothing.
    join.peerIp = clientAddress(call);
    join.now = context_.clock.unixSeconds();
    context_.store.recordJoin(join, answerWith<Done>(std::move(call.respond), [](Done) { return std::string("ok"); }));
}

} // namespace zorvane::server
