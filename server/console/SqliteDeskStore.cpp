/*
 * Serves the withdrawal desk from a database connection it borrows: requests, the players behind
 * them, decisions and holds. Withdrawal reads share one SELECT, and the row readers depend on its
 * column order. Lists of codes or ids travel as one JSON parameter that json_each unpacks, so the
 * SQL text stays fixed whatever their length. Changes commit only after every step has succeeded,
 * and hold and release write their action row in the same transaction. Flag reports come from a
 * separate store, opened on first use.
 */
#include "console/SqliteDeskStore.hpp"

#include "store/SqliteDatabase.hpp"
#include "store/SqliteOperatorStore.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace zorvane::server {
namespace {

// The column order is a contract: withdrawalFromQuery reads 0 to 11 and requestFrom reads 12 and
// 13, so new columns belong at the end. The LEFT JOIN keeps undecided requests, with nulls in the
// action columns. It gives one row per matching action, so a withdrawal appears once as long as it
// has at most one pay or reject action. The id is cast because action targets are stored as text.
constexpr const char* kRequestSelect =
    "SELECT w.id, p.referral_code, w.points, w.method, w.destination, w.status, w.day, w.created_at, "
    "a.operator, a.action, a.created_at, a.detail, COALESCE(w.reference, ''), COALESCE(w.reason, '') "
    "FROM withdrawals w JOIN players p ON p.id = w.player_id "
    "LEFT JOIN operator_actions a ON a.action IN ('pay', 'reject') AND a.target = CAST(w.id AS TEXT) ";

DeskRequest requestFrom(const Query& q)
{
    DeskRequest r;
    r.withdrawal = withdrawalFromQuery(q);
    r.reference = q.text(12);
    r.reason = q.text(13);
    return r;
}

// The ids 7 and 9 become [7,9]. An empty vector becomes [], which json_each expands to no rows, so
// an IN test on it matches nothing. The replace handler swaps invalid UTF-8 for the replacement
// character, where the default handler would throw.
template <class T>
std::string jsonList(const std::vector<T>& values)
{
    return nlohmann::json(values).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

ConsoleWithdrawal withdrawalFromQuery(const Query& q)
{
    ConsoleWithdrawal w;
    w.id = q.integer(0);
    w.playerCode = q.text(1);
    w.points = q.integer(2);
    w.method = q.text(3);
    w.destination = q.text(4);
    w.status = q.text(5);
    w.day = q.text(6);
    w.createdAt = q.integer(7);
    // Column 8 is null when the LEFT JOIN found no action, and the decision then stays empty. The
    // target is rebuilt from the id, since the join matched on exactly that.
    if (!q.isNull(8))
        w.decision = OperatorAction{q.text(8), q.text(9), std::to_string(w.id), q.text(11), q.integer(10), {}};
    return w;
}

// The database is held by reference and must outlive this store. The path is kept only for
// flagged, which opens its own store from it.
SqliteDeskStore::SqliteDeskStore(SqliteDatabase& db, std::string path) : db_(db), path_(std::move(path)) {}
// Defined here because deleting reports_ needs the complete SqliteOperatorStore type, which the
// header only declares.
SqliteDeskStore::~SqliteDeskStore() = default;

std::vector<DeskRequest> SqliteDeskStore::requests(const DeskFilter& filter)
{
    // A parameter bound to null switches its condition off, so one text covers every combination
    // of filters. The point bounds are inclusive, while createdBefore excludes the moment itself.
    static const std::string where = "WHERE (?1 IS NULL OR w.status = ?1) AND (?2 IS NULL OR w.method = ?2) "
                                     "AND (?3 IS NULL OR w.points >= ?3) AND (?4 IS NULL OR w.points <= ?4) "
                                     "AND (?5 IS NULL OR w.created_at < ?5) AND (?7 IS NULL OR p.referral_code = ?7) "
                                     "AND (?8 IS NULL OR w.id IN (SELECT value FROM json_each(?8))) ";
    static const std::string oldest = std::string(kRequestSelect) + where + "ORDER BY w.id LIMIT ?6";
    static const std::string newest = std::string(kRequestSelect) + where + "ORDER BY w.id DESC LIMIT ?6";
    auto q = db_.query(filter.newestFirst ? newest.c_str() : oldest.c_str());
    auto bindText = [&](int i, const std::optional<std::string>& v) {
        if (v)
            q.bind(i, *v);
        else
            q.bindNull(i);
    };
    auto bindNumber = [&](int i, const std::optional<std::int64_t>& v) {
        if (v)
            q.bind(i, *v);
        else
            q.bindNull(i);
    };
    bindText(1, filter.status);
    bindText(2, filter.method);
    bindNumber(3, filter.minPoints);
    bindNumber(4, filter.maxPoints);
    bindNumber(5, filter.createdBefore);
    q.bind(6, filter.limit);
    bindText(7, filter.playerCode);
    // No ids means no restriction here, so null is bound; the list [] would match no request at
    // all.
    bindText(8, filter.ids.empty() ? std::nullopt : std::optional<std::string>(jsonList(filter.ids)));
    std::vector<DeskRequest> rows;
    while (q.step())
        rows.push_back(requestFrom(q));
    // The descending query makes LIMIT keep the newest rows, and the reversal restores ascending
    // ids, so both modes return the same order. With ids 1 to 5 and a limit of 3, it selects 5, 4,
    // 3 and returns 3, 4, 5.
    if (filter.newestFirst)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

// Loads the base rows first, then fills in the other figures with one query per table for the
// whole group, instead of a set of queries per player. Codes that match no player are left out, so
// the result can be shorter than the input, and it is ordered by player id, not by the order of
// the codes.
std::vector<DeskPlayer> SqliteDeskStore::players(const std::vector<std::string>& codes)
{
    // Holds one view of the database across all the queries below, so a player's balance, ledger
    // and withdrawal totals belong to the same moment.
    ReadTransaction snapshot(db_);
    std::vector<DeskPlayer> players;
    // Maps a database id to a position in players. Positions stay valid while the vector grows,
    // which pointers into it would not.
    std::map<std::int64_t, std::size_t> byId;
    {
        auto q = db_.query("SELECT id, referral_code, coins, created_at FROM players "
                           "WHERE referral_code IN (SELECT value FROM json_each(?1)) ORDER BY id");
        q.bind(1, jsonList(codes));
        while (q.step()) {
            DeskPlayer p;
            p.code = q.text(1);
            p.balance = q.integer(2);
            p.createdAt = q.integer(3);
            // The size before push_back is the index the new player is about to get.
            byId.emplace(q.integer(0), players.size());
            players.push_back(std::move(p));
        }
    }
    if (players.empty())
        return players;
    std::vector<std::int64_t> ids;
    for (const auto& [id, at] : byId)
        ids.push_back(id);
    const std::string list = jsonList(ids);
    {
        // One pass over the ledger for all of them.
        auto q = db_.query("SELECT player_id, reason, delta, created_at FROM ledger "
                           "WHERE player_id IN (SELECT value FROM json_each(?1)) ORDER BY id");
        q.bind(1, list);
        // The at lookup finds every row's player, because the query is limited to the ids taken
        // from byId. Ordering by ledger id hands each player's entries over in the order they were
        // added.
        while (q.step())
            countLedgerRow(players[byId.at(q.integer(0))], q.text(1), q.integer(2), q.integer(3));
    }
    {
        auto q = db_.query("SELECT player_id, SUM(used) FROM task_visits "
                           "WHERE player_id IN (SELECT value FROM json_each(?1)) GROUP BY player_id");
        q.bind(1, list);
        // A player without visits produces no group, so the field keeps its default.
        while (q.step())
            players[byId.at(q.integer(0))].sources.taskVisits = q.integer(1);
    }
    {
        auto q = db_.query("SELECT player_id, status, COUNT(*), SUM(points) FROM withdrawals "
                           "WHERE player_id IN (SELECT value FROM json_each(?1)) GROUP BY player_id, status");
        q.bind(1, list);
        while (q.step()) {
            auto& p = players[byId.at(q.integer(0))];
            const auto status = q.text(1);
            if (status == "pending") {
                p.pending = q.integer(2);
                p.pendingCoins = q.integer(3);
            } else if (status == "paid") {
                p.paid = q.integer(2);
                p.paidCoins = q.integer(3);
            } else {
                // Takes every status other than pending and paid. It assigns instead of adding, so
                // it counts correctly for a single remaining status; the points of these requests
                // are not kept.
                p.rejected = q.integer(2);
            }
        }
    }
    {
        auto q = db_.query("SELECT player_id, reason, operator, created_at FROM player_holds "
                           "WHERE player_id IN (SELECT value FROM json_each(?1))");
        q.bind(1, list);
        while (q.step())
            players[byId.at(q.integer(0))].hold = PlayerHold{q.text(1), q.text(2), q.integer(3)};
    }
    {
        auto q = db_.query("SELECT player_id, day, control, count FROM player_refusals "
                           "WHERE player_id IN (SELECT value FROM json_each(?1)) ORDER BY day DESC, control");
        q.bind(1, list);
        while (q.step()) {
            auto& flags = players[byId.at(q.integer(0))].flags;
            // The newest days come first, so the cap keeps each player's 60 latest flags and drops
            // older ones.
            if (flags.size() < 60)
                flags.push_back(PlayerFlag{q.text(1), q.text(2), q.integer(3)});
        }
    }
    return players;
}

// Counts distinct players, so one player with three requests to an account counts once, and
// requests of any status take part. Accounts without a withdrawal are missing from the map instead
// of mapped to 0.
std::map<std::string, std::int64_t> SqliteDeskStore::playersPerAccount(const std::vector<std::string>& accounts)
{
    std::map<std::string, std::int64_t> counts;
    auto q = db_.query("SELECT destination, COUNT(DISTINCT player_id) FROM withdrawals "
                       "WHERE destination IN (SELECT value FROM json_each(?1)) GROUP BY destination");
    q.bind(1, jsonList(accounts));
    while (q.step())
        counts[q.text(0)] = q.integer(1);
    return counts;
}

std::optional<DeskRequest> SqliteDeskStore::request(std::int64_t id)
{
    static const std::string sql = std::string(kRequestSelect) + "WHERE w.id = ?1";
    auto q = db_.query(sql.c_str());
    q.bind(1, id);
    if (!q.step())
        return std::nullopt;
    auto row = requestFrom(q);
    // The row was copied out first because each step replaces the current columns. Stepping to the
    // end completes the statement, which SQLite otherwise still counts as active.
    while (q.step()) {
    }
    return row;
}

// Decides all the ids or none: the first failure returns before the commit, and its message names
// the withdrawal that stopped the batch. An empty list succeeds with an empty result.
Result<std::vector<DeskRequest>> SqliteDeskStore::decide(const Decision& decision)
{
    using Answer = Result<std::vector<DeskRequest>>;
    Transaction transaction(db_);
    std::vector<DeskRequest> decided;
    const DecisionNote note{decision.reference, decision.reason, decision.operatorName};
    for (const auto id : decision.ids) {
        const auto one = decidePendingWithdrawal(db_, id, decision.pay, decision.now, note);
        if (!one)
            return Answer::fail(one.failure(), fmt::format("withdrawal {}: {}", id, one.message()));
        // Read back inside the open transaction, so the returned row shows what
        // decidePendingWithdrawal has just written. The dereference relies on a decided id still
        // being found.
        decided.push_back(*request(id));
    }
    transaction.commit();
    return Answer::success(std::move(decided));
}

// Opens no transaction of its own. Callers run it between their change and their commit, so the
// change and its trace are stored together.
void SqliteDeskStore::record(const std::string& operatorName, const char* action, const std::string& target,
                             const std::string& detail, std::int64_t now)
{
    db_.query("INSERT INTO operator_actions(operator, action, target, detail, created_at) VALUES (?1, ?2, ?3, ?4, ?5)")
        .bind(1, operatorName)
        .bind(2, action)
        .bind(3, target)
        .bind(4, detail)
        .bind(5, now)
        .run();
}

Result<Done> SqliteDeskStore::hold(const std::string& code, const std::string& reason, const std::string& operatorName,
                                   std::int64_t now)
{
    Transaction transaction(db_);
    auto q = db_.query("SELECT id FROM players WHERE referral_code = ?1");
    q.bind(1, code);
    if (!q.step())
        return Result<Done>::fail(Failure::notFound, "no player with that referral code");
    const auto player = q.integer(0);
    while (q.step()) {
    }
    // RETURNING yields a row only when the insert took place, so no row means a hold already
    // exists. That hold keeps its first reason, operator and time.
    auto inserted = db_.query("INSERT INTO player_holds(player_id, reason, operator, created_at) VALUES (?1, ?2, ?3, ?4) "
                              "ON CONFLICT(player_id) DO NOTHING RETURNING player_id");
    inserted.bind(1, player).bind(2, reason).bind(3, operatorName).bind(4, now);
    if (!inserted.step())
        return Result<Done>::fail(Failure::conflict, "the player is already on hold");
    // SQLite refuses to commit while a writing statement is unfinished, so the insert is stepped
    // to its end before the commit below.
    while (inserted.step()) {
    }
    record(operatorName, "hold", code, reason, now);
    transaction.commit();
    return Result<Done>::success({});
}

Result<Done> SqliteDeskStore::release(const std::string& code, const std::string& operatorName, std::int64_t now)
{
    Transaction transaction(db_);
    // An unknown code makes the subquery null, which equals no player_id, so it gets the same
    // answer as a player without a hold. RETURNING saves the reason from the deleted row for the
    // action trail.
    auto q = db_.query("DELETE FROM player_holds WHERE player_id = (SELECT id FROM players WHERE referral_code = ?1) "
                       "RETURNING reason");
    q.bind(1, code);
    if (!q.step())
        return Result<Done>::fail(Failure::notFound, "the player is not on hold");
    const std::string reason = q.text(0);
    while (q.step()) {
    }
    record(operatorName, "release", code, "held for: " + reason, now);
    transaction.commit();
    return Result<Done>::success({});
}

// Empty both for a player who is not on hold and for a code nobody has.
std::optional<PlayerHold> SqliteDeskStore::holdOf(const std::string& code)
{
    auto q = db_.query("SELECT h.reason, h.operator, h.created_at FROM player_holds h JOIN players p "
                       "ON p.id = h.player_id WHERE p.referral_code = ?1");
    q.bind(1, code);
    if (!q.step())
        return std::nullopt;
    PlayerHold hold{q.text(0), q.text(1), q.integer(2)};
    while (q.step()) {
    }
    return hold;
}

// Lists the players whose referral names this code's owner, newest first, with the higher player
// id first on equal times and at most 500 in all. A missing address comes back as empty text.
std::vector<Redeemer> SqliteDeskStore::redeemersOf(const std::string& code)
{
    std::vector<Redeemer> list;
    auto q = db_.query("SELECT p.referral_code, COALESCE(r.address, ''), r.created_at FROM referrals r "
                       "JOIN players p ON p.id = r.player_id "
                       "WHERE r.referrer_id = (SELECT id FROM players WHERE referral_code = ?1) "
                       "ORDER BY r.created_at DESC, p.id DESC LIMIT 500");
    q.bind(1, code);
    while (q.step())
        list.push_back(Redeemer{q.text(0), q.text(1), q.integer(2)});
    return list;
}

FlaggedDay SqliteDeskStore::flagged(const std::string& day)
{
    // The first call opens the second store and later calls reuse it, so a desk that never asks
    // for flags never opens it.
    if (!reports_)
        reports_ = std::make_unique<SqliteOperatorStore>(path_);
    return FlaggedDay{reports_->flaggedPlayers(day), reports_->flaggedAddresses(day)};
}

} // namespace zorvane::server
