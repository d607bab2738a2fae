#include "endpoints/ReferralEndpoints.hpp"

#include "protocol/Endpoints.h"

#include "core/ReferralCode.hpp"

namespace endpoint = protocol::endpoint;
namespace field = protocol::field;

namespace zorvane::server {

void ReferralEndpoints::addTo(Router& router)
{
    router.add("POST", protocol::backendPath(endpoint::kShareAndWin), endpoint::kShareAndWin,
               [this](Call call) { shareAndWin(std::move(call)); });
}

void ReferralEndpoints::shareAndWin(Call call)
{
    const auto player = requirePlayer(call);
    if (!player)
        return call.respond(refusalOf(player));
    const auto sent = call.form.get(field::kCode);
    if (!sent)
        return call.respond(refusal(Failure::invalid, "missing Code"));
    const auto code = canonicalReferralCode(*sent);
    if (!code)
        return call.respond(refusal(Failure::invalid, "not a referral code"));

    Redemption redemption{*code, context_.settings.referralReward, context_.clock.unixSeconds()};
    context_.store.redeemReferral(player.value(), redemption,
                                  answerWith<Done>(std::move(call.respond),
                                                   [sentCode = std::string(*sent)](Done) { return "Accepted " + sentCode; }));
}

} // namespace zorvane::server
