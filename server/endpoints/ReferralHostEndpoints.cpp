#include "endpoints/ReferralHostEndpoints.hpp"

#include "core/Text.hpp"

namespace zorvane::server {

void ReferralHostEndpoints::addTo(Router& router)
{
    router.add("GET", "/Share/myIP.php", "myIP.php", [this](Call call) { myIp(std::move(call)); });
    router.add("POST", "/Share/Joined.php", "Joined.php", [this](Call call) { joined(std::move(call)); });
}

std::string ReferralHostEndpoints::clientAddress(const Call& call) const
{
    return clientAddressOf(call, context_.settings.trustedProxies);
}

void ReferralHostEndpoints::myIp(Call call) { call.respond(ok(clientAddress(call))); }

void ReferralHostEndpoints::joined(Call call)
{
    const auto ip = requireField(call.form, "ip", 64);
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
