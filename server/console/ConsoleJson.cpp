/*
 * Turns store records into the JSON bodies of the operator API. Each toJson overload builds one
 * value from a record or a list of them, the larger ones reuse the smaller for nested rows, and
 * jsonResponse serialises the result into the HTTP answer. Nothing here reads the store or keeps
 * state, so the figures are only as fresh as the records passed in.
 */
#include "console/ConsoleJson.hpp"

namespace zorvane::server {
namespace {

// Starts from an explicit array, so a player without flags is answered with [] and not null.
nlohmann::json flagsJson(const std::vector<PlayerFlag>& flags)
{
    auto out = nlohmann::json::array();
    for (const auto& f : flags)
        out.push_back({{"day", f.day}, {"control", f.control}, {"count", f.count}});
    return out;
}

} // namespace

HttpResponse jsonResponse(int status, const nlohmann::json& body)
{
    HttpResponse response;
    response.status = status;
    response.contentType = "application/json";
    // An indent of -1 writes the body on one line, and false for ASCII-only output leaves valid
    // UTF-8 text unescaped.
    response.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return response;
}

// The JSON library reads a braced list of string-first pairs as an object, so the doubled braces
// give {"error": why}.
nlohmann::json errorJson(const std::string& why) { return {{"error", why}}; }

nlohmann::json toJson(const DashboardFigures& f)
{
    // The per-day vectors are parallel to days. One shorter than days makes at() throw
    // std::out_of_range, which is preferred to pairing a day with a wrong number.
    nlohmann::json series = nlohmann::json::array();
    for (std::size_t i = 0; i < f.days.size(); ++i)
        series.push_back({{"day", f.days[i]},
                          {"seen", f.seenPerDay.at(i)},
                          {"coins_issued", f.issuedPerDay.at(i)},
                          {"coins_withdrawn", f.withdrawnPerDay.at(i)},
                          {"coins_paid", f.paidPerDay.at(i)},
                          {"coins_refunded", f.refundedPerDay.at(i)}});
    // Rupees are coins divided by 100 as a double, so that 12345 coins give 123.45 and not 123.
    return {{"players", f.players},
            {"seen_today", f.seenToday},
            {"seen_last_7_days", f.seenLast7Days},
            {"impressions_today", f.impressionsToday},
            {"coins_issued_today", f.coinsIssuedToday},
            {"outstanding_coins", f.outstandingCoins},
            {"outstanding_rupees", static_cast<double>(f.outstandingCoins) / 100.0},
            {"pending_withdrawals", f.pendingWithdrawals},
            {"pending_coins", f.pendingCoins},
            {"flagged_today", f.flaggedToday},
            {"days", series}};
}

nlohmann::json toJson(const WithdrawalRecord& w)
{
    nlohmann::json out = {{"id", w.id},         {"player", w.playerCode}, {"points", w.points},
                          {"method", w.method}, {"to", w.destination},    {"status", w.status},
                          {"day", w.day},       {"created_at", w.createdAt}};
    // The "decision" member is present either way, with null for a record without one, so a client
    // can read it without testing for the key.
    if (w.decision)
        out["decision"] = {{"operator", w.decision->operatorName}, {"action", w.decision->action}, {"at", w.decision->at}};
    else
        out["decision"] = nullptr;
    return out;
}

nlohmann::json toJson(const std::vector<WithdrawalRecord>& rows, const std::vector<EarningHistory>& histories,
                      const std::vector<std::string>& days)
{
    // Histories are keyed by player code beside the list, so a player with several withdrawals is
    // described once. A repeated code would keep its last history.
    nlohmann::json players = nlohmann::json::object();
    for (const auto& h : histories)
        players[h.playerCode] = {{"balance", h.balance},
                                 {"created_at", h.createdAt},
                                 {"earned_total", h.earnedTotal},
                                 {"withdrawn_total", h.withdrawnTotal},
                                 {"earned_per_day", h.earnedPerDay},
                                 {"flags", flagsJson(h.flags)}};
    nlohmann::json list = nlohmann::json::array();
    for (const auto& w : rows)
        list.push_back(toJson(w));
    return {{"withdrawals", list}, {"players", players}, {"days", days}};
}

nlohmann::json toJson(const std::vector<std::pair<std::string, std::string>>& content)
{
    // The library's default object sorts its keys, so the order of the pairs is not kept; a
    // repeated key keeps its last value.
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, value] : content)
        out[key] = value;
    return out;
}

nlohmann::json toJson(const PlayerDetail& p)
{
    nlohmann::json ledger = nlohmann::json::array();
    for (const auto& l : p.ledger)
        ledger.push_back({{"id", l.id},
                          {"delta", l.delta},
                          {"reason", l.reason},
                          {"balance_after", l.balanceAfter},
                          {"created_at", l.createdAt}});
    nlohmann::json withdrawals = nlohmann::json::array();
    for (const auto& w : p.withdrawals)
        withdrawals.push_back(toJson(w));
    // The balance and the ledger sum are both given so that a client can compare them. Both arms
    // of the redeemed code's conditional are wrapped as JSON because a string and null share no
    // type.
    return {{"code", p.referralCode},
            {"balance", p.coins},
            {"turns",
             {{"spin", p.spin},
              {"lucky_spin", p.luckySpin},
              {"scratch", p.scratch},
              {"daily", p.daily},
              {"math", p.math},
              {"watch", p.watch}}},
            {"day", p.day},
            {"created_at", p.createdAt},
            {"ledger_sum", p.ledgerSum},
            {"ledger_rows", p.ledgerRows},
            {"redeemed_code", p.redeemedCode ? nlohmann::json(*p.redeemedCode) : nlohmann::json(nullptr)},
            {"ledger", ledger},
            {"withdrawals", withdrawals},
            {"flags", flagsJson(p.flags)}};
}

} // namespace zorvane::server
