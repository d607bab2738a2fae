#include "endpoints/ProfileEndpoints.hpp"

#include "core/ReferralCode.hpp"

#include <fmt/format.h>

namespace zorvane::server {

TurnAllowances dailyAllowancesOf(const Settings& settings)
{
    const auto& a = settings.allowances;
    return TurnAllowances{a.spin, a.luckySpin, a.scratch, a.daily, a.math, a.watch};
}

void ProfileEndpoints::addTo(Router& router)
{
    router.add("POST", std::string(kBackendPrefix) + "FetchProfile.php", "FetchProfile.php",
               [this](Call call) { fetchProfile(std::move(call)); });
    router.add("POST", std::string(kBackendPrefix) + "CreateProfile.php", "CreateProfile.php",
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
    created.referralCode = referralCodeFor(*call.form.get("Email"));
    created.startingBalance = context_.settings.startingBalance;
    created.allowances = dailyAllowancesOf(context_.settings);
    created.today = context_.clock.today();
    created.now = context_.clock.unixSeconds();
    // "Day" from the device is not used: the server's own day decides.
    context_.store.createProfile(created, answerWith<CreateOutcome>(std::move(call.respond), [](CreateOutcome outcome) {
                                     return std::string(outcome == CreateOutcome::created ? "Created" : "Exists");
                                 }));
}

} // namespace zorvane::server
