/*
 * Handles a player's redemption of a referral code. The request is checked, then the address
 * limit, and then the store decides and its reply answers the client. The code is kept in two
 * forms: the canonical one for the store and the counts, and the text as sent for the answer.
 */
#include "endpoints/ReferralEndpoints.hpp"

#include "protocol/Endpoints.h"

#include "core/ReferralCode.hpp"
#include "endpoints/FraudControls.hpp"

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
    // Both checks on the code come before the reservation, so a missing or malformed code uses
    // none of the address's allowance.
    const auto sent = call.form.get(field::kCode);
    if (!sent)
        return call.respond(refusal(Failure::invalid, "missing Code"));
    const auto code = canonicalReferralCode(*sent);
    if (!code)
        return call.respond(refusal(Failure::invalid, "not a referral code"));

    Reservation reserved;
    if (auto refused = context_.controls.admitRedemption(call, *code, reserved))
        return call.respond(std::move(*refused));

    // Two separate limits go to the store: one per code, where 0 means none, and one per address,
    // which is empty when admitRedemption counted the call here.
    Redemption redemption;
    redemption.canonicalCode = *code;
    redemption.reward = context_.settings.referralReward;
    redemption.now = context_.clock.unixSeconds();
    redemption.today = context_.clock.today();
    redemption.perCodeDailyLimit = context_.controls.perCodeDailyLimit();
    redemption.acceptedCodes = context_.controls.redemptionWindow(call);
    // Echoes the text as sent, not the canonical form, because the app looks for what it sent. The
    // text is copied, as the reply may run after the call is gone.
    auto reply = answerWith<Done>(std::move(call.respond),
                                  [sentCode = std::string(*sent)](Done) { return "Accepted " + sentCode; });
    // Only an accepted code uses up the address's allowance.
    context_.store.redeemReferral(player.value(), redemption,
                                  [reply = std::move(reply), reserved, &controls = context_.controls,
                                   key = player.value(), owner = *code,
                                   address = redemption.acceptedCodes.address](Result<Done> result) {
                                      // The two kinds of refusal are counted differently: limited
                                      // means the code reached its daily number and is filed under
                                      // the code, while rateLimited means the address did and is
                                      // filed under both address and code. Other failures, such as
                                      // an unknown player, only return the reserved use.
                                      if (!result) {
                                          reserved.giveBack();
                                          if (result.failure() == Failure::limited)
                                              controls.refusedByStore(Control::codeRedemptions, key, owner);
                                          if (result.failure() == Failure::rateLimited)
                                              controls.refusedByStoreRate(Control::redemptionRate, address, key, owner);
                                      }
                                      // Must follow the checks, since result is moved into the
                                      // reply.
                                      reply(std::move(result));
                                  });
}

} // namespace zorvane::server
