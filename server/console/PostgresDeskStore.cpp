/*
 * Serves the withdrawal desk from PostgreSQL: it lists requests, gathers player profiles, decides
 * withdrawals and places or lifts holds. The methods ask the connection_ callback for a connection
 * and open a transaction on it, except flagged, which goes through a second store built from url_.
 * Single reads use a nontransaction, the multi-query profile a snapshot, and changes a pqxx::work
 * that rolls back unless commit is reached. Lists of codes or ids travel as PostgreSQL array
 * literals in one parameter.
 */
#include "console/PostgresDeskStore.hpp"

#include "store/PostgresOperatorStore.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <pqxx/pqxx>

namespace zorvane::server {
namespace {

using Snapshot = pqxx::transaction<pqxx::repeatable_read, pqxx::read_only>;

// Column order is a contract: withdrawalFromRow reads positions 0 to 11 and requestFrom 12 and 13,
// so new columns belong at the end. The LEFT JOIN keeps undecided withdrawals, with nulls in the
// action columns. A withdrawal gives one row only while it has at most one pay or reject action.
// The trailing space lets callers append a WHERE clause.
constexpr const char* kRequestSelect =
    "SELECT w.id, p.referral_code, w.points, w.method, w.destination, w.status, w.day, w.created_at, "
    "a.operator, a.action, a.created_at, a.detail, COALESCE(w.reference, ''), COALESCE(w.reason, '') "
    "FROM withdrawals w JOIN players p ON p.id = w.player_id "
    "LEFT JOIN operator_actions a ON a.action IN ('pay', 'reject') AND a.target = w.id::text ";

// Needs a row of kRequestSelect. The COALESCE calls there turn null into an empty string, without
// which these conversions would throw.
DeskRequest requestFrom(const pqxx::row& r)
{
    DeskRequest d;
    d.withdrawal = withdrawalFromRow(r);
    d.reference = r[12].as<std::string>();
    d.reason = r[13].as<std::string>();
    return d;
}

// A text array literal for `= ANY($1::text[])`, each element quoted.
std::string textArray(const std::vector<std::string>& values)
{
    std::string out = "{";
    for (const auto& v : values) {
        // A size above 1 means an element already follows the opening brace, so a comma is due.
        if (out.size() > 1)
            out += ',';
        // Quoting keeps commas, braces, spaces and the word NULL inside a value from being read as
        // array syntax. Within the quotes only the quote and the backslash need escaping: a"b is
        // written as "a\"b".
        out += '"';
        for (const char c : v) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "}";
}

// Numbers need no quoting: 3 and 7 become {3,7}. An empty list becomes {}, which matches no row
// under ANY.
std::string numberArray(const std::vector<std::int64_t>& values)
{
    std::string out = "{";
    for (const auto v : values)
        out += (out.size() > 1 ? "," : "") + std::to_string(v);
    return out + "}";
}

// Writes the audit row in the caller's transaction, so the change and its record are committed or
// rolled back together. Call it before commit.
void record(pqxx::transaction_base& t, const std::string& operatorName, const char* action, const std::string& target,
            const std::string& detail, std::int64_t now)
{
    t.exec_params("INSERT INTO operator_actions(operator, action, target, detail, created_at) VALUES ($1, $2, $3, $4, $5)",
                  operatorName, action, target, detail, now);
}

} // namespace

ConsoleWithdrawal withdrawalFromRow(const pqxx::row& r)
{
    ConsoleWithdrawal w;
    w.id = r[0].as<std::int64_t>();
    w.playerCode = r[1].as<std::string>();
    w.points = r[2].as<std::int64_t>();
    w.method = r[3].as<std::string>();
    w.destination = r[4].as<std::string>();
    w.status = r[5].as<std::string>();
    w.day = r[6].as<std::string>();
    w.createdAt = r[7].as<std::int64_t>();
    // A null operator means the LEFT JOIN found no action, so decision stays unset. Otherwise
    // detail (column 11) is read before created_at (column 10), because OperatorAction takes them
    // in that order.
    if (!r[8].is_null())
        w.decision = OperatorAction{r[8].as<std::string>(), r[9].as<std::string>(), std::to_string(w.id),
                                    r[11].as<std::string>(), r[10].as<std::int64_t>(), {}};
    return w;
}

// Keeps the callback and not a connection, so each call works on whatever connection the owner
// currently provides.
PostgresDeskStore::PostgresDeskStore(std::function<pqxx::connection&()> connection, std::string url)
    : connection_(std::move(connection)), url_(std::move(url))
{
}
// Defined here because the header only forward-declares PostgresOperatorStore, and unique_ptr
// needs the complete type to delete it.
PostgresDeskStore::~PostgresDeskStore() = default;

// Returns requests in ascending id order whichever end is asked for. The newestFirst flag only
// chooses which rows survive the limit: with ids 1 to 5 and a limit of 2, it gives 4 and 5,
// otherwise 1 and 2.
std::vector<DeskRequest> PostgresDeskStore::requests(const DeskFilter& filter)
{
    pqxx::nontransaction t(connection_());
    // An empty id list is sent as null, which switches the condition off; an empty array would
    // match nothing.
    const std::optional<std::string> ids =
        filter.ids.empty() ? std::nullopt : std::optional<std::string>(numberArray(filter.ids));
    // An unset filter arrives as null and makes its condition true. The ::text and ::bigint casts
    // give PostgreSQL a type for parameters that may be null. The point bounds are inclusive,
    // createdBefore is exclusive.
    const auto rows = t.exec_params(std::string(kRequestSelect) +
                                        "WHERE ($1::text IS NULL OR w.status = $1) AND ($2::text IS NULL OR w.method = $2) "
                                        "AND ($3::bigint IS NULL OR w.points >= $3) AND ($4::bigint IS NULL OR w.points <= $4) "
                                        "AND ($5::bigint IS NULL OR w.created_at < $5) AND ($7::text IS NULL OR p.referral_code = $7) "
                                        "AND ($8::bigint[] IS NULL OR w.id = ANY($8::bigint[])) "
                                        "ORDER BY w.id " + (filter.newestFirst ? "DESC " : "") + "LIMIT $6",
                                    filter.status, filter.method, filter.minPoints, filter.maxPoints,
                                    filter.createdBefore, filter.limit, filter.playerCode, ids);
    std::vector<DeskRequest> list;
    for (const auto& r : rows)
        list.push_back(requestFrom(r));
    // The query had to sort descending for LIMIT to keep the newest rows; this restores ascending
    // order.
    if (filter.newestFirst)
        std::reverse(list.begin(), list.end());
    return list;
}

// Builds the profiles in memory from one query per table, each covering all requested players.
// Unknown codes are left out, and the result follows player id, not the order of the codes.
std::vector<DeskPlayer> PostgresDeskStore::players(const std::vector<std::string>& codes)
{
    // Repeatable read gives all the queries below the same view of the data, so balance, ledger
    // and withdrawal totals agree with each other. It only reads, so ending without a commit loses
    // nothing.
    Snapshot t(connection_());
    std::vector<DeskPlayer> players;
    // Maps a player id to an index in players. Pointers would dangle when push_back reallocates
    // the vector.
    std::map<std::int64_t, std::size_t> byId;
    for (const auto& r : t.exec_params("SELECT id, referral_code, coins, created_at FROM players "
                                       "WHERE referral_code = ANY($1::text[]) ORDER BY id",
                                       textArray(codes))) {
        DeskPlayer p;
        p.code = r[1].as<std::string>();
        p.balance = r[2].as<std::int64_t>();
        p.createdAt = r[3].as<std::int64_t>();
        byId.emplace(r[0].as<std::int64_t>(), players.size());
        players.push_back(std::move(p));
    }
    if (players.empty())
        return players;
    std::vector<std::int64_t> ids;
    for (const auto& [id, at] : byId)
        ids.push_back(id);
    const auto list = numberArray(ids);
    // The later queries are restricted to the ids in byId, so at() finds each id they return.
    auto of = [&](const pqxx::field& f) -> DeskPlayer& { return players[byId.at(f.as<std::int64_t>())]; };
    for (const auto& r : t.exec_params("SELECT player_id, reason, delta, created_at FROM ledger "
                                       "WHERE player_id = ANY($1::bigint[]) ORDER BY id",
                                       list))
        countLedgerRow(of(r[0]), r[1].as<std::string>(), r[2].as<std::int64_t>(), r[3].as<std::int64_t>());
    for (const auto& r : t.exec_params("SELECT player_id, SUM(used)::bigint FROM task_visits "
                                       "WHERE player_id = ANY($1::bigint[]) GROUP BY player_id",
                                       list))
        of(r[0]).sources.taskVisits = r[1].as<std::int64_t>();
    for (const auto& r : t.exec_params("SELECT player_id, status, COUNT(*), SUM(points)::bigint FROM withdrawals "
                                       "WHERE player_id = ANY($1::bigint[]) GROUP BY player_id, status",
                                       list)) {
        auto& p = of(r[0]);
        const auto status = r[1].as<std::string>();
        if (status == "pending") {
            p.pending = r[2].as<std::int64_t>();
            p.pendingCoins = r[3].as<std::int64_t>();
        } else if (status == "paid") {
            p.paid = r[2].as<std::int64_t>();
            p.paidCoins = r[3].as<std::int64_t>();
        } else {
            // Any status other than pending and paid lands here, and only its count is kept, not
            // its points.
            p.rejected = r[2].as<std::int64_t>();
        }
    }
    for (const auto& r : t.exec_params("SELECT player_id, reason, operator, created_at FROM player_holds "
                                       "WHERE player_id = ANY($1::bigint[])",
                                       list))
        of(r[0]).hold = PlayerHold{r[1].as<std::string>(), r[2].as<std::string>(), r[3].as<std::int64_t>()};
    for (const auto& r : t.exec_params("SELECT player_id, day, control, count FROM player_refusals "
                                       "WHERE player_id = ANY($1::bigint[]) ORDER BY day DESC, control",
                                       list)) {
        auto& flags = of(r[0]).flags;
        // The cap of 60 is per player, so it cannot be a LIMIT on the shared query. The day DESC
        // order means the latest days are the ones kept.
        if (flags.size() < 60)
            flags.push_back(PlayerFlag{r[1].as<std::string>(), r[2].as<std::string>(), r[3].as<std::int64_t>()});
    }
    return players;
}

// Counts distinct players over withdrawals of every status, so three requests by one player to one
// account count as 1. An account without withdrawals has no entry in the map, not a zero.
std::map<std::string, std::int64_t> PostgresDeskStore::playersPerAccount(const std::vector<std::string>& accounts)
{
    pqxx::nontransaction t(connection_());
    std::map<std::string, std::int64_t> counts;
    for (const auto& r : t.exec_params("SELECT destination, COUNT(DISTINCT player_id) FROM withdrawals "
                                       "WHERE destination = ANY($1::text[]) GROUP BY destination",
                                       textArray(accounts)))
        counts[r[0].as<std::string>()] = r[1].as<std::int64_t>();
    return counts;
}

// All or nothing: the first failure returns before commit, and the destructor of t undoes the
// decisions already made. With ids 4, 5 and 6, a failure at 5 also reverts 4, and 6 is not tried.
// The message names the id that failed.
Result<std::vector<DeskRequest>> PostgresDeskStore::decide(const Decision& decision)
{
    using Answer = Result<std::vector<DeskRequest>>;
    pqxx::work t(connection_());
    const DecisionNote note{decision.reference, decision.reason, decision.operatorName};
    std::vector<DeskRequest> decided;
    for (const auto id : decision.ids) {
        const auto one = decidePendingWithdrawal(t, id, decision.pay, decision.now, note);
        if (!one)
            return Answer::fail(one.failure(), fmt::format("withdrawal {}: {}", id, one.message()));
        // Read back inside the same transaction, which sees its own uncommitted changes, so the
        // answer shows the decided state.
        decided.push_back(requestFrom(t.exec_params(std::string(kRequestSelect) + "WHERE w.id = $1", id)[0]));
    }
    t.commit();
    return Answer::success(std::move(decided));
}

Result<Done> PostgresDeskStore::hold(const std::string& code, const std::string& reason, const std::string& operatorName,
                                     std::int64_t now)
{
    pqxx::work t(connection_());
    const auto player = t.exec_params("SELECT id FROM players WHERE referral_code = $1", code);
    if (player.empty())
        return Result<Done>::fail(Failure::notFound, "no player with that referral code");
    // The insert itself tests for an existing hold: on a conflict it changes nothing and returns
    // no row. A separate check beforehand would let two simultaneous calls both pass it. The first
    // hold keeps its reason and operator.
    if (t.exec_params("INSERT INTO player_holds(player_id, reason, operator, created_at) VALUES ($1, $2, $3, $4) "
                      "ON CONFLICT (player_id) DO NOTHING RETURNING player_id",
                      player[0][0].as<std::int64_t>(), reason, operatorName, now)
            .empty())
        return Result<Done>::fail(Failure::conflict, "the player is already on hold");
    record(t, operatorName, "hold", code, reason, now);
    t.commit();
    return Result<Done>::success({});
}

Result<Done> PostgresDeskStore::release(const std::string& code, const std::string& operatorName, std::int64_t now)
{
    pqxx::work t(connection_());
    // RETURNING saves the reason for the audit entry before the row is gone. An unknown code makes
    // the subquery null, which matches nothing, so it gets the same answer as a player without a
    // hold.
    const auto released = t.exec_params(
        "DELETE FROM player_holds WHERE player_id = (SELECT id FROM players WHERE referral_code = $1) RETURNING reason",
        code);
    if (released.empty())
        return Result<Done>::fail(Failure::notFound, "the player is not on hold");
    record(t, operatorName, "release", code, "held for: " + released[0][0].as<std::string>(), now);
    t.commit();
    return Result<Done>::success({});
}

// Gives nullopt both for a player without a hold and for an unknown code.
std::optional<PlayerHold> PostgresDeskStore::holdOf(const std::string& code)
{
    pqxx::nontransaction t(connection_());
    const auto r = t.exec_params("SELECT h.reason, h.operator, h.created_at FROM player_holds h JOIN players p "
                                 "ON p.id = h.player_id WHERE p.referral_code = $1",
                                 code);
    if (r.empty())
        return std::nullopt;
    return PlayerHold{r[0][0].as<std::string>(), r[0][1].as<std::string>(), r[0][2].as<std::int64_t>()};
}

// Lists at most the 500 latest redemptions, with the higher player id first when times are equal.
// An unknown code yields an empty list.
std::vector<Redeemer> PostgresDeskStore::redeemersOf(const std::string& code)
{
    pqxx::nontransaction t(connection_());
    std::vector<Redeemer> list;
    for (const auto& r : t.exec_params("SELECT p.referral_code, COALESCE(r.address, ''), r.created_at FROM referrals r "
                                       "JOIN players p ON p.id = r.player_id "
                                       "WHERE r.referrer_id = (SELECT id FROM players WHERE referral_code = $1) "
                                       "ORDER BY r.created_at DESC, p.id DESC LIMIT 500",
                                       code))
        list.push_back(Redeemer{r[0].as<std::string>(), r[1].as<std::string>(), r[2].as<std::int64_t>()});
    return list;
}

FlaggedDay PostgresDeskStore::flagged(const std::string& day)
{
    // The report store is created on the first call and reused afterwards, so a console that never
    // asks for flags does not build it.
    if (!reports_)
        reports_ = std::make_unique<PostgresOperatorStore>(url_);
    return FlaggedDay{reports_->flaggedPlayers(day), reports_->flaggedAddresses(day)};
}

} // namespace zorvane::server
