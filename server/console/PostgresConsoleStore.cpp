/*
 * Keeps the operator console's data in PostgreSQL: accounts, sessions, figures, withdrawals,
 * balances, content and the audit trail. Each public method opens its own transaction on the
 * connection from db() and hands it to the helpers, because a connection carries one transaction
 * at a time. Changes made in a pqxx::work count only once commit() is reached, so an early return
 * undoes them. Reads made of several queries use a Snapshot, so that their parts agree with each
 * other. Balance and content changes write their audit row in the same transaction, while account
 * changes leave it to a separate recordAction() call.
 */
#include "console/PostgresConsoleStore.hpp"

#include "console/DaySeries.hpp"
#include "console/PostgresDeskStore.hpp"

#include "store/ContentKeys.hpp"
#include "store/LedgerReasons.hpp"
#include "store/PostgresOperatorStore.hpp"
#include "store/PostgresDeadline.hpp"
#include "store/PostgresSchema.hpp"

#include <fmt/format.h>
#include <map>
#include <pqxx/pqxx>

namespace zorvane::server {
namespace {

using Snapshot = pqxx::transaction<pqxx::repeatable_read, pqxx::read_only>;

// The LEFT JOIN keeps withdrawals that have no pay or reject action yet; their last four columns
// are null. Audit targets are text, hence the cast of the id. The trailing space lets callers
// append their own WHERE. Rows go to withdrawalFromRow, so a change to the columns here must be
// matched there.
constexpr const char* kWithdrawalSelect =
    "SELECT w.id, p.referral_code, w.points, w.method, w.destination, w.status, w.day, w.created_at, "
    "a.operator, a.action, a.created_at, a.detail "
    "FROM withdrawals w JOIN players p ON p.id = w.player_id "
    "LEFT JOIN operator_actions a ON a.action IN ('pay', 'reject') AND a.target = w.id::text ";

std::optional<ConsoleWithdrawal> withdrawalById(pqxx::transaction_base& t, std::int64_t id)
{
    // Runs inside the caller's transaction, and so sees changes it has not committed yet.
    const auto r = t.exec_params(std::string(kWithdrawalSelect) + "WHERE w.id = $1", id);
    if (r.empty())
        return std::nullopt;
    return withdrawalFromRow(r[0]);
}

std::vector<PlayerFlag> flagsOf(pqxx::transaction_base& t, std::int64_t playerId)
{
    std::vector<PlayerFlag> flags;
    // Newest days first, so the limit cuts off the oldest refusals.
    for (const auto& r : t.exec_params("SELECT day, control, count FROM player_refusals WHERE player_id = $1 "
                                       "ORDER BY day DESC, control LIMIT 60",
                                       playerId))
        flags.push_back(PlayerFlag{r[0].as<std::string>(), r[1].as<std::string>(), r[2].as<std::int64_t>()});
    return flags;
}

void record(pqxx::transaction_base& t, const std::string& operatorName, const char* action, const std::string& target,
            const std::string& detail, std::int64_t now, const std::optional<std::string>& previous = {})
{
    // Uses the caller's transaction, so the audit row and the change it describes are kept or lost
    // together. Without a previous value the column is null.
    t.exec_params("INSERT INTO operator_actions(operator, action, target, detail, created_at, previous) "
                  "VALUES ($1, $2, $3, $4, $5, $6)",
                  operatorName, action, target, detail, now, previous);
}

// Columns operator, action, target, detail, created_at, previous.
OperatorAction actionFrom(const pqxx::row& r)
{
    return OperatorAction{r[0].as<std::string>(), r[1].as<std::string>(), r[2].as<std::string>(),
                          r[3].as<std::string>(), r[4].as<std::int64_t>(), r[5].as<std::optional<std::string>>()};
}

// Columns id, name, created_at, role first.
OperatorAccount accountFrom(const pqxx::row& r)
{
    // A role this program does not know is read as viewer, the one with the fewest rights.
    return OperatorAccount{r[0].as<std::int64_t>(), r[1].as<std::string>(), r[2].as<std::int64_t>(),
                           parseRole(r[3].as<std::string>()).value_or(OperatorRole::viewer)};
}

std::string hexOf(const Digest& digest) { return toHex(digest); }

} // namespace

PostgresConsoleStore::PostgresConsoleStore(const std::string& url) : url_(url), connection_(connectPostgres(url))
{
    // The schema is brought up to date before anything else uses the connection.
    migratePostgres(*connection_);
    // The desk store gets a function rather than a reference, because db() may replace the
    // connection and a kept reference would then dangle. The function holds this, so the object
    // must stay where it is while desk_ lives.
    desk_ = std::make_unique<PostgresDeskStore>([this]() -> pqxx::connection& { return db(); }, url);
}

// Defined here, where PostgresDeskStore is a complete type, as deleting it through a unique_ptr
// requires.
PostgresConsoleStore::~PostgresConsoleStore() = default;

// The reference is good until a later call replaces the connection, so it should be fetched afresh
// for each transaction and not kept.
pqxx::connection& PostgresConsoleStore::db()
{
    // A connection the server closed while it sat idle (a restart) is
    // replaced before a login uses it.
    if (!connection_ || !connection_->is_open() || idleConnectionClosed(connection_->sock()))
        connection_ = connectPostgres(url_);
    return *connection_;
}

Result<Done> PostgresConsoleStore::addOperator(const std::string& name, const std::string& passwordHash,
                                               OperatorRole role, std::int64_t now)
{
    pqxx::work t(db());
    // The insert itself finds a taken name: on a conflict it does nothing and returns no row.
    // Looking first and inserting afterwards would let two callers both see the name as free.
    const auto r = t.exec_params("INSERT INTO operators(name, password_hash, created_at, role) VALUES ($1, $2, $3, $4) "
                                 "ON CONFLICT (name) DO NOTHING RETURNING id",
                                 name, passwordHash, now, std::string(roleName(role)));
    if (r.empty())
        return Result<Done>::fail(Failure::conflict, "an operator of that name exists");
    t.commit();
    return Result<Done>::success({});
}

Result<Done> PostgresConsoleStore::removeOperator(const std::string& name)
{
    pqxx::work t(db());
    // RETURNING gives a row only if something was deleted, which tells an unknown name from a
    // removed one.
    const auto r = t.exec_params("DELETE FROM operators WHERE name = $1 RETURNING id", name);
    if (r.empty())
        return Result<Done>::fail(Failure::notFound, "no operator of that name");
    // Its sessions go with it (ON DELETE CASCADE).
    t.commit();
    return Result<Done>::success({});
}

std::vector<OperatorAccount> PostgresConsoleStore::operators()
{
    pqxx::nontransaction t(db());
    std::vector<OperatorAccount> accounts;
    // The "C" collation sorts by bytes whatever the database's locale, so "Zoe" comes before
    // "adam".
    for (const auto& r : t.exec("SELECT id, name, created_at, role FROM operators ORDER BY name COLLATE \"C\""))
        accounts.push_back(accountFrom(r));
    return accounts;
}

std::optional<OperatorCredential> PostgresConsoleStore::credential(const std::string& name)
{
    pqxx::nontransaction t(db());
    const auto r = t.exec_params(
        "SELECT id, name, created_at, role, password_hash, totp_secret FROM operators WHERE name = $1", name);
    if (r.empty())
        return std::nullopt;
    // The first four columns are in the order accountFrom expects; the hash and secret follow. A
    // null secret becomes an empty optional, meaning no second factor.
    return OperatorCredential{accountFrom(r[0]), r[0][4].as<std::string>(), r[0][5].as<std::optional<std::string>>()};
}

Result<Done> PostgresConsoleStore::setPassword(const std::string& name, const std::string& passwordHash)
{
    pqxx::work t(db());
    const auto r = t.exec_params("UPDATE operators SET password_hash = $2 WHERE name = $1 RETURNING id", name, passwordHash);
    if (r.empty())
        return Result<Done>::fail(Failure::notFound, "no operator of that name");
    // In the same transaction as the new hash, so there is no moment when the new password holds
    // but sessions opened under the old one still work.
    t.exec_params("DELETE FROM operator_sessions WHERE operator_id = $1", r[0][0].as<std::int64_t>());
    t.commit();
    return Result<Done>::success({});
}

Result<Done> PostgresConsoleStore::setSecondFactor(const std::string& name, const std::optional<std::string>& totpSecret)
{
    pqxx::work t(db());
    // An empty optional is stored as null and removes the factor. The last used step belonged to
    // the former secret; left in place, it could refuse codes of a new one.
    const auto r = t.exec_params(
        "UPDATE operators SET totp_secret = $2, totp_last_step = NULL WHERE name = $1 RETURNING id", name, totpSecret);
    if (r.empty())
        return Result<Done>::fail(Failure::notFound, "no operator of that name");
    // Sessions opened under the former setting end together with the change.
    t.exec_params("DELETE FROM operator_sessions WHERE operator_id = $1", r[0][0].as<std::int64_t>());
    t.commit();
    return Result<Done>::success({});
}

bool PostgresConsoleStore::useTotpStep(std::int64_t operatorId, std::int64_t step)
{
    pqxx::work t(db());
    // Accepts a time step once and only moving forward: after step 100, both 100 and 99 are
    // refused and 101 is accepted. Test and update are one statement, so of two logins bringing
    // the same code at once, the second waits for the row, finds the step used and gets no row.
    const auto r = t.exec_params("UPDATE operators SET totp_last_step = $2 "
                                 "WHERE id = $1 AND (totp_last_step IS NULL OR totp_last_step < $2) RETURNING id",
                                 operatorId, step);
    t.commit();
    // False means the step was already used or passed, or that there is no such operator.
    return !r.empty();
}

void PostgresConsoleStore::createSession(const Digest& tokenHash, std::int64_t operatorId, std::int64_t now,
                                         std::int64_t expiresAt)
{
    pqxx::work t(db());
    // Expired sessions are cleared out whenever a new one is made, which keeps the table from
    // filling with them.
    t.exec_params("DELETE FROM operator_sessions WHERE expires_at <= $1", now);
    // The digest travels as hex text and is stored as bytes. Only this hash reaches the table, so
    // its rows cannot be used as tokens.
    t.exec_params("INSERT INTO operator_sessions(token_hash, operator_id, created_at, expires_at) "
                  "VALUES (decode($1, 'hex'), $2, $3, $4)",
                  hexOf(tokenHash), operatorId, now, expiresAt);
    t.commit();
}

std::optional<OperatorAccount> PostgresConsoleStore::session(const Digest& tokenHash, std::int64_t now)
{
    pqxx::nontransaction t(db());
    // A session whose expiry equals now is already over, in line with the <= that deletes it in
    // createSession. Name and role come from the operator's row at each lookup, not from a copy in
    // the session.
    const auto r = t.exec_params("SELECT o.id, o.name, o.created_at, o.role FROM operator_sessions s "
                                 "JOIN operators o ON o.id = s.operator_id "
                                 "WHERE s.token_hash = decode($1, 'hex') AND s.expires_at > $2",
                                 hexOf(tokenHash), now);
    if (r.empty())
        return std::nullopt;
    return accountFrom(r[0]);
}

void PostgresConsoleStore::endSession(const Digest& tokenHash)
{
    // A nontransaction has each statement take effect at once, so there is no commit. Ending a
    // session that is already gone does nothing.
    pqxx::nontransaction t(db());
    t.exec_params("DELETE FROM operator_sessions WHERE token_hash = decode($1, 'hex')", hexOf(tokenHash));
}

void PostgresConsoleStore::endSessionsOf(std::int64_t operatorId)
{
    pqxx::nontransaction t(db());
    // Ends the operator's sessions on all devices, including the one that asked for it.
    t.exec_params("DELETE FROM operator_sessions WHERE operator_id = $1", operatorId);
}

DashboardFigures PostgresConsoleStore::dashboard(const DayWindow& window)
{
    DashboardFigures f = DaySeries::emptyFigures(window);
    const std::size_t n = window.days.size();
    // An empty window has no first or last day, and the back() and front() calls below need one.
    if (n == 0)
        return f;
    const std::string& today = window.days.back();
    const std::string& first = window.days.front();
    // Seven days counting today: in a window of 30 days this is index 23, leaving 23 to 29. A
    // window shorter than a week starts at its first day.
    const std::string& weekStart = window.days[n >= 7 ? n - 7 : 0];
    const DaySeries series(window);

    // All the queries below see the database at one moment, so a withdrawal decided meanwhile
    // cannot show up as both pending and paid.
    Snapshot t(db());
    // SUM over no rows is null, hence the COALESCE, and over bigint it gives numeric, hence the
    // cast back.
    const auto players = t.exec("SELECT COUNT(*), COALESCE(SUM(coins), 0)::bigint FROM players");
    f.players = players[0][0].as<std::int64_t>();
    f.outstandingCoins = players[0][1].as<std::int64_t>();
    // Days without a row keep their value from emptyFigures, and days outside the window are
    // skipped.
    for (const auto& r : t.exec_params("SELECT day, COUNT(*) FROM usage_marks WHERE kind = 'seen' AND day >= $1 "
                                       "GROUP BY day",
                                       first))
        if (const auto at = series.indexOfDay(r[0].as<std::string>()))
            f.seenPerDay[*at] = r[1].as<std::int64_t>();
    f.seenToday = f.seenPerDay.back();
    // Has to be its own query: a player seen on three days counts once here, but three times in a
    // sum of seenPerDay.
    f.seenLast7Days = t.exec_params("SELECT COUNT(DISTINCT player_id) FROM usage_marks WHERE kind = 'seen' AND day >= $1",
                                    weekStart)[0][0]
                          .as<std::int64_t>();
    f.impressionsToday =
        t.exec_params("SELECT COALESCE(SUM(count), 0)::bigint FROM usage_marks WHERE kind = 'impression' AND day = $1",
                      today)[0][0]
            .as<std::int64_t>();
    // The ledger holds seconds rather than days, so the database sums by time bucket and
    // indexOfBucket finds the day of each. Several buckets may fall on one day, hence the +=. Only
    // constants of the program are formatted into the text; the start time is bound as a
    // parameter.
    for (const auto& r : t.exec_params(fmt::format("SELECT created_at / {0}, SUM(delta)::bigint FROM ledger "
                                                   "WHERE created_at >= $1 AND delta > 0 AND reason IN {1} GROUP BY 1",
                                                   kBucketSeconds, ledger::kEarningReasonsSql),
                                       window.since))
        if (const auto at = series.indexOfBucket(r[0].as<std::int64_t>()))
            f.issuedPerDay[*at] += r[1].as<std::int64_t>();
    f.coinsIssuedToday = f.issuedPerDay.back();
    // Counted on the day of the request, whatever became of the withdrawal later.
    for (const auto& r : t.exec_params("SELECT day, SUM(points)::bigint FROM withdrawals WHERE day >= $1 GROUP BY day",
                                       first))
        if (const auto at = series.indexOfDay(r[0].as<std::string>()))
            f.withdrawnPerDay[*at] = r[1].as<std::int64_t>();
    // Counted by the time of the decision instead: a withdrawal requested on Monday and paid on
    // Wednesday is in withdrawnPerDay for Monday and in paidPerDay for Wednesday. Rejected ones go
    // to refundedPerDay.
    for (const auto& r : t.exec_params(fmt::format("SELECT decided_at / {0}, status, SUM(points)::bigint FROM withdrawals "
                                                   "WHERE decided_at >= $1 AND status IN ('paid', 'rejected') "
                                                   "GROUP BY decided_at / {0}, status",
                                                   kBucketSeconds),
                                       window.since))
        if (const auto at = series.indexOfBucket(r[0].as<std::int64_t>()))
            (r[1].as<std::string>() == "paid" ? f.paidPerDay : f.refundedPerDay)[*at] += r[2].as<std::int64_t>();
    // A player refused by several controls today counts once.
    f.flaggedToday = t.exec_params("SELECT COUNT(DISTINCT player_id) FROM player_refusals WHERE day = $1", today)[0][0]
                         .as<std::int64_t>();
    // Not limited to the window: a request still waiting from before its first day is included.
    const auto pending =
        t.exec("SELECT COUNT(*), COALESCE(SUM(points), 0)::bigint FROM withdrawals WHERE status = 'pending'");
    f.pendingWithdrawals = pending[0][0].as<std::int64_t>();
    f.pendingCoins = pending[0][1].as<std::int64_t>();
    return f;
}

std::vector<OperatorAction> PostgresConsoleStore::recentActions(int limit)
{
    pqxx::nontransaction t(db());
    std::vector<OperatorAction> actions;
    // Ordered by id rather than time, so actions recorded within the same second keep a fixed
    // order.
    for (const auto& r : t.exec_params("SELECT operator, action, target, detail, created_at, previous "
                                       "FROM operator_actions ORDER BY id DESC LIMIT $1",
                                       limit))
        actions.push_back(actionFrom(r));
    return actions;
}

ActionPage PostgresConsoleStore::actions(std::int64_t offset, int limit)
{
    Snapshot t(db());
    ActionPage page;
    // The total and the page come from one snapshot, so an action recorded in between cannot make
    // them disagree. An offset of 50 with a limit of 25 gives the 51st to 75th newest.
    page.total = t.exec("SELECT COUNT(*) FROM operator_actions")[0][0].as<std::int64_t>();
    for (const auto& r : t.exec_params("SELECT operator, action, target, detail, created_at, previous "
                                       "FROM operator_actions ORDER BY id DESC LIMIT $1 OFFSET $2",
                                       limit, offset))
        page.actions.push_back(actionFrom(r));
    return page;
}

void PostgresConsoleStore::recordAction(const OperatorAction& action)
{
    pqxx::work t(db());
    // For changes made elsewhere: the time and the previous value are the caller's, and the row
    // has a transaction of its own.
    record(t, action.operatorName, action.action.c_str(), action.target, action.detail, action.at, action.previous);
    t.commit();
}

std::vector<ConsoleWithdrawal> PostgresConsoleStore::withdrawals(const WithdrawalFilter& filter)
{
    // Pending withdrawals are listed oldest first, so the limit keeps those that have waited
    // longest. Any other listing starts with the newest.
    const bool queue = filter.status && *filter.status == "pending";
    pqxx::nontransaction t(db());
    // An absent filter is passed as an empty string, which the condition takes as a match for all
    // rows, so one statement serves every combination of filters.
    const auto r = t.exec_params(std::string(kWithdrawalSelect) +
                                     "WHERE ($1 = '' OR w.status = $1) AND ($2 = '' OR w.method = $2) ORDER BY w.id " +
                                     (queue ? "" : "DESC ") + "LIMIT $3",
                                 filter.status.value_or(""), filter.method.value_or(""), filter.limit);
    std::vector<ConsoleWithdrawal> rows;
    for (const auto& row : r)
        rows.push_back(withdrawalFromRow(row));
    return rows;
}

std::vector<EarningHistory> PostgresConsoleStore::earningHistories(const std::vector<std::string>& playerCodes,
                                                                   const DayWindow& window)
{
    std::vector<EarningHistory> histories;
    // Maps a player's id to a position in histories. Positions stay valid while the vector grows,
    // which pointers to its elements would not.
    std::map<std::int64_t, std::size_t> byPlayer;
    Snapshot t(db());
    for (const auto& code : playerCodes) {
        const auto r = t.exec_params("SELECT id, referral_code, coins, created_at FROM players WHERE referral_code = $1",
                                     code);
        // Unknown codes and repeats are skipped, so the answer can be shorter than playerCodes and
        // must be matched by playerCode, not by position.
        if (r.empty() || byPlayer.contains(r[0][0].as<std::int64_t>()))
            continue;
        EarningHistory h;
        h.playerCode = r[0][1].as<std::string>();
        h.balance = r[0][2].as<std::int64_t>();
        h.createdAt = r[0][3].as<std::int64_t>();
        // One zero for each day of the window, so days without earnings need no row from the query
        // below.
        h.earnedPerDay.assign(window.days.size(), 0);
        byPlayer.emplace(r[0][0].as<std::int64_t>(), histories.size());
        histories.push_back(std::move(h));
    }
    if (histories.empty())
        return histories;
    // Builds a PostgreSQL array literal such as "{3,17}", so that one query covers all the
    // players. The ids are integers read from the database and need no quoting.
    std::string ids = "{";
    for (const auto& [id, at] : byPlayer)
        ids += (ids.size() > 1 ? "," : "") + std::to_string(id);
    ids += "}";
    const DaySeries series(window);
    // One pass over the ledger gives both the lifetime total and the daily figures. Earnings from
    // before the window are gathered in bucket -1: a player with 500 coins from earlier and 200
    // within it gets two or more rows, an earnedTotal of 700, and 200 spread over earnedPerDay.
    for (const auto& r : t.exec_params(
             fmt::format("SELECT player_id, CASE WHEN created_at >= $2 THEN created_at / {0} ELSE -1 END AS bucket, "
                         "SUM(delta)::bigint FROM ledger WHERE player_id = ANY($1::bigint[]) AND delta > 0 "
                         "AND reason IN {1} GROUP BY player_id, bucket",
                         kBucketSeconds, ledger::kEarningReasonsSql),
             ids, window.since)) {
        auto& h = histories[byPlayer.at(r[0].as<std::int64_t>())];
        const auto bucket = r[1].as<std::int64_t>();
        const auto sum = r[2].as<std::int64_t>();
        h.earnedTotal += sum;
        // Bucket -1 has already been added to the total and belongs to no day.
        if (bucket >= 0)
            if (const auto at = series.indexOfBucket(bucket))
                h.earnedPerDay[*at] += sum;
    }
    // Rejected withdrawals are left out, as their coins were refunded; pending ones count as
    // withdrawn.
    for (const auto& r : t.exec_params("SELECT player_id, SUM(points)::bigint FROM withdrawals "
                                       "WHERE player_id = ANY($1::bigint[]) AND status <> 'rejected' GROUP BY player_id",
                                       ids))
        histories[byPlayer.at(r[0].as<std::int64_t>())].withdrawnTotal = r[1].as<std::int64_t>();
    for (const auto& [id, at] : byPlayer)
        histories[at].flags = flagsOf(t, id);
    return histories;
}

Result<ConsoleWithdrawal> PostgresConsoleStore::decideWithdrawal(std::int64_t id, bool pay,
                                                                 const std::string& operatorName, std::int64_t now)
{
    pqxx::work t(db());
    // The decision is made inside this transaction. On a refusal the error is passed on under this
    // method's result type, and leaving without a commit keeps nothing.
    const auto decided = decidePendingWithdrawal(t, id, pay, now, DecisionNote{{}, {}, operatorName});
    if (!decided)
        return decided.as<ConsoleWithdrawal>();
    // Read back before the commit, so the answer shows the row as this decision left it and not as
    // a later change might.
    auto row = withdrawalById(t, id);
    t.commit();
    return Result<ConsoleWithdrawal>::success(std::move(*row));
}

std::optional<PlayerDetail> PostgresConsoleStore::player(const std::string& canonicalCode, int ledgerLimit)
{
    Snapshot t(db());
    PlayerDetail p;
    // Fills p and returns the player's id, which the queries below use in place of the code.
    const auto found = readPlayerReport(t, canonicalCode, p);
    if (!found)
        return std::nullopt;
    const auto id = *found;
    // The limit applies to ledger lines only; withdrawals are listed in full.
    for (const auto& l : t.exec_params("SELECT id, delta, reason, balance_after, created_at FROM ledger "
                                       "WHERE player_id = $1 ORDER BY id DESC LIMIT $2",
                                       id, ledgerLimit))
        p.ledger.push_back(LedgerLine{l[0].as<std::int64_t>(), l[1].as<std::int64_t>(), l[2].as<std::string>(),
                                      l[3].as<std::int64_t>(), l[4].as<std::int64_t>()});
    for (const auto& w : t.exec_params(std::string(kWithdrawalSelect) + "WHERE w.player_id = $1 ORDER BY w.id DESC", id))
        p.withdrawals.push_back(withdrawalFromRow(w));
    p.flags = flagsOf(t, id);
    return p;
}

// Adds delta, which may be negative, to a player's coins and returns the new balance. One
// statement updates the player and writes the ledger line from the updated row, so the two cannot
// disagree. With 300 coins, a delta of -200 leaves 100 and a line with balance_after 100; a delta
// of -500 matches no row, so neither table changes.
Result<std::int64_t> PostgresConsoleStore::adjustBalance(const std::string& canonicalCode, std::int64_t delta,
                                                        const std::string& reason, const std::string& operatorName,
                                                        std::int64_t now)
{
    using Answer = Result<std::int64_t>;
    pqxx::work t(db());
    // The balance changes in the statement, never read and written back.
    const auto changed = t.exec_params(
        "WITH changed AS (UPDATE players SET coins = coins + $2::bigint WHERE referral_code = $1 "
        "AND coins + $2::bigint >= 0 RETURNING id, coins) "
        "INSERT INTO ledger(player_id, delta, reason, balance_after, created_at) "
        "SELECT id, $2::bigint, $3, coins, $4::bigint FROM changed RETURNING balance_after",
        canonicalCode, delta, fmt::format("{} by {}: {}", ledger::kAdjustment, operatorName, reason), now);
    // No row means either an unknown code or a balance that would fall below zero. The second
    // query tells them apart, and gives the balance for the message.
    if (changed.empty()) {
        const auto existing = t.exec_params("SELECT coins FROM players WHERE referral_code = $1", canonicalCode);
        if (existing.empty())
            return Answer::fail(Failure::notFound, "no player with that referral code");
        return Answer::fail(Failure::conflict,
                            fmt::format("the balance is only {} coins", existing[0][0].as<std::int64_t>()));
    }
    // The sign is always written, as in "+50 coins" or "-50 coins", and the audit row is committed
    // together with the balance.
    record(t, operatorName, "adjust", canonicalCode, fmt::format("{:+} coins: {}", delta, reason), now);
    const auto balance = changed[0][0].as<std::int64_t>();
    t.commit();
    return Answer::success(balance);
}

std::vector<std::pair<std::string, std::string>> PostgresConsoleStore::content()
{
    pqxx::nontransaction t(db());
    std::vector<std::pair<std::string, std::string>> entries;
    // Byte order again, so the listing does not depend on the database's locale.
    for (const auto& r : t.exec("SELECT key, value FROM content ORDER BY key COLLATE \"C\""))
        entries.emplace_back(r[0].as<std::string>(), r[1].as<std::string>());
    return entries;
}

Result<Done> PostgresConsoleStore::setContent(const std::string& key, const std::string& value,
                                              const std::string& operatorName, std::int64_t now)
{
    // Only keys known to the program are stored; others are refused before the database is asked.
    if (!findContentKey(key))
        return Result<Done>::fail(Failure::notFound, "unknown content key");
    pqxx::work t(db());
    // FOR UPDATE locks an existing row until the commit, so another change to the same key waits
    // and the previous value recorded below is the one really replaced.
    const auto before = t.exec_params("SELECT value FROM content WHERE key = $1 FOR UPDATE", key);
    // A key with no row yet has no previous value, which is kept distinct from an empty one.
    const auto previous = before.empty() ? std::nullopt : std::optional<std::string>(before[0][0].as<std::string>());
    // Serves both the first setting of a key and later changes to it.
    t.exec_params("INSERT INTO content(key, value, updated_at) VALUES ($1, $2, $3) "
                  "ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at",
                  key, value, now);
    // The audit row holds both the new value and the one it replaced, so the content's history can
    // be read from operator_actions.
    record(t, operatorName, "content", key, value, now, previous);
    t.commit();
    return Result<Done>::success({});
}

} // namespace zorvane::server
