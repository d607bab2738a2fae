/*
 * Serves the turn counters. A table pairs the fetch and store endpoints of five activities, and
 * addTo makes two routes of each row, which share turnsLeft and takeTurn and differ by the
 * activity bound into the handler. Math has a single endpoint and chooses between the same two
 * store calls by a form field.
 */
#include "endpoints/TurnEndpoints.hpp"

#include "protocol/Endpoints.h"

namespace endpoint = protocol::endpoint;
namespace field = protocol::field;

namespace zorvane::server {
namespace {

// Both names are spelled out because neither can be derived from the other: the store endpoint of
// the watch counter is kWatchWinDecrease, for instance.
struct TurnFiles {
    const char* fetch;
    const char* store;
    Activity activity;
};

constexpr TurnFiles kTurnFiles[] = {
    {endpoint::kSpin, endpoint::kSpinStore, Activity::spin},
    {endpoint::kLuckyFetch, endpoint::kLuckySpin, Activity::luckySpin},
    {endpoint::kScratch, endpoint::kScratchStore, Activity::scratch},
    {endpoint::kDaily, endpoint::kDailyStore, Activity::daily},
    {endpoint::kWatchAndWin, endpoint::kWatchWinDecrease, Activity::watch},
};

std::string decimal(std::int64_t turns) { return std::to_string(turns); }

} // namespace

void TurnEndpoints::addTo(Router& router)
{
    const std::string p = kBackendPrefix;
    // Five rows give ten routes; another activity with its own pair of endpoints needs just
    // another row.
    for (const auto& files : kTurnFiles) {
        // Captured by value below, since the handlers run after the loop has ended.
        const Activity activity = files.activity;
        router.add("POST", p + files.fetch, files.fetch,
                   [this, activity](Call call) { turnsLeft(std::move(call), activity); });
        router.add("POST", p + files.store, files.store,
                   [this, activity](Call call) { takeTurn(std::move(call), activity); });
    }
    router.add("POST", p + endpoint::kMath, endpoint::kMath, [this](Call call) { math(std::move(call)); });
}

void TurnEndpoints::turnsLeft(Call call, Activity activity)
{
    const auto player = requirePlayer(call);
    if (!player)
        return call.respond(refusalOf(player));
    context_.store.turnsLeft(player.value(), activity, answerWith<std::int64_t>(std::move(call.respond), decimal));
}

void TurnEndpoints::takeTurn(Call call, Activity activity)
{
    const auto player = requirePlayer(call);
    if (!player)
        return call.respond(refusalOf(player));
    context_.store.takeTurn(player.value(), activity, answerWith<std::int64_t>(std::move(call.respond), decimal));
}

void TurnEndpoints::math(Call call)
{
    const auto player = requirePlayer(call);
    if (!player)
        return call.respond(refusalOf(player));
    const auto turn = requireField(call.form, field::kTurn, 16);
    if (!turn)
        return call.respond(refusalOf(turn));
    // The field is compared as text, so "01" is refused although it reads as the number 1.
    if (turn.value() == "0")
        return context_.store.turnsLeft(player.value(), Activity::math,
                                        answerWith<std::int64_t>(std::move(call.respond), decimal));
    if (turn.value() == "1")
        return context_.store.takeTurn(player.value(), Activity::math,
                                       answerWith<std::int64_t>(std::move(call.respond), decimal));
    call.respond(refusal(Failure::invalid, "Turn must be 0 or 1"));
}

} // namespace zorvane::server
