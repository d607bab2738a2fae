#include "endpoints/ProfileEndpoints.hpp"

#include "protocol/Endpoints.h"

#include "core/ReferralCode.hpp"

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
    NewPlayer created;
    created.key = player.value();
    created.referralCode = referralCodeFor(*call.form.get(field::kEmail));
    created.startingBalance = context_.settings.startingBalance;
    created.allowances = context_.settings.allowances;
    created.today = context_.clock.today();
    created.now = context_.clock.unixSeconds();
    // "Day" from the device is not used: the server's own day decides.
    context_.store.createProfile(created, answerWith<CreateOutcome>(std::move(call.respond), [](CreateOutcome outcome) {
                                     return std::string(outcome == CreateOutcome::created ? "Created" : "Exists");
                                 }));
}

} // namespace zorvane::server
