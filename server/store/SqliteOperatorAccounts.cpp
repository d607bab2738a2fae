/*
 * Keeps operator accounts, their sessions and second-factor state in SQLite, reads the operator
 * action log and computes the dashboard. credential() hands out what a login is checked against,
 * createSession() stores the hash of a token, and session() turns that hash back into an account
 * until it expires. Removing an operator, or changing a password or second factor, deletes that
 * operator's sessions in the same transaction. These account changes write no log row themselves;
 * that takes a call to recordAction().
 */
#include "store/SqliteOperatorStore.hpp"

#include "store/DaySeries.hpp"
#include "store/LedgerReasons.hpp"
#include "store/SqliteDatabase.hpp"

#include <fmt/format.h>

namespace zorvane::server {
namespace {

// Columns id, name, created_at, role first.
OperatorAccount accountFrom(const Query& q)
{
    // A role text that parseRole does not know reads as viewer, so the row still loads but gains
    // neither payer nor admin.
    return OperatorAccount{q.integer(0), q.text(1), q.integer(2), parseRole(q.text(3)).value_or(OperatorRole::viewer)};
}

// Columns operator, action, target, detail, created_at, previous.
OperatorAction actionFrom(const Query& q)
{
    // A NULL previous stays nullopt, distinct from a previous value that was an empty text.
    return OperatorAction{q.text(0), q.text(1), q.text(2), q.text(3), q.integer(4),
                          q.isNull(5) ? std::nullopt : std::optional<std::string>(q.text(5))};
}

// The span points into the digest and owns nothing, so the digest must outlive it.
std::span<const std::uint8_t> bytesOf(const Digest& digest) { return {digest.data(), digest.size()}; }

} // namespace

// Does not look the name up first: the UNIQUE constraint on operators.name decides, so two
// processes adding the same name cannot both succeed.
Result<Done> SqliteOperatorStore::addOperator(const std::string& name, const std::string& passwordHash,
                                             OperatorRole role, std::int64_t now)
{
    try {
        db_->query("INSERT INTO operators(name, password_hash, created_at, role) VALUES (?1, ?2, ?3, ?4)")
            .bind(1, name)
            .bind(2, passwordHash)
            .bind(3, now)
            .bind(4, roleName(role))
            .run();
    } catch (const SqliteError& error) {
        if (error.isConstraint())
            return Result<Done>::fail(Failure::conflict, "an operator of that name exists");
        // Other database errors are no answer about the name, so they go on to the caller.
        throw;
    }
    return Result<Done>::success({});
}

// The operator's rows in operator_actions stay, because they hold the name as text and not a
// reference to the account.
Result<Done> SqliteOperatorStore::removeOperator(const std::string& name)
{
    Transaction transaction(*db_);
    auto q = db_->query("SELECT id FROM operators WHERE name = ?1");
    q.bind(1, name);
    if (!q.step())
        return Result<Done>::fail(Failure::notFound, "no operator of that name");
    const std::int64_t id = q.integer(0);
    // Stepping to the end finishes the SELECT, so it is no longer active when the rows are deleted
    // and the transaction commits.
    while (q.step()) {
    }
    // Sessions go before the account they reference, so the order holds with or without the
    // cascade.
    db_->query("DELETE FROM operator_sessions WHERE operator_id = ?1").bind(1, id).run();
    db_->query("DELETE FROM operators WHERE id = ?1").bind(1, id).run();
    transaction.commit();
    return Result<Done>::success({});
}

std::vector<OperatorAccount> SqliteOperatorStore::operators()
{
    std::vector<OperatorAccount> accounts;
    auto q = db_->query("SELECT id, name, created_at, role FROM operators ORDER BY name");
    while (q.step())
        accounts.push_back(accountFrom(q));
    return accounts;
}

// Returns the stored hash and secret without checking anything. The first four columns must keep
// the order accountFrom reads; a NULL totp_secret comes back as nullopt, meaning no second factor
// is set.
std::optional<OperatorCredential> SqliteOperatorStore::credential(const std::string& name)
{
    auto q = db_->query("SELECT id, name, created_at, role, password_hash, totp_secret FROM operators WHERE name = ?1");
    q.bind(1, name);
    if (!q.step())
        return std::nullopt;
    return OperatorCredential{accountFrom(q), q.text(4),
                              q.isNull(5) ? std::nullopt : std::optional<std::string>(q.text(5))};
}

// Sessions opened under the old password end together with it: either both changes are committed
// or neither is.
Result<Done> SqliteOperatorStore::setPassword(const std::string& name, const std::string& passwordHash)
{
    Transaction transaction(*db_);
    // RETURNING answers two questions at once: no row means no such operator, and a row gives the
    // id needed to delete the sessions.
    auto q = db_->query("UPDATE operators SET password_hash = ?2 WHERE name = ?1 RETURNING id");
    q.bind(1, name).bind(2, passwordHash);
    if (!q.step())
        return Result<Done>::fail(Failure::notFound, "no operator of that name");
    const std::int64_t id = q.integer(0);
    // SQLite refuses to commit while a writing statement is unfinished, so the UPDATE is stepped
    // to its end first.
    while (q.step()) {
    }
    db_->query("DELETE FROM operator_sessions WHERE operator_id = ?1").bind(1, id).run();
    transaction.commit();
    return Result<Done>::success({});
}

// Sets the secret, or removes it when totpSecret is nullopt. The last used step is cleared too,
// since it was counted under the old secret and would otherwise make useTotpStep refuse steps up
// to it.
Result<Done> SqliteOperatorStore::setSecondFactor(const std::string& name, const std::optional<std::string>& totpSecret)
{
    Transaction transaction(*db_);
    auto q = db_->query("UPDATE operators SET totp_secret = ?2, totp_last_step = NULL WHERE name = ?1 RETURNING id");
    // Without a secret ?2 stays unbound, which SQLite reads as NULL; this relies on Query clearing
    // its bindings after every use.
    q.bind(1, name);
    if (totpSecret)
        q.bind(2, *totpSecret);
    if (!q.step())
        return Result<Done>::fail(Failure::notFound, "no operator of that name");
    const std::int64_t id = q.integer(0);
    while (q.step()) {
    }
    db_->query("DELETE FROM operator_sessions WHERE operator_id = ?1").bind(1, id).run();
    transaction.commit();
    return Result<Done>::success({});
}

// Accepts a step only if it is later than the last one used, so a code works once. With 100
// stored, 99 and 100 match no row and give false, while 101 is stored and gives true. Test and
// store are one statement, so of two logins with the same step only one gets true. An unknown id
// also gives false.
bool SqliteOperatorStore::useTotpStep(std::int64_t operatorId, std::int64_t step)
{
    auto q = db_->query("UPDATE operators SET totp_last_step = ?2 "
                        "WHERE id = ?1 AND (totp_last_step IS NULL OR totp_last_step < ?2) RETURNING id");
    q.bind(1, operatorId).bind(2, step);
    const bool used = q.step();
    while (q.step()) {
    }
    return used;
}

void SqliteOperatorStore::createSession(const Digest& tokenHash, std::int64_t operatorId, std::int64_t now,
                                       std::int64_t expiresAt)
{
    Transaction transaction(*db_);
    // Uses the same limit as session(): a row with expires_at 1000 no longer counts at now = 1000.
    // session() merely ignores such rows, so they are cleared here.
    db_->query("DELETE FROM operator_sessions WHERE expires_at <= ?1").bind(1, now).run();
    db_->query("INSERT INTO operator_sessions(token_hash, operator_id, created_at, expires_at) VALUES (?1, ?2, ?3, ?4)")
        .bindBlob(1, bytesOf(tokenHash))
        .bind(2, operatorId)
        .bind(3, now)
        .bind(4, expiresAt)
        .run();
    transaction.commit();
}

// The account is joined in at each call, so a changed role applies to sessions already open.
// Looking a session up does not extend it.
std::optional<OperatorAccount> SqliteOperatorStore::session(const Digest& tokenHash, std::int64_t now)
{
    auto q = db_->query("SELECT o.id, o.name, o.created_at, o.role FROM operator_sessions s "
                        "JOIN operators o ON o.id = s.operator_id WHERE s.token_hash = ?1 AND s.expires_at > ?2");
    q.bindBlob(1, bytesOf(tokenHash)).bind(2, now);
    if (!q.step())
        return std::nullopt;
    return accountFrom(q);
}

// An unknown hash deletes nothing and is not an error, so ending a session twice is harmless.
void SqliteOperatorStore::endSession(const Digest& tokenHash)
{
    db_->query("DELETE FROM operator_sessions WHERE token_hash = ?1").bindBlob(1, bytesOf(tokenHash)).run();
}

void SqliteOperatorStore::endSessionsOf(std::int64_t operatorId)
{
    db_->query("DELETE FROM operator_sessions WHERE operator_id = ?1").bind(1, operatorId).run();
}

DashboardFigures SqliteOperatorStore::dashboard(const DayWindow& window)
{
    // The per-day lists must hold one entry per day of the window: they are indexed by day below
    // and their back() is read as today.
    DashboardFigures f = DaySeries::emptyFigures(window);
    const std::size_t n = window.days.size();
    if (n == 0)
        return f;
    const std::string& today = window.days.back();
    const std::string& first = window.days.front();
    // The window's last seven days, or all of it when shorter: 30 days start at index 23 (23 to
    // 29), 3 days at index 0.
    const std::string& weekStart = window.days[n >= 7 ? n - 7 : 0];
    const DaySeries series(window);

    // Every figure comes from the same snapshot, so coins held and coins pending agree even while
    // players are being served.
    ReadTransaction snapshot(*db_);
    {
        auto q = db_->query("SELECT COUNT(*), COALESCE(SUM(coins), 0) FROM players");
        if (q.step()) {
            f.players = q.integer(0);
            f.outstandingCoins = q.integer(1);
        }
    }
    {
        // Days are compared as text, so their format must sort by date. A day without rows keeps
        // its initial figure, and one outside the window is skipped.
        auto q = db_->query("SELECT day, COUNT(*) FROM usage_marks WHERE kind = 'seen' AND day >= ?1 GROUP BY day");
        q.bind(1, first);
        while (q.step())
            if (const auto at = series.indexOfDay(q.text(0)))
                f.seenPerDay[*at] = q.integer(1);
        f.seenToday = f.seenPerDay.back();
    }
    {
        // Counted apart because the daily figures cannot be summed: a player seen on three days
        // counts once here but three times there.
        auto q = db_->query("SELECT COUNT(DISTINCT player_id) FROM usage_marks WHERE kind = 'seen' AND day >= ?1");
        q.bind(1, weekStart);
        if (q.step())
            f.seenLast7Days = q.integer(0);
    }
    {
        auto q = db_->query("SELECT COALESCE(SUM(count), 0) FROM usage_marks WHERE kind = 'impression' AND day = ?1");
        q.bind(1, today);
        if (q.step())
            f.impressionsToday = q.integer(0);
    }
    {
        // The ledger has no day column, so times are grouped by whole-number division: with a
        // bucket of 100 seconds, 500 to 599 would all fall in bucket 5. Several buckets can belong
        // to one day, hence the += below. Positive rows with other reasons are not counted as
        // issued.
        static const std::string sql =
            fmt::format("SELECT created_at / {0}, SUM(delta) FROM ledger WHERE created_at >= ?1 AND delta > 0 "
                        "AND reason IN {1} GROUP BY created_at / {0}",
                        kBucketSeconds, ledger::kEarningReasonsSql);
        auto q = db_->query(sql.c_str());
        q.bind(1, window.since);
        while (q.step())
            if (const auto at = series.indexOfBucket(q.integer(0)))
                f.issuedPerDay[*at] += q.integer(1);
        f.coinsIssuedToday = f.issuedPerDay.back();
    }
    {
        // Counts requests by the day they were made, whatever became of them since.
        auto q = db_->query("SELECT day, SUM(points) FROM withdrawals WHERE day >= ?1 GROUP BY day");
        q.bind(1, first);
        while (q.step())
            if (const auto at = series.indexOfDay(q.text(0)))
                f.withdrawnPerDay[*at] = q.integer(1);
    }
    {
        // Dated by the decision, not the request: one made on Monday and paid on Wednesday is in
        // Monday's withdrawnPerDay and Wednesday's paidPerDay.
        static const std::string sql = fmt::format(
            "SELECT decided_at / {0}, status, SUM(points) FROM withdrawals WHERE decided_at >= ?1 "
            "AND status IN ('paid', 'rejected') GROUP BY decided_at / {0}, status",
            kBucketSeconds);
        auto q = db_->query(sql.c_str());
        q.bind(1, window.since);
        while (q.step())
            if (const auto at = series.indexOfBucket(q.integer(0)))
                (q.text(1) == "paid" ? f.paidPerDay : f.refundedPerDay)[*at] += q.integer(2);
    }
    {
        // A player has a row per control and day, so DISTINCT keeps one refused by two controls
        // from counting twice.
        auto q = db_->query("SELECT COUNT(DISTINCT player_id) FROM player_refusals WHERE day = ?1");
        q.bind(1, today);
        if (q.step())
            f.flaggedToday = q.integer(0);
    }
    {
        // Not bounded by the window: old requests still waiting count as well.
        auto q = db_->query("SELECT COUNT(*), COALESCE(SUM(points), 0) FROM withdrawals WHERE status = 'pending'");
        if (q.step()) {
            f.pendingWithdrawals = q.integer(0);
            f.pendingCoins = q.integer(1);
        }
    }
    return f;
}

std::vector<OperatorAction> SqliteOperatorStore::recentActions(int limit)
{
    std::vector<OperatorAction> actions;
    auto q = db_->query("SELECT operator, action, target, detail, created_at, previous FROM operator_actions "
                        "ORDER BY id DESC LIMIT ?1");
    q.bind(1, limit);
    while (q.step())
        actions.push_back(actionFrom(q));
    return actions;
}

// Total and page share one snapshot, so they match while actions are being added. An offset past
// the end gives an empty page with the right total.
ActionPage SqliteOperatorStore::actions(std::int64_t offset, int limit)
{
    ActionPage page;
    ReadTransaction snapshot(*db_);
    {
        auto q = db_->query("SELECT COUNT(*) FROM operator_actions");
        if (q.step())
            page.total = q.integer(0);
    }
    auto q = db_->query("SELECT operator, action, target, detail, created_at, previous FROM operator_actions "
                        "ORDER BY id DESC LIMIT ?1 OFFSET ?2");
    q.bind(1, limit).bind(2, offset);
    while (q.step())
        page.actions.push_back(actionFrom(q));
    return page;
}

void SqliteOperatorStore::recordAction(const OperatorAction& action)
{
    record(action.operatorName, action.action.c_str(), action.target, action.detail, action.at, action.previous);
}

} // namespace zorvane::server
