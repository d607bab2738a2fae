/*
 * Takes withdrawal requests and lists a player's latest ones. The form, the method and the
 * smallest amount are checked here, while the balance is left to the store, which answers a
 * successful request with the balance to show. The history comes back as a list and is flattened
 * into one line of text.
 */
#include "endpoints/WithdrawalEndpoints.hpp"

#include "protocol/Endpoints.h"

#include "core/Text.hpp"

#include <fmt/format.h>

namespace endpoint = protocol::endpoint;
namespace field = protocol::field;

namespace zorvane::server {

void WithdrawalEndpoints::addTo(Router& router)
{
    const std::string p = kBackendPrefix;
    router.add("POST", p + endpoint::kWithdraw, endpoint::kWithdraw, [this](Call call) { withdraw(std::move(call)); });
    router.add("POST", p + endpoint::kTransactions, endpoint::kTransactions, [this](Call call) { history(std::move(call)); });
}

void WithdrawalEndpoints::withdraw(Call call)
{
    const auto player = requirePlayer(call);
    if (!player)
        return call.respond(refusalOf(player));
    const auto phone = requireField(call.form, field::kPhone, 64);
    const auto point = requireField(call.form, field::kPoint, 32);
    const auto method = requireField(call.form, field::kMethod, 16);
    // Checked in this order, so with several bad fields the answer is about the first of phone,
    // point and method.
    for (const auto* field : {&phone, &point, &method})
        if (!*field)
            return call.respond(refusalOf(*field));

    const std::string_view m = method.value();
    // The match is exact, including case, so "paytm" is refused.
    if (m != "Paytm" && m != "Paypal" && m != "GPay")
        return call.respond(refusal(Failure::invalid, "Method must be Paytm, Paypal or GPay"));
    // Counts characters, not bytes, so text outside ASCII cannot reach ten through its longer
    // encoding.
    if (codePointCount(phone.value()) < 10)
        return call.respond(refusal(Failure::invalid, "Phone must have 10 to 64 characters"));
    const auto points = parseUnsigned(point.value());
    if (!points)
        return call.respond(refusal(Failure::invalid, "Point must be a whole number of coins"));
    // 30000 coins are therefore enough for Paytm or GPay but not for Paypal, which needs 45000.
    const std::int64_t minimum = m == "Paypal" ? kPaypalMinimum : kMinimum;
    if (*points < minimum)
        return call.respond(refusal(Failure::invalid, fmt::format("the smallest {} withdrawal is {} coins", m, minimum)));

    WithdrawalRequest request;
    request.points = *points;
    request.method = std::string(m);
    request.destination = std::string(phone.value());
    request.minimum = minimum;
    request.today = context_.clock.today();
    request.now = context_.clock.unixSeconds();
    context_.store.withdraw(player.value(), request,
                            answerWith<std::int64_t>(std::move(call.respond),
                                                     [](std::int64_t balance) { return std::to_string(balance); }));
}

void WithdrawalEndpoints::history(Call call)
{
    const auto player = requirePlayer(call);
    if (!player)
        return call.respond(refusalOf(player));
    context_.store.recentWithdrawals(
        player.value(), kHistoryLength,
        answerWith<std::vector<WithdrawalEntry>>(std::move(call.respond), [](const std::vector<WithdrawalEntry>& list) {
            // An empty history is answered with the app's refusal word, not with an empty body.
            if (list.empty())
                return std::string("Failed");
            std::string body;
            for (const auto& entry : list) {
                if (!body.empty())
                    body += '|';
                // Each entry gives two fields, the points with the status and then the day. The
                // same bar parts fields and entries, so five entries make ten fields with nine
                // bars.
                body += fmt::format("{} {}|{}", entry.points, entry.status, entry.day);
            }
            return body;
        }));
}

} // namespace zorvane::server
