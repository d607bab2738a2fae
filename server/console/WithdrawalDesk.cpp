/*
 * Builds the withdrawal desk's pages. The store filters requests by what it can query; each one is
 * then joined with its player, a risk score and the number of players sharing its payout account.
 * Risk filtering, sorting, totals and paging follow in memory, because the score exists only after
 * that join. Decision confirmations reuse the same join for a chosen set of ids.
 */
#include "console/WithdrawalDesk.hpp"

#include <algorithm>
#include <map>

namespace zorvane::server {
namespace {

std::vector<DeskRow> withPlayers(OperatorStore& store, std::vector<WithdrawalRecord> requests, const HonestPlay& play,
                                 const DayOf& dayOf)
{
    std::vector<std::string> codes, accounts;
    for (const auto& r : requests) {
        codes.push_back(r.playerCode);
        accounts.push_back(r.destination);
    }
    // Sorted so that unique, which only removes neighbours, leaves each code once; a player with
    // several requests is then loaded and scored a single time.
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    std::map<std::string, DeskPlayer> players;
    std::map<std::string, RiskScore> risks;
    for (auto& p : store.players(codes)) {
        // Scored before the next line moves the player away.
        risks.emplace(p.code, riskOf(p, play, dayOf));
        players.emplace(p.code, std::move(p));
    }
    const auto perAccount = store.playersPerAccount(accounts);
    std::vector<DeskRow> rows;
    for (auto& r : requests) {
        DeskRow row;
        const auto found = players.find(r.playerCode);
        if (found != players.end()) {
            // Copied, not moved, because several requests can belong to the same player. A request
            // whose player was not found keeps the default player and risk.
            row.player = found->second;
            row.risk = risks.at(found->first);
        }
        row.daysActive = static_cast<std::int64_t>(row.risk.days.size());
        row.earnedPerActiveDay = row.daysActive > 0 ? row.risk.coins / row.daysActive : 0;
        if (const auto n = perAccount.find(r.destination); n != perAccount.end())
            row.accountPlayers = n->second;
        // A pending request is itself part of the player's pending count, so it takes a second one
        // to be a repeat. For a decided request, one pending request is enough.
        row.repeat = row.player.pending > (r.status == "pending" ? 1 : 0);
        row.request = std::move(r);
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

RiskScore riskOf(const DeskPlayer& player, const HonestPlay& play, const DayOf& dayOf)
{
    std::vector<SyncEntry> syncs;
    syncs.reserve(player.syncs.size());
    // Ledger moments in one quarter hour share a day in every time zone.
    std::int64_t bucket = -1;
    std::string day;
    for (const auto& s : player.syncs) {
        // The day is looked up again only when the quarter hour changes, which saves calls on runs
        // of close syncs. Starting at -1 makes the first sync look its day up.
        if (s.at / 900 != bucket) {
            bucket = s.at / 900;
            day = dayOf(s.at);
        }
        syncs.push_back({day, s.amount});
    }
    return scoreSyncs(syncs, play);
}

DeskPage loadDesk(OperatorStore& store, const DeskQuery& query, const HonestPlay& play, const DayOf& dayOf,
                  std::int64_t now)
{
    WithdrawalFilter filter;
    if (query.status != "all")
        filter.status = query.status;
    if (query.method != "all")
        filter.method = query.method;
    // One rupee is 100 points, so a minimum of 500 rupees becomes 50000 points.
    if (query.minRupees)
        filter.minPoints = *query.minRupees * 100;
    if (query.maxRupees)
        filter.maxPoints = *query.maxRupees * 100;
    if (query.olderThanDays)
        filter.createdBefore = now - *query.olderThanDays * 86400;
    filter.playerCode = query.player;
    // Past the limit, the queue keeps its oldest requests and history its newest.
    filter.newestFirst = query.status != "pending";
    auto rows = withPlayers(store, store.withdrawals(filter), play, dayOf);
    if (query.risk != "all") {
        const double line = query.risk == "review" ? kRiskReviewLine : kRiskWatchLine;
        // A score exactly on the line stays in.
        std::erase_if(rows, [&](const DeskRow& r) { return r.risk.score < line; });
    }
    auto key = [&](const DeskRow& r) -> double {
        if (query.sort == "amount")
            return static_cast<double>(r.request.points);
        if (query.sort == "risk")
            return r.risk.score;
        // Age, and any unknown sort name, orders by request id.
        return static_cast<double>(r.request.id);
    };
    // Stable, so requests with equal keys keep the store's order in both directions.
    std::stable_sort(rows.begin(), rows.end(), [&](const DeskRow& a, const DeskRow& b) {
        return query.descending ? key(a) > key(b) : key(a) < key(b);
    });
    DeskPage page;
    page.query = query;
    page.dailyCeiling = play.dailyCeiling;
    page.matching = static_cast<std::int64_t>(rows.size());
    // Totals cover all matching rows, and are summed before the page's rows are moved out.
    for (const auto& r : rows)
        page.matchingCoins += r.request.points;
    // Rounds up, with at least one page: 101 rows at 50 a page make 3 pages, and no rows make 1.
    // Asking for page 9 of those 3 shows page 3, which starts at index 100.
    page.pages = std::max<std::int64_t>(1, (page.matching + kDeskPageSize - 1) / kDeskPageSize);
    page.query.page = std::clamp<std::int64_t>(query.page, 1, page.pages);
    const auto first = (page.query.page - 1) * kDeskPageSize;
    for (std::int64_t i = first; i < std::min(page.matching, first + kDeskPageSize); ++i)
        page.rows.push_back(std::move(rows[static_cast<std::size_t>(i)]));
    return page;
}

std::vector<DeskRow> loadRows(OperatorStore& store, const std::vector<std::int64_t>& ids, const HonestPlay& play,
                              const DayOf& dayOf)
{
    WithdrawalFilter filter;
    filter.ids = ids;
    return withPlayers(store, store.withdrawals(filter), play, dayOf);
}

} // namespace zorvane::server
