/*
 * Uses up one visit of a promotion task and answers how many are left. The form is checked field
 * by field, then the visit goes to the store together with the configured allowance and the
 * server's own day, which leaves the decision to the store.
 */
#include "endpoints/TaskEndpoints.hpp"

#include "protocol/Endpoints.h"

#include "core/Text.hpp"

namespace endpoint = protocol::endpoint;
namespace field = protocol::field;

namespace zorvane::server {

void TaskEndpoints::addTo(Router& router)
{
    router.add("POST", protocol::backendPath(endpoint::kTaskValues), endpoint::kTaskValues,
               [this](Call call) { fetchValues(std::move(call)); });
}

void TaskEndpoints::fetchValues(Call call)
{
    const auto player = requirePlayer(call);
    if (!player)
        return call.respond(refusalOf(player));
    const auto task = requireField(call.form, field::kTaskName, 16);
    if (!task)
        return call.respond(refusalOf(task));
    // Checked before visitsFor and the store see the name: "t12" goes on, while "task1" and
    // "t12345" are refused.
    if (!isTaskName(task.value()))
        return call.respond(refusal(Failure::invalid, "TName must be t and 1 to 4 digits"));
    const auto acoinText = requireField(call.form, field::kTaskCoins, 16);
    if (!acoinText)
        return call.respond(refusalOf(acoinText));
    // A value that is not a number refuses the whole visit, even though it is only recorded.
    const auto acoin = parseSigned32(acoinText.value());
    if (!acoin)
        return call.respond(refusal(Failure::invalid, "ACoin must be a whole number"));

    TaskVisit visit;
    visit.task = std::string(task.value());
    visit.acoin = *acoin;  // recorded, never paid: the reward comes by a coin sync
    visit.allowance = context_.settings.visitsFor(visit.task);
    visit.today = context_.clock.today();
    visit.now = context_.clock.unixSeconds();
    context_.store.useTaskVisit(player.value(), visit,
                                answerWith<std::int64_t>(std::move(call.respond),
                                                         [](std::int64_t left) { return std::to_string(left); }));
}

} // namespace zorvane::server
