/*
 * Keeps the console's accounts, sessions, dashboard figures and audit trail in PostgreSQL, over
 * the one connection that db() hands out. Changes that touch several rows run in a pqxx::work,
 * which rolls back unless it is committed, so an early return with a failure leaves nothing
 * behind. Single statements use a nontransaction and take effect at once, while reads that must
 * agree with each other share a Snapshot. Account changes write no audit row themselves;
 * recordAction adds one in a transaction of its own.
 */
#include "store/PostgresOperatorStore.hpp"

#include "store/DaySeries.hpp"
#include "store/LedgerReasons.hpp"

#include <fmt/format.h>
#include <pqxx/pqxx>

namespace zorvane::server {
namespace {

using Snapshot = pqxx::transaction<pqxx::repeatable_read, pqxx::read_only>;

// Columns operator, action, target, detail, created_at, previous.
OperatorAction actionFrom(const pqxx::row& r)
{
    return OperatorAction{r[0].as<std::string>(), r[1].as<std::string>(), r[2].as<std::string>(),
                          r[3].as<std::string>(), r[4].as<std::int64_t>(), r[5].as<std::optional<std::string>>()};
}

// Columns id, name, created_at, role first.
OperatorAccount accountFrom(const pqxx::row& r)
{
    // A role text that parseRole does not know reads as viewer instead of failing the whole query.
    return OperatorAccount{r[0].as<std::int64_t>(), r[1].as<std::string>(), r[2].as<std::int64_t>(),
                           parseRole(r[3].as<std::string>()).value_or(OperatorRole::viewer)};
}

// Hashes travel as hex text, and each statement turns them back into bytes with decode($1, 'hex').
std::string hexOf(const Digest& digest) { return toHex(digest); }

} // namespace

Result<Done> PostgresOperatorStore::addOperator(const std::string& name, const std::string& passwordHash,
                                               OperatorRole role, std::int64_t now)
{
    pqxx::work t(db());
    // A taken name inserts nothing and so returns no row, which is how the conflict is noticed
    // without an exception. The database decides this, so two processes adding the same name at
    // once cannot both succeed.
    const auto r = t.exec_params("INSERT INTO operators(name, password_hash, created_at, role) VALUES ($1, $2, $3, $4) "
                                 "ON CONFLICT (name) DO NOTHING RETURNING id",
                                 name, passwordHash, now, std::string(roleName(role)));
    if (r.empty())
        return Result<Done>::fail(Failure::conflict, "an operator of that name exists");
    t.commit();
    return Result<Done>::success({});
}

Result<Done> PostgresOperatorStore::removeOperator(const std::string& name)
{
    pqxx::work t(db());
    const auto r = t.exec_params("DELETE FROM operators WHERE name = $1 RETURNING id", name);
    if (r.empty())
        return Result<Done>::fail(Failure::notFound, "no operator of that name");
    // Its sessions go with it (ON DELETE CASCADE).
    t.commit();
    return Result<Done>::success({});
}

std::vector<OperatorAccount> PostgresOperatorStore::operators()
{
    pqxx::nontransaction t(db());
    std::vector<OperatorAccount> accounts;
    // The "C" collation gives byte order, so the list does not depend on the locale the database
    // was created with.
    for (const auto& r : t.exec("SELECT id, name, created_at, role FROM operators ORDER BY name COLLATE \"C\""))
        accounts.push_back(accountFrom(r));
    return accounts;
}

std::optional<OperatorCredential> PostgresOperatorStore::credential(const std::string& name)
{
    pqxx::nontransaction t(db());
    const auto r = t.exec_params(
        "SELECT id, name, created_at, role, password_hash, totp_secret FROM operators WHERE name = $1", name);
    if (r.empty())
        return std::nullopt;
    return OperatorCredential{accountFrom(r[0]), r[0][4].as<std::string>(), r[0][5].as<std::optional<std::string>>()};
}

Result<Done> PostgresOperatorStore::setPassword(const std::string& name, const std::string& passwordHash)
{
    pqxx::work t(db());
    const auto r = t.exec_params("UPDATE operators SET password_hash = $2 WHERE name = $1 RETURNING id", name, passwordHash);
    if (r.empty())
        return Result<Done>::fail(Failure::notFound, "no operator of that name");
    // In the same transaction as the new hash: either the password changes and the old sessions
    // are gone, or neither happens.
    t.exec_params("DELETE FROM operator_sessions WHERE operator_id = $1", r[0][0].as<std::int64_t>());
    t.commit();
    return Result<Done>::success({});
}

Result<Done> PostgresOperatorStore::setSecondFactor(const std::string& name, const std::optional<std::string>& totpSecret)
{
    pqxx::work t(db());
    // The last used step belongs to the old secret, so it is cleared with it. Otherwise, if step
    // 100 had been used before the change, a code from the new secret in that same step would be
    // refused. A nullopt secret is stored as NULL.
    const auto r = t.exec_params(
        "UPDATE operators SET totp_secret = $2, totp_last_step = NULL WHERE name = $1 RETURNING id", name, totpSecret);
    if (r.empty())
        return Result<Done>::fail(Failure::notFound, "no operator of that name");
    t.exec_params("DELETE FROM operator_sessions WHERE operator_id = $1", r[0][0].as<std::int64_t>());
    t.commit();
    return Result<Done>::success({});
}

bool PostgresOperatorStore::useTotpStep(std::int64_t operatorId, std::int64_t step)
{
    pqxx::work t(db());
    // Check and update are one statement, so of two logins with the same code only one gets a row
    // back: the second waits for the row lock and then tests the new value. With 100 stored, 101
    // is taken while 100 and 99 are refused. An unknown operator id also answers false.
    const auto r = t.exec_params("UPDATE operators SET totp_last_step = $2 "
                                 "WHERE id = $1 AND (totp_last_step IS NULL OR totp_last_step < $2) RETURNING id",
                                 operatorId, step);
    t.commit();
    return !r.empty();
}

void PostgresOperatorStore::createSession(const Digest& tokenHash, std::int64_t operatorId, std::int64_t now,
                                         std::int64_t expiresAt)
{
    pqxx::work t(db());
    // Each new session clears out the expired ones. This only saves space, as session() tests the
    // expiry itself; both treat a session whose expires_at equals now as ended.
    t.exec_params("DELETE FROM operator_sessions WHERE expires_at <= $1", now);
    t.exec_params("INSERT INTO operator_sessions(token_hash, operator_id, created_at, expires_at) "
                  "VALUES (decode($1, 'hex'), $2, $3, $4)",
                  hexOf(tokenHash), operatorId, now, expiresAt);
    t.commit();
}

std::optional<OperatorAccount> PostgresOperatorStore::session(const Digest& tokenHash, std::int64_t now)
{
    pqxx::nontransaction t(db());
    // Name and role come from the operators row at each lookup, not from a copy made at login, so
    // a changed role counts from the next request on.
    const auto r = t.exec_params("SELECT o.id, o.name, o.created_at, o.role FROM operator_sessions s "
                                 "JOIN operators o ON o.id = s.operator_id "
                                 "WHERE s.token_hash = decode($1, 'hex') AND s.expires_at > $2",
                                 hexOf(tokenHash), now);
    if (r.empty())
        return std::nullopt;
    return accountFrom(r[0]);
}

void PostgresOperatorStore::endSession(const Digest& tokenHash)
{
    pqxx::nontransaction t(db());
    t.exec_params("DELETE FROM operator_sessions WHERE token_hash = decode($1, 'hex')", hexOf(tokenHash));
}

void PostgresOperatorStore::endSessionsOf(std::int64_t operatorId)
{
    pqxx::nontransaction t(db());
    t.exec_params("DELETE FROM operator_sessions WHERE operator_id = $1", operatorId);
}

DashboardFigures PostgresOperatorStore::dashboard(const DayWindow& window)
{
    DashboardFigures f = DaySeries::emptyFigures(window);
    const std::size_t n = window.days.size();
    // front() and back() below need at least one day.
    if (n == 0)
        return f;
    const std::string& today = window.days.back();
    const std::string& first = window.days.front();
    // The week includes today: with 30 days it starts at days[23], which leaves indexes 23 to 29.
    // A window shorter than 7 days starts at its first day.
    const std::string& weekStart = window.days[n >= 7 ? n - 7 : 0];
    const DaySeries series(window);

    Snapshot t(db());
    // SUM over bigint gives numeric in PostgreSQL, hence the cast back, and NULL over no rows,
    // hence the COALESCE.
    const auto players = t.exec("SELECT COUNT(*), COALESCE(SUM(coins), 0)::bigint FROM players");
    f.players = players[0][0].as<std::int64_t>();
    f.outstandingCoins = players[0][1].as<std::int64_t>();
    // Days without marks get no row and keep the value from emptyFigures; a day the series has no
    // index for is skipped.
    for (const auto& r : t.exec_params("SELECT day, COUNT(*) FROM usage_marks WHERE kind = 'seen' AND day >= $1 "
                                       "GROUP BY day",
                                       first))
        if (const auto at = series.indexOfDay(r[0].as<std::string>()))
            f.seenPerDay[*at] = r[1].as<std::int64_t>();
    f.seenToday = f.seenPerDay.back();
    // Counted afresh rather than summed from seenPerDay: a player seen on three days of the week
    // counts once here but three times in the sum.
    f.seenLast7Days = t.exec_params("SELECT COUNT(DISTINCT player_id) FROM usage_marks WHERE kind = 'seen' AND day >= $1",
                                    weekStart)[0][0]
                          .as<std::int64_t>();
    f.impressionsToday =
        t.exec_params("SELECT COALESCE(SUM(count), 0)::bigint FROM usage_marks WHERE kind = 'impression' AND day = $1",
                      today)[0][0]
            .as<std::int64_t>();
    // Grouped by time bucket, not by day, and the series maps each bucket to its day. Several
    // buckets can fall on the same day, so the amounts are added, where the queries by day above
    // and below simply assign.
    for (const auto& r : t.exec_params(fmt::format("SELECT created_at / {0}, SUM(delta)::bigint FROM ledger "
                                                   "WHERE created_at >= $1 AND delta > 0 AND reason IN {1} GROUP BY 1",
                                                   kBucketSeconds, ledger::kEarningReasonsSql),
                                       window.since))
        if (const auto at = series.indexOfBucket(r[0].as<std::int64_t>()))
            f.issuedPerDay[*at] += r[1].as<std::int64_t>();
    f.coinsIssuedToday = f.issuedPerDay.back();
    for (const auto& r : t.exec_params("SELECT day, SUM(points)::bigint FROM withdrawals WHERE day >= $1 GROUP BY day",
                                       first))
        if (const auto at = series.indexOfDay(r[0].as<std::string>()))
            f.withdrawnPerDay[*at] = r[1].as<std::int64_t>();
    // A withdrawal counts on the day it was decided, not the day it was requested, so these two
    // series need not add up to withdrawnPerDay.
    for (const auto& r : t.exec_params(fmt::format("SELECT decided_at / {0}, status, SUM(points)::bigint FROM withdrawals "
                                                   "WHERE decided_at >= $1 AND status IN ('paid', 'rejected') "
                                                   "GROUP BY decided_at / {0}, status",
                                                   kBucketSeconds),
                                       window.since))
        if (const auto at = series.indexOfBucket(r[0].as<std::int64_t>()))
            (r[1].as<std::string>() == "paid" ? f.paidPerDay : f.refundedPerDay)[*at] += r[2].as<std::int64_t>();
    f.flaggedToday = t.exec_params("SELECT COUNT(DISTINCT player_id) FROM player_refusals WHERE day = $1", today)[0][0]
                         .as<std::int64_t>();
    // All pending requests, however old, not just those of the window.
    const auto pending =
        t.exec("SELECT COUNT(*), COALESCE(SUM(points), 0)::bigint FROM withdrawals WHERE status = 'pending'");
    f.pendingWithdrawals = pending[0][0].as<std::int64_t>();
    f.pendingCoins = pending[0][1].as<std::int64_t>();
    return f;
}

std::vector<OperatorAction> PostgresOperatorStore::recentActions(int limit)
{
    pqxx::nontransaction t(db());
    std::vector<OperatorAction> actions;
    // Ordered by id rather than created_at, because several actions can carry the same time.
    for (const auto& r : t.exec_params("SELECT operator, action, target, detail, created_at, previous "
                                       "FROM operator_actions ORDER BY id DESC LIMIT $1",
                                       limit))
        actions.push_back(actionFrom(r));
    return actions;
}

ActionPage PostgresOperatorStore::actions(std::int64_t offset, int limit)
{
    // The total and the page come from one snapshot, so an action recorded between the two queries
    // cannot make them disagree.
    Snapshot t(db());
    ActionPage page;
    page.total = t.exec("SELECT COUNT(*) FROM operator_actions")[0][0].as<std::int64_t>();
    for (const auto& r : t.exec_params("SELECT operator, action, target, detail, created_at, previous "
                                       "FROM operator_actions ORDER BY id DESC LIMIT $1 OFFSET $2",
                                       limit, offset))
        page.actions.push_back(actionFrom(r));
    return page;
}

void PostgresOperatorStore::recordAction(const OperatorAction& action)
{
    pqxx::work t(db());
    // record() only inserts into the transaction it is given, so the commit is made here.
    record(t, action.operatorName, action.action.c_str(), action.target, action.detail, action.at, action.previous);
    t.commit();
}

} // namespace zorvane::server
