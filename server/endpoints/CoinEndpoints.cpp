#include "endpoints/CoinEndpoints.hpp"

#include "protocol/Endpoints.h"

#include "core/Text.hpp"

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
    const auto amount = parseUnsigned(coins.value());
    const std::int64_t largest = context_.settings.maxCoinSync;
    if (!amount || *amount > largest)
        return call.respond(
            refusal(Failure::invalid, fmt::format("CoinA must be a whole number from 0 to {}", largest)));

    auto reply = answerWith<std::int64_t>(std::move(call.respond), [](std::int64_t balance) {
        return std::to_string(balance);
    });
    // 0 adds nothing: the app uses it to read the balance.
    if (*amount == 0)
        return context_.store.balance(player.value(), std::move(reply));
    context_.store.addCoins(player.value(), *amount, context_.clock.unixSeconds(), std::move(reply));
}

} // namespace zorvane::server
