/*
 * Records usage marks for a player. Both endpoints share one handler and differ only in the kind
 * bound into the route.
 */
#include "endpoints/UsageEndpoints.hpp"

#include "protocol/Endpoints.h"

namespace endpoint = protocol::endpoint;

namespace zorvane::server {

void UsageEndpoints::addTo(Router& router)
{
    const std::string p = kBackendPrefix;
    router.add("POST", p + endpoint::kSeen, endpoint::kSeen, [this](Call call) { mark(std::move(call), UsageKind::seen); });
    router.add("POST", p + endpoint::kImpression, endpoint::kImpression,
               [this](Call call) { mark(std::move(call), UsageKind::impression); });
}

void UsageEndpoints::mark(Call call, UsageKind kind)
{
    const auto player = requirePlayer(call);
    if (!player)
        return call.respond(refusalOf(player));
    // The mark goes under the server's day, not one sent by the device. Done carries no data,
    // hence the fixed answer.
    context_.store.countUsage(player.value(), kind, context_.clock.today(),
                              answerWith<Done>(std::move(call.respond), [](Done) { return std::string("ok"); }));
}

} // namespace zorvane::server
