/*
 * Registers two POST handlers that read and create a player's profile. Both check the player first
 * and then hand the responder to the store's reply, so the answer is sent from there. Creation
 * also passes the address limit, which either this process or the store counts, and returns a
 * reserved use when no profile was created.
 */
#include "endpoints/ProfileEndpoints.hpp"

#include "protocol/Endpoints.h"

#include "core/ReferralCode.hpp"
#include "endpoints/FraudControls.hpp"

#include <fmt/format.h>

namespace endpoint = protocol::endpoint;
namespace field = protocol::field;

namespace zorvane::server {

void ProfileEndpoints::addTo(Router& router)
{
    router.add("POST", protocol::backendPath(endpoint::kFetchProfile), endpoint::kFetchProfile,
               [this](Call call) { fetchProfile(std::move(call)); });
    router.add("POST", protocol::backendPath(endpoint::kCreateProfile), endpoint::kCreateProfile,
               [this](Call call) { createProfile(std::move(call)); });
}

// The five numbers are told apart by position alone: 120 coins with 3, 2, 1 and 5 of the others
// gives "120|3|2|1|5". Changing the order changes their meaning for the client.
void ProfileEndpoints::fetchProfile(Call call)
{
    const auto player = requirePlayer(call);
    if (!player)
        return call.respond(refusalOf(player));
    context_.store.fetchProfile(player.value(), answerWith<Profile>(std::move(call.respond), [](const Profile& p) {
                                    return fmt::format("{}|{}|{}|{}|{}", p.coins, p.spin, p.scratch, p.daily, p.math);
                                }));
}

void ProfileEndpoints::createProfile(Call call)
{
    const auto player = requirePlayer(call);
    if (!player)
        return call.respond(refusalOf(player));
    // Stays empty when this process does not count the call.
    Reservation reserved;
    if (auto refused = context_.controls.admitProfile(call, reserved))
        return call.respond(std::move(*refused));
    NewPlayer created;
    created.key = player.value();
    // Dereferenced without a check because requirePlayer has already refused a call that lacks the
    // field.
    created.referralCode = referralCodeFor(*call.form.get(field::kEmail));
    created.startingBalance = context_.settings.startingBalance;
    created.allowances = context_.settings.allowances;
    created.today = context_.clock.today();
    created.now = context_.clock.unixSeconds();
    // Carries no limit when admitProfile did the counting, so a creation is not counted twice.
    created.creations = context_.controls.profileWindow(call);
    // "Day" from the device is not used: the server's own day decides.
    auto reply = answerWith<CreateOutcome>(std::move(call.respond), [](CreateOutcome outcome) {
        return std::string(outcome == CreateOutcome::created ? "Created" : "Exists");
    });
    // Only a profile really created uses up the address's allowance.
    context_.store.createProfile(created, [reply = std::move(reply), reserved, &controls = context_.controls,
                                           address = created.creations.address,
                                           key = created.key](Result<CreateOutcome> result) {
        // "Exists" is a success for the client but still returns the use, as a failure does.
        if (!result || result.value() != CreateOutcome::created)
            reserved.giveBack();
        if (!result && result.failure() == Failure::rateLimited)
            controls.refusedByStoreRate(Control::profileRate, address, key, {});
        // Comes last because it moves result away, and the checks above still read it.
        reply(std::move(result));
    });
}

} // namespace zorvane::server
