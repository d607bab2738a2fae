/*
 * Answers the app's questions about the server day and renews a player's day. The time route needs
 * no player; the other three check the player first and then hand the work to the store, which
 * answers through a callback. Where a day is passed to the store, it comes from the server's
 * clock.
 */
#include "endpoints/DayEndpoints.hpp"

#include "protocol/Endpoints.h"

#include "endpoints/ProfileEndpoints.hpp"

#include <fmt/format.h>

namespace endpoint = protocol::endpoint;

namespace zorvane::server {

// The handlers capture `this`, so this object must outlive the router's use of them.
void DayEndpoints::addTo(Router& router)
{
    const std::string p = kBackendPrefix;
    router.add("GET", p + endpoint::kTime, endpoint::kTime, [this](Call call) { time(std::move(call)); });
    router.add("POST", p + endpoint::kFetchDay, endpoint::kFetchDay, [this](Call call) { fetchDay(std::move(call)); });
    router.add("POST", p + endpoint::kResetCount, endpoint::kResetCount, [this](Call call) { resetCount(std::move(call)); });
    router.add("POST", p + endpoint::kSyncDay, endpoint::kSyncDay, [this](Call call) { syncDay(std::move(call)); });
}

void DayEndpoints::time(Call call) { call.respond(ok(context_.clock.today())); }

// Answers with the day the store holds for the player, which can differ from the clock's today.
void DayEndpoints::fetchDay(Call call)
{
    const auto player = requirePlayer(call);
    if (!player)
        return call.respond(refusalOf(player));
    context_.store.fetchDay(player.value(),
                            answerWith<std::string>(std::move(call.respond), [](const std::string& day) { return day; }));
}

void DayEndpoints::resetCount(Call call)
{
    const auto player = requirePlayer(call);
    if (!player)
        return call.respond(refusalOf(player));
    context_.store.resetDay(player.value(), context_.settings.allowances, context_.clock.today(),
                            answerWith<DayCounts>(std::move(call.respond), [](const DayCounts& c) {
                                // The order is fixed: 250 coins, 5 spins, 3 scratches and 1 daily
                                // turn give "250|5|3|1".
                                return fmt::format("{}|{}|{}|{}", c.coins, c.spin, c.scratch, c.daily);
                            }));
}

// The request only names the player; no field of it can choose the day stored.
void DayEndpoints::syncDay(Call call)
{
    const auto player = requirePlayer(call);
    if (!player)
        return call.respond(refusalOf(player));
    context_.store.syncDay(player.value(), context_.clock.today(),
                           answerWith<Done>(std::move(call.respond), [](Done) { return std::string("ok"); }));
}

} // namespace zorvane::server
