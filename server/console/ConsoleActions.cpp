/*
 * Turns the fields of an operator's request into checked decisions on withdrawals, holds, content
 * and balances, and hands those that pass to the store. The actions that write share one path:
 * read the form, refuse bad input by naming the fields at fault, write under the operator's name
 * and the clock's time, then log. A refusal, a question and a finished value all travel back in an
 * Outcome. Balance adjustments and content changes may answer with a question, and then write only
 * once the form comes back with "confirmed" set to "1". Nothing here locks: the calls rely on one
 * thread having the store to itself.
 */
#include "console/ConsoleActions.hpp"

#include "admin/DecisionChecks.hpp"
#include "console/ContentEditors.hpp"
#include "console/Html.hpp"
#include "core/DayClock.hpp"
#include "core/ReferralCode.hpp"
#include "core/Text.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <span>

namespace zorvane::server {
namespace {

// Leaves the outcome's value as it stands, so a refused form can be drawn again with what was
// filled in before the check failed.
template <class T>
Outcome<T> refused(Outcome<T> outcome, Refusal refusal)
{
    outcome.kind = Outcome<T>::Kind::refused;
    outcome.refusal = std::move(refusal);
    return outcome;
}

Refusal invalidInput(Input input) { return Refusal{Failure::invalid, {input}, {}}; }

// Only for a result that has failed. It names no input, since the store's answer concerns the
// request as a whole.
template <class T>
Refusal refusalOf(const Result<T>& result)
{
    return Refusal{result.failure(), {}, result.message()};
}

// Matches exactly, case included. A missing value and an unlisted one both give nothing, so a
// caller that must tell them apart has to ask the form itself.
std::optional<std::string> pick(const std::optional<std::string_view>& value, std::span<const char* const> allowed)
{
    if (!value)
        return std::nullopt;
    for (const char* a : allowed)
        if (*value == a)
            return std::string(a);
    return std::nullopt;
}

// Takes at most nine characters, so 999999999 is the largest number that gets through; a longer
// text counts as absent instead of overflowing.
std::optional<std::int64_t> numberOf(const Form& query, const char* name)
{
    const auto text = query.get(name);
    if (!text || text->empty() || text->size() > 9)
        return std::nullopt;
    return parseUnsigned(*text);
}

// A sign, then digits only: a blank anywhere makes it no number at all.
std::optional<std::int64_t> parseAdjustment(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // The length is measured after the sign is gone, so "-250" and "250" are both three characters
    // here.
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    const auto magnitude = parseUnsigned(text);
    // Checked on the magnitude, so the limit is the same for adding and taking. Zero is refused
    // with or without a sign, as it would change nothing. "-250" passes as 250 and gets its sign
    // back on return.
    if (!magnitude || *magnitude == 0 || *magnitude > kMostAdjustment)
        return std::nullopt;
    return negative ? -*magnitude : *magnitude;
}

// The reason lands in the ledger row's one line.
bool isAdjustmentReason(const std::string& reason)
{
    // The limit counts code points, not bytes, so a reason in a script with multi-byte letters may
    // be as long as one in English.
    return !reason.empty() && codePointCount(reason) <= kMostReasonCharacters && !hasControlCharacters(reason);
}

// The requests a decision names: fields "w<id>" of checked rows.
std::vector<std::int64_t> selectedIds(const Form& form)
{
    std::vector<std::int64_t> ids;
    // "w17" with the value "1" yields 17. Other fields that happen to begin with "w" drop out when
    // the rest of their name is not a number.
    for (const auto& [name, value] : form.fields())
        if (name.size() > 1 && name[0] == 'w' && value == "1")
            if (const auto id = parseUnsigned(std::string_view(name).substr(1)))
                ids.push_back(*id);
    return ids;
}

} // namespace

bool Refusal::names(Input input) const { return std::find(inputs.begin(), inputs.end(), input) != inputs.end(); }

// Never refuses: a value that is unknown falls back to its default, so a status that is not listed
// shows the pending queue. withdrawalFilterOf reads the same two fields strictly.
DeskQuery deskQueryOf(const Form& query)
{
    static constexpr std::array risks = {"all", "watch", "review"};
    static constexpr std::array sorts = {"age", "amount", "risk"};
    DeskQuery q;
    q.status = pick(query.get("status"), kWithdrawalStatuses).value_or("pending");
    q.method = pick(query.get("method"), kWithdrawalMethods).value_or("all");
    q.risk = pick(query.get("risk"), risks).value_or("all");
    q.sort = pick(query.get("sort"), sorts).value_or("age");
    q.descending = query.get("dir").value_or("") == "desc";
    q.minRupees = numberOf(query, "min");
    q.maxRupees = numberOf(query, "max");
    q.olderThanDays = numberOf(query, "age");
    q.page = numberOf(query, "page").value_or(1);
    if (const auto code = query.get("player"))
        q.player = canonicalReferralCode(*code);
    return q;
}

Outcome<WithdrawalFilter> withdrawalFilterOf(const Form& query)
{
    Outcome<WithdrawalFilter> outcome;
    const auto status = pick(query.get("status"), kWithdrawalStatuses);
    const auto method = pick(query.get("method"), kWithdrawalMethods);
    Refusal refusal;
    // pick gives nothing for a missing field as well, so has() is what separates "not asked for"
    // from "asked for something unknown". Both fields are checked before refusing, so one answer
    // names them both.
    if (query.has("status") && !status)
        refusal.inputs.push_back(Input::status);
    if (query.has("method") && !method)
        refusal.inputs.push_back(Input::method);
    if (!refusal.inputs.empty())
        return refused(std::move(outcome), std::move(refusal));
    // "all" is a valid choice but not a stored status, so it leaves the filter as it was built.
    if (status && *status != "all")
        outcome.value.status = *status;
    if (method && *method != "all")
        outcome.value.method = *method;
    outcome.value.limit = 200;
    // Pending requests are a queue, served oldest first; decided ones are history, newest first.
    outcome.value.newestFirst = outcome.value.status != "pending";
    return outcome;
}

// The function returned holds the clock by reference and must not outlive it.
DayOf serverDayOf(const DayClock& clock)
{
    return [&clock](std::int64_t seconds) { return clock.dayOf(TimePoint(std::chrono::seconds(seconds))); };
}

ConsoleActions::ConsoleActions(OperatorStore& store, const DayClock& clock, Options options)
    : store_(store), clock_(clock), options_(std::move(options))
{
}

std::int64_t ConsoleActions::now() const { return clock_.unixSeconds(); }

// Reads and checks a selection without deciding anything. The typed texts are filled in before the
// first refusal, so they survive it.
Outcome<Selection> ConsoleActions::select(const Form& form)
{
    Outcome<Selection> outcome;
    auto& selection = outcome.value;
    const auto decision = form.get("decision");
    selection.ids = selectedIds(form);
    selection.reference = std::string(trimmed(form.get("reference").value_or("")));
    selection.reason = std::string(trimmed(form.get("reason").value_or("")));
    if (!decision || (*decision != "pay" && *decision != "reject") || selection.ids.empty())
        return refused(std::move(outcome), invalidInput(Input::selection));
    selection.pay = *decision == "pay";
    selection.rows = loadRows(store_, selection.ids, options_.honestPlay, serverDayOf(clock_));
    // One request that cannot be loaded refuses the whole selection: three ids with two rows found
    // decide nothing.
    if (selection.rows.size() != selection.ids.size())
        return refused(std::move(outcome), Refusal{Failure::notFound, {Input::selection}, {}});
    return outcome;
}

// The rows in the answer were loaded before the decision, so they show the requests as they stood
// then.
Outcome<Selection> ConsoleActions::decideSelected(const Form& form, const OperatorAccount& by)
{
    auto outcome = select(form);
    if (outcome.refused())
        return outcome;
    const auto& selection = outcome.value;
    const auto decided =
        decide(selection.ids, selection.pay, selection.pay ? selection.reference : selection.reason, by);
    if (decided.refused())
        return refused(std::move(outcome), decided.refusal);
    spdlog::info("console: operator {} {} {} withdrawals", by.name, selection.pay ? "paid" : "rejected",
                 selection.ids.size());
    return outcome;
}

Outcome<WithdrawalRecord> ConsoleActions::decideOne(const Form& form, bool pay, const OperatorAccount& by)
{
    Outcome<WithdrawalRecord> outcome;
    const auto id = parseUnsigned(form.get("id").value_or(""));
    if (!id)
        return refused(std::move(outcome), invalidInput(Input::id));
    const auto decided = decide({*id}, pay, form.get(pay ? "reference" : "reason").value_or(""), by);
    if (decided.refused())
        return refused(std::move(outcome), decided.refusal);
    spdlog::info("console: operator {} {} withdrawal {}", by.name, pay ? "paid" : "rejected", *id);
    // Relies on the store returning a record for the one id whenever it succeeds; front() on an
    // empty list is undefined.
    outcome.value = decided.value.front();
    return outcome;
}

// Both ways of deciding end here, so the text rules are the same for one request and for many.
// Paying needs a reference and rejecting a reason, each with its own length limit.
Outcome<std::vector<WithdrawalRecord>> ConsoleActions::decide(const std::vector<std::int64_t>& ids, bool pay,
                                                         std::string_view typed, const OperatorAccount& by)
{
    Outcome<std::vector<WithdrawalRecord>> outcome;
    const auto text = decisionText(typed, pay ? kMostReferenceCharacters : kMostReasonCharacters);
    if (!text)
        return refused(std::move(outcome), invalidInput(pay ? Input::reference : Input::reason));
    // The whole batch goes to the store in one call with one time. Only the text that fits the
    // decision is filled; the other stays empty.
    auto decided = store_.decide(Decision{ids, pay, pay ? *text : "", pay ? "" : *text, by.name, now()});
    if (!decided)
        return refused(std::move(outcome), refusalOf(decided));
    outcome.value = std::move(decided.value());
    return outcome;
}

Outcome<HoldChange> ConsoleActions::hold(const Form& form, const OperatorAccount& by)
{
    Outcome<HoldChange> outcome;
    outcome.value.held = true;
    const auto code = canonicalReferralCode(form.get("code").value_or(""));
    if (!code)
        return refused(std::move(outcome), invalidInput(Input::code));
    // Set before the reason is checked, so a refusal over the reason still says which player was
    // meant.
    outcome.value.code = *code;
    const auto reason = decisionText(form.get("reason").value_or(""), kMostReasonCharacters);
    if (!reason)
        return refused(std::move(outcome), invalidInput(Input::reason));
    if (const auto changed = store_.hold(*code, *reason, by.name, now()); !changed)
        return refused(std::move(outcome), refusalOf(changed));
    spdlog::info("console: operator {} held {}", by.name, *code);
    return outcome;
}

Outcome<HoldChange> ConsoleActions::release(const Form& form, const OperatorAccount& by)
{
    Outcome<HoldChange> outcome;
    const auto code = canonicalReferralCode(form.get("code").value_or(""));
    if (!code)
        return refused(std::move(outcome), invalidInput(Input::code));
    outcome.value.code = *code;
    if (const auto changed = store_.release(*code, by.name, now()); !changed)
        return refused(std::move(outcome), refusalOf(changed));
    spdlog::info("console: operator {} released {}", by.name, *code);
    return outcome;
}

Outcome<ContentChange> ConsoleActions::saveContent(const Form& form, ContentShape shape, const OperatorAccount& by)
{
    Outcome<ContentChange> outcome;
    const auto* editor = findContentEditor(form.get("key").value_or(""));
    if (!editor)
        return refused(std::move(outcome), invalidInput(Input::key));
    outcome.value.editor = editor;
    const auto sent = form.get("value");
    // Must come before the value is read below, where the stored shape dereferences it unchecked.
    if (shape == ContentShape::stored && !sent)
        return refused(std::move(outcome), invalidInput(Input::value));
    const auto value =
        shape == ContentShape::stored ? checkValue(*editor, std::string(*sent)) : valueFromForm(*editor, form);
    if (!value)
        return refused(std::move(outcome), Refusal{value.failure(), {Input::value}, value.message()});
    // Set before the question, so the outcome that asks also carries the value waiting for
    // confirmation.
    outcome.value.value = value.value();
    if (auto question = switchQuestion(editor->key, value.value()); question && form.get("confirmed") != "1") {
        outcome.kind = Outcome<ContentChange>::Kind::ask;
        outcome.question = std::move(*question);
        return outcome;
    }
    if (const auto saved = store_.setContent(editor->key, value.value(), by.name, now()); !saved)
        return refused(std::move(outcome), refusalOf(saved));
    spdlog::info("console: operator {} changed {}", by.name, editor->key);
    return outcome;
}

Outcome<Adjustment> ConsoleActions::adjust(const Form& form, const OperatorAccount& by)
{
    Outcome<Adjustment> outcome;
    auto& adjustment = outcome.value;
    const auto code = canonicalReferralCode(form.get("code").value_or(""));
    if (!code)
        return refused(std::move(outcome), invalidInput(Input::code));
    adjustment.code = *code;
    adjustment.reason = std::string(trimmed(form.get("reason").value_or("")));
    // Both fields are checked, so the form comes back with every reason at once.
    Refusal refusal;
    if (const auto delta = parseAdjustment(form.get("delta").value_or("")))
        adjustment.delta = *delta;
    else
        refusal.inputs.push_back(Input::delta);
    if (!isAdjustmentReason(adjustment.reason))
        refusal.inputs.push_back(Input::reason);
    if (!refusal.inputs.empty())
        return refused(std::move(outcome), std::move(refusal));
    // The question says "Add" or "Take", so the amount is shown without its sign.
    const auto coins = adjustment.delta > 0 ? adjustment.delta : -adjustment.delta;
    if (needsConfirmation(adjustment.delta) && form.get("confirmed") != "1") {
        outcome.kind = Outcome<Adjustment>::Kind::ask;
        outcome.question = fmt::format("{} {} {} player {}? Reason: {}", adjustment.delta > 0 ? "Add" : "Take",
                                       html::counted(coins, "coin"), adjustment.delta > 0 ? "to" : "from",
                                       adjustment.code, adjustment.reason);
        return outcome;
    }
    const auto adjusted = store_.adjustBalance(adjustment.code, adjustment.delta, adjustment.reason, by.name, now());
    if (!adjusted)
        return refused(std::move(outcome), refusalOf(adjusted));
    adjustment.balance = adjusted.value();
    spdlog::info("console: operator {} adjusted {} by {}", by.name, adjustment.code, adjustment.delta);
    return outcome;
}

bool ConsoleActions::needsConfirmation(std::int64_t delta) const
{
    // Strictly over the limit: with 5000, adjustments of 5000 and -5000 go through unasked, while
    // 5001 and -5001 ask first.
    return (delta > 0 ? delta : -delta) > options_.confirmAdjustmentOver;
}

// Only the reward mode switch asks, and only when the stored value would change. If the store has
// no entry for it yet, the question is asked.
std::optional<std::string> ConsoleActions::switchQuestion(const std::string& key, const std::string& value)
{
    if (key != "reward_mode")
        return std::nullopt;
    for (const auto& [stored, current] : store_.content())
        if (stored == key && current == value)
            return std::nullopt;  // no change
    return value == "1" ? "Turn reward mode on? Every player's app then shows the earning features, and video ads "
                          "follow coin syncs."
                        : "Turn reward mode off? Every player's app then hides the earning features and shows no "
                          "video ads after coin syncs.";
}

} // namespace zorvane::server
