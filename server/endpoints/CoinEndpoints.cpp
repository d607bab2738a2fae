/*
 * Answers the request that adds coins to a player's balance. syncCoin checks the player and the
 * amount, asks the fraud controls for admission, and only in their callback turns to the store,
 * which either reads the balance or adds to it. Each path ends in one response: a refusal or the
 * balance as plain digits.
 */
#include "endpoints/CoinEndpoints.hpp"

#include "protocol/Endpoints.h"

#include "core/Text.hpp"
#include "endpoints/FraudControls.hpp"

#include <fmt/format.h>

namespace endpoint = protocol::endpoint;
namespace field = protocol::field;

namespace zorvane::server {

void CoinEndpoints::addTo(Router& router)
{
    router.add("POST", protocol::backendPath(endpoint::kSyncCoin), endpoint::kSyncCoin,
               [this](Call call) { syncCoin(std::move(call)); });
}

void CoinEndpoints::syncCoin(Call call)
{
    const auto player = requirePlayer(call);
    if (!player)
        return call.respond(refusalOf(player));
    const auto coins = requireField(call.form, field::kCoins, 32);
    if (!coins)
        return call.respond(refusalOf(coins));
    // parseUnsigned takes no minus sign, so a sync can never lower a balance.
    const auto amount = parseUnsigned(coins.value());
    const std::int64_t largest = context_.settings.maxCoinSync;
    if (!amount || *amount > largest)
        return call.respond(
            refusal(Failure::invalid, fmt::format("CoinA must be a whole number from 0 to {}", largest)));

    const auto key = player.value();
    const auto rate = context_.controls.syncWindow(call);
    // The responder moves into the callback, so call.respond must not be used after this. The
    // callback also holds this, so the endpoint object must outlive requests in progress.
    context_.controls.admitSync(call, key, [this, key, rate, amount = *amount,
                                            respond = std::move(call.respond)](std::optional<HttpResponse> refused) {
        if (refused)
            return respond(std::move(*refused));
        auto answer = answerWith<std::int64_t>(respond, [](std::int64_t balance) { return std::to_string(balance); });
        // Tells the controls about refusals that only the store could decide, then passes the
        // result on unchanged, so the player still gets an answer.
        auto reply = [answer = std::move(answer), &controls = context_.controls, key](Result<std::int64_t> result) {
            if (!result && result.failure() == Failure::limited)
                controls.refusedByStore(Control::dailyCeiling, key, {});
            if (!result && result.failure() == Failure::rateLimited)
                controls.refusedByStoreRate(Control::syncRate, {}, key, {});
            answer(std::move(result));
        };
        // 0 adds nothing: the app uses it to read the balance, also at the ceiling.
        if (amount == 0)
            return context_.store.countedBalance(key, rate, std::move(reply));
        CoinSync sync;
        sync.amount = amount;
        sync.now = context_.clock.unixSeconds();
        sync.today = context_.clock.today();
        sync.dailyCeiling = context_.controls.dailyCeiling();
        // The same window goes to countedBalance above, so reading the balance carries the rate
        // limit too.
        sync.syncRate = rate;
        context_.store.addCoins(key, sync, std::move(reply));
    });
}

} // namespace zorvane::server
