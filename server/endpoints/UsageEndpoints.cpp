#include "endpoints/UsageEndpoints.hpp"

namespace zorvane::server {

void UsageEndpoints::addTo(Router& router)
{
    const std::string p = kBackendPrefix;
    router.add("POST", p + "seen.php", "seen.php", [this](Call call) { mark(std::move(call), UsageKind::seen); });
    router.add("POST", p + "impression.php", "impression.php",
               [this](Call call) { mark(std::move(call), UsageKind::impression); });
}

void UsageEndpoints::mark(Call call, UsageKind kind)
{
    const auto player = requirePlayer(call);
    if (!player)
        return call.respond(refusalOf(player));
    context_.store.countUsage(player.value(), kind, context_.clock.today(),
                              answerWith<Done>(std::move(call.respond), [](Done) { return std::string("ok"); }));
}

} // namespace zorvane::server
