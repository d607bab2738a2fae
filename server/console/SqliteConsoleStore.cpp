/*
 * Keeps the operator console's data in one SQLite database: accounts and their sessions,
 * withdrawals, player balances, content entries and the log of operator actions. The constructor
 * prepares the connection and the schema first, and the methods then share that single connection.
 * Changes that touch several tables run inside a Transaction and reach commit only after the last
 * write, while reports built from several queries hold a ReadTransaction so that their figures
 * agree. Balance and content changes add their log row inside the same transaction as the change
 * itself. Withdrawal listings share one SELECT text, to which each caller adds its own condition
 * and order.
 */
#include "console/SqliteConsoleStore.hpp"

#include "console/DaySeries.hpp"
#include "console/SqliteDeskStore.hpp"

#include "store/ContentKeys.hpp"
#include "store/LedgerReasons.hpp"
#include "store/Schema.hpp"
#include "store/SqliteDatabase.hpp"
#include "store/SqliteOperatorStore.hpp"

#include <fmt/format.h>
#include <limits>
#include <map>

namespace zorvane::server {
namespace {

// The LEFT JOIN keeps withdrawals nobody has decided yet, with the four operator columns NULL.
// Action targets are stored as text, so the id is cast: withdrawal 7 matches target '7'. Callers
// append their WHERE straight after this text, so the trailing space has to stay, and the column
// order is what withdrawalFromQuery receives.
constexpr const char* kWithdrawalSelect =
    "SELECT w.id, p.referral_code, w.points, w.method, w.destination, w.status, w.day, w.created_at, "
    "a.operator, a.action, a.created_at, a.detail "
    "FROM withdrawals w JOIN players p ON p.id = w.player_id "
    "LEFT JOIN operator_actions a ON a.action IN ('pay', 'reject') AND a.target = CAST(w.id AS TEXT) ";

// Columns id, name, created_at, role first.
OperatorAccount accountFrom(const Query& q)
{
    // A role text that parseRole does not recognise becomes viewer instead of making the whole
    // read fail.
    return OperatorAccount{q.integer(0), q.text(1), q.integer(2), parseRole(q.text(3)).value_or(OperatorRole::viewer)};
}

// Columns operator, action, target, detail, created_at, previous.
OperatorAction actionFrom(const Query& q)
{
    // NULL is kept apart from an empty text: the first means no former value was recorded, the
    // second that the former value was empty.
    return OperatorAction{q.text(0), q.text(1), q.text(2), q.text(3), q.integer(4),
                          q.isNull(5) ? std::nullopt : std::optional<std::string>(q.text(5))};
}

// The span points into the digest and copies nothing, so the digest has to outlive the use of the
// span.
std::span<const std::uint8_t> bytesOf(const Digest& digest) { return {digest.data(), digest.size()}; }

} // namespace

SqliteConsoleStore::SqliteConsoleStore(const std::string& path)
    : db_(std::make_unique<SqliteDatabase>(path, SqliteDatabase::Mode::readWrite))
{
    // The order matters: the connection is configured before the migration runs on it, and the
    // desk store is built on the same connection once the schema is in place.
    configureConnection(*db_);
    migrate(*db_);
    desk_ = std::make_unique<SqliteDeskStore>(*db_, path);
}

// Defined here, where both store classes are complete, because a unique_ptr cannot destroy a type
// that is only forward declared.
SqliteConsoleStore::~SqliteConsoleStore() = default;

Result<Done> SqliteConsoleStore::addOperator(const std::string& name, const std::string& passwordHash,
                                             OperatorRole role, std::int64_t now)
{
    // There is no lookup beforehand: the table's own constraint decides, which leaves no gap
    // between a check and the insert. Errors other than a constraint failure go on to the caller.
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
        throw;
    }
    return Result<Done>::success({});
}

Result<Done> SqliteConsoleStore::removeOperator(const std::string& name)
{
    Transaction transaction(*db_);
    auto q = db_->query("SELECT id FROM operators WHERE name = ?1");
    q.bind(1, name);
    if (!q.step())
        return Result<Done>::fail(Failure::notFound, "no operator of that name");
    const std::int64_t id = q.integer(0);
    // Stepping past the last row ends the SELECT, so it is no longer reading operators when the
    // rows are deleted below. The id has to be read before this.
    while (q.step()) {
    }
    // Sessions go before the account they point to, so no session row is left naming an operator
    // that is gone.
    db_->query("DELETE FROM operator_sessions WHERE operator_id = ?1").bind(1, id).run();
    db_->query("DELETE FROM operators WHERE id = ?1").bind(1, id).run();
    transaction.commit();
    return Result<Done>::success({});
}

std::vector<OperatorAccount> SqliteConsoleStore::operators()
{
    std::vector<OperatorAccount> accounts;
    auto q = db_->query("SELECT id, name, created_at, role FROM operators ORDER BY name");
    while (q.step())
        accounts.push_back(accountFrom(q));
    return accounts;
}

std::optional<OperatorCredential> SqliteConsoleStore::credential(const std::string& name)
{
    // The first four columns follow the order accountFrom expects, which puts the hash at 4 and
    // the secret at 5. A NULL secret comes back as nullopt.
    auto q = db_->query("SELECT id, name, created_at, role, password_hash, totp_secret FROM operators WHERE name = ?1");
    q.bind(1, name);
    if (!q.step())
        return std::nullopt;
    return OperatorCredential{accountFrom(q), q.text(4),
                              q.isNull(5) ? std::nullopt : std::optional<std::string>(q.text(5))};
}

Result<Done> SqliteConsoleStore::setPassword(const std::string& name, const std::string& passwordHash)
{
    Transaction transaction(*db_);
    // RETURNING lets one statement both change the row and tell whether it exists: no row back
    // means no operator has that name.
    auto q = db_->query("UPDATE operators SET password_hash = ?2 WHERE name = ?1 RETURNING id");
    q.bind(1, name).bind(2, passwordHash);
    if (!q.step())
        return Result<Done>::fail(Failure::notFound, "no operator of that name");
    const std::int64_t id = q.integer(0);
    // SQLite refuses to commit while a writing statement is still open, so the UPDATE is stepped
    // to its end first.
    while (q.step()) {
    }
    // A new password ends every session of this operator, including one that may have been used to
    // set it.
    db_->query("DELETE FROM operator_sessions WHERE operator_id = ?1").bind(1, id).run();
    transaction.commit();
    return Result<Done>::success({});
}

Result<Done> SqliteConsoleStore::setSecondFactor(const std::string& name, const std::optional<std::string>& totpSecret)
{
    Transaction transaction(*db_);
    // The last used step belongs to the old secret, so it is cleared along with it; otherwise it
    // could block a code made with the new one.
    auto q = db_->query("UPDATE operators SET totp_secret = ?2, totp_last_step = NULL WHERE name = ?1 RETURNING id");
    q.bind(1, name);
    // Without a secret, ?2 stays unbound, which SQLite treats as NULL, and the second factor is
    // removed.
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

// Marks a time step as used and tells whether it was still free. The test and the write are one
// UPDATE, so two logins with the same code cannot both succeed. With 100 stored, steps 99 and 100
// return false, while 101 returns true and becomes the stored step. An operator with no stored
// step accepts any step, and an unknown id returns false.
bool SqliteConsoleStore::useTotpStep(std::int64_t operatorId, std::int64_t step)
{
    auto q = db_->query("UPDATE operators SET totp_last_step = ?2 "
                        "WHERE id = ?1 AND (totp_last_step IS NULL OR totp_last_step < ?2) RETURNING id");
    q.bind(1, operatorId).bind(2, step);
    const bool used = q.step();
    while (q.step()) {
    }
    return used;
}

void SqliteConsoleStore::createSession(const Digest& tokenHash, std::int64_t operatorId, std::int64_t now,
                                       std::int64_t expiresAt)
{
    Transaction transaction(*db_);
    // Each new session also clears out the expired ones of all operators. The limit mirrors the
    // one in session(): a row whose expires_at equals now is already expired in both places.
    db_->query("DELETE FROM operator_sessions WHERE expires_at <= ?1").bind(1, now).run();
    db_->query("INSERT INTO operator_sessions(token_hash, operator_id, created_at, expires_at) VALUES (?1, ?2, ?3, ?4)")
        .bindBlob(1, bytesOf(tokenHash))
        .bind(2, operatorId)
        .bind(3, now)
        .bind(4, expiresAt)
        .run();
    transaction.commit();
}

// The account is read through the join on each call, so a changed role takes effect at the next
// lookup without a new login. Expired rows are only passed over here; createSession deletes them.
std::optional<OperatorAccount> SqliteConsoleStore::session(const Digest& tokenHash, std::int64_t now)
{
    auto q = db_->query("SELECT o.id, o.name, o.created_at, o.role FROM operator_sessions s "
                        "JOIN operators o ON o.id = s.operator_id WHERE s.token_hash = ?1 AND s.expires_at > ?2");
    q.bindBlob(1, bytesOf(tokenHash)).bind(2, now);
    if (!q.step())
        return std::nullopt;
    return accountFrom(q);
}

void SqliteConsoleStore::endSession(const Digest& tokenHash)
{
    // A hash that matches no session deletes nothing and is not an error, so ending a session
    // twice does no harm.
    db_->query("DELETE FROM operator_sessions WHERE token_hash = ?1").bindBlob(1, bytesOf(tokenHash)).run();
}

void SqliteConsoleStore::endSessionsOf(std::int64_t operatorId)
{
    db_->query("DELETE FROM operator_sessions WHERE operator_id = ?1").bind(1, operatorId).run();
}

// Fills one slot per day of the window, plus totals for today and overall. The queries return only
// days that have rows, so the other slots keep what emptyFigures put there, and a day or bucket
// the series does not know is skipped.
DashboardFigures SqliteConsoleStore::dashboard(const DayWindow& window)
{
    DashboardFigures f = DaySeries::emptyFigures(window);
    // An empty window has to return here, because front() and back() below are undefined on an
    // empty vector.
    const std::size_t n = window.days.size();
    if (n == 0)
        return f;
    const std::string& today = window.days.back();
    const std::string& first = window.days.front();
    // Seven days including today: with 30 days the week starts at index 23 and ends at 29. A
    // window shorter than seven days starts at its first day.
    const std::string& weekStart = window.days[n >= 7 ? n - 7 : 0];
    const DaySeries series(window);

    // Holds one view of the database across all the queries below, so a withdrawal decided
    // meanwhile cannot count as both pending and paid.
    ReadTransaction snapshot(*db_);
    {
        auto q = db_->query("SELECT COUNT(*), COALESCE(SUM(coins), 0) FROM players");
        if (q.step()) {
            f.players = q.integer(0);
            f.outstandingCoins = q.integer(1);
        }
    }
    {
        auto q = db_->query("SELECT day, COUNT(*) FROM usage_marks WHERE kind = 'seen' AND day >= ?1 GROUP BY day");
        q.bind(1, first);
        while (q.step())
            if (const auto at = series.indexOfDay(q.text(0)))
                f.seenPerDay[*at] = q.integer(1);
        f.seenToday = f.seenPerDay.back();
    }
    {
        // This cannot be summed from seenPerDay: a player seen on three days of the week counts
        // once here but three times there.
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
        // Integer division numbers the time buckets: with buckets of 3600 seconds, second 7250
        // would fall in bucket 2. Only constants are formatted into the text, so it can be built
        // once and kept, while the window start is bound on each call.
        static const std::string sql =
            fmt::format("SELECT created_at / {0}, SUM(delta) FROM ledger WHERE created_at >= ?1 AND delta > 0 "
                        "AND reason IN {1} GROUP BY created_at / {0}",
                        kBucketSeconds, ledger::kEarningReasonsSql);
        auto q = db_->query(sql.c_str());
        q.bind(1, window.since);
        // Sums are added rather than assigned, so several buckets that fall in one day build up
        // its total.
        while (q.step())
            if (const auto at = series.indexOfBucket(q.integer(0)))
                f.issuedPerDay[*at] += q.integer(1);
        f.coinsIssuedToday = f.issuedPerDay.back();
    }
    {
        // Counts withdrawals on the day they were requested, whatever became of them, so rejected
        // ones are included.
        auto q = db_->query("SELECT day, SUM(points) FROM withdrawals WHERE day >= ?1 GROUP BY day");
        q.bind(1, first);
        while (q.step())
            if (const auto at = series.indexOfDay(q.text(0)))
                f.withdrawnPerDay[*at] = q.integer(1);
    }
    {
        // Counts by the time of the decision instead: a request made on Monday and paid on
        // Wednesday appears under Monday in withdrawnPerDay and under Wednesday in paidPerDay.
        // Rejected points go to refundedPerDay.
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
        auto q = db_->query("SELECT COUNT(DISTINCT player_id) FROM player_refusals WHERE day = ?1");
        q.bind(1, today);
        if (q.step())
            f.flaggedToday = q.integer(0);
    }
    {
        // Covers pending requests of any age, not just those in the window. SUM over no rows is
        // NULL, hence the COALESCE to 0.
        auto q = db_->query("SELECT COUNT(*), COALESCE(SUM(points), 0) FROM withdrawals WHERE status = 'pending'");
        if (q.step()) {
            f.pendingWithdrawals = q.integer(0);
            f.pendingCoins = q.integer(1);
        }
    }
    return f;
}

std::vector<OperatorAction> SqliteConsoleStore::recentActions(int limit)
{
    std::vector<OperatorAction> actions;
    // Ordering by id rather than by time keeps a fixed order among actions recorded in the same
    // second.
    auto q = db_->query("SELECT operator, action, target, detail, created_at, previous FROM operator_actions "
                        "ORDER BY id DESC LIMIT ?1");
    q.bind(1, limit);
    while (q.step())
        actions.push_back(actionFrom(q));
    return actions;
}

ActionPage SqliteConsoleStore::actions(std::int64_t offset, int limit)
{
    ActionPage page;
    // The count and the page come from one snapshot, so an action logged in between cannot make
    // the total disagree with the rows.
    ReadTransaction snapshot(*db_);
    {
        auto q = db_->query("SELECT COUNT(*) FROM operator_actions");
        if (q.step())
            page.total = q.integer(0);
    }
    auto q = db_->query("SELECT operator, action, target, detail, created_at, previous FROM operator_actions "
                        "ORDER BY id DESC LIMIT ?1 OFFSET ?2");
    // With limit 20 and offset 40, the page holds the 41st to 60th newest actions.
    q.bind(1, limit).bind(2, offset);
    while (q.step())
        page.actions.push_back(actionFrom(q));
    return page;
}

void SqliteConsoleStore::recordAction(const OperatorAction& action)
{
    record(action.operatorName, action.action.c_str(), action.target, action.detail, action.at, action.previous);
}

std::vector<ConsoleWithdrawal> SqliteConsoleStore::withdrawals(const WithdrawalFilter& filter)
{
    // Pending requests are a queue, served oldest first; decided ones are history, newest first.
    static const std::string oldestFirst = std::string(kWithdrawalSelect) +
                                           "WHERE (?1 IS NULL OR w.status = ?1) AND (?2 IS NULL OR w.method = ?2) "
                                           "ORDER BY w.id LIMIT ?3";
    static const std::string newestFirst = std::string(kWithdrawalSelect) +
                                           "WHERE (?1 IS NULL OR w.status = ?1) AND (?2 IS NULL OR w.method = ?2) "
                                           "ORDER BY w.id DESC LIMIT ?3";
    // Only an explicit filter on pending gives queue order; with no status set, pending rows
    // appear among the others, newest first.
    const bool queue = filter.status && *filter.status == "pending";
    auto q = db_->query(queue ? oldestFirst.c_str() : newestFirst.c_str());
    // A filter that is not set is bound as NULL, which makes its condition true for every row, so
    // one statement serves all combinations.
    if (filter.status)
        q.bind(1, *filter.status);
    else
        q.bindNull(1);
    if (filter.method)
        q.bind(2, *filter.method);
    else
        q.bindNull(2);
    q.bind(3, filter.limit);
    std::vector<ConsoleWithdrawal> rows;
    while (q.step())
        rows.push_back(withdrawalFromQuery(q));
    return rows;
}

// Looks up each player by code, then gathers earnings and withdrawals for all of them with one
// grouped query each. byPlayer maps a player id to a position in histories; a position stays valid
// as the vector grows, where a pointer would not.
std::vector<EarningHistory> SqliteConsoleStore::earningHistories(const std::vector<std::string>& playerCodes,
                                                                 const DayWindow& window)
{
    std::vector<EarningHistory> histories;
    std::map<std::int64_t, std::size_t> byPlayer;
    ReadTransaction snapshot(*db_);
    for (const auto& code : playerCodes) {
        auto q = db_->query("SELECT id, referral_code, coins, created_at FROM players WHERE referral_code = ?1");
        q.bind(1, code);
        // Unknown and repeated codes are skipped, so the result can be shorter than playerCodes.
        // Match entries by playerCode, not by position.
        if (!q.step() || byPlayer.contains(q.integer(0)))
            continue;
        EarningHistory h;
        h.playerCode = q.text(1);
        h.balance = q.integer(2);
        h.createdAt = q.integer(3);
        h.earnedPerDay.assign(window.days.size(), 0);
        // Taken before the push_back, so the size is the index the new entry is about to get.
        byPlayer.emplace(q.integer(0), histories.size());
        histories.push_back(std::move(h));
    }
    if (histories.empty())
        return histories;

    // The ids travel as one JSON array, such as [3,17], which json_each unpacks in SQL. The
    // statement text therefore stays the same for any number of players.
    std::string ids = "[";
    for (const auto& [id, at] : byPlayer)
        ids += (ids.size() > 1 ? "," : "") + std::to_string(id);
    ids += "]";
    const DaySeries series(window);
    {
        // One pass over the ledger for all of them: older rows count only towards the total.
        static const std::string sql = fmt::format(
            "SELECT player_id, CASE WHEN created_at >= ?2 THEN created_at / {0} ELSE -1 END AS bucket, SUM(delta) "
            "FROM ledger WHERE player_id IN (SELECT value FROM json_each(?1)) AND delta > 0 AND reason IN {1} "
            "GROUP BY player_id, bucket",
            kBucketSeconds, ledger::kEarningReasonsSql);
        auto q = db_->query(sql.c_str());
        q.bind(1, ids).bind(2, window.since);
        while (q.step()) {
            // The query returns only ids taken from byPlayer, so at() finds each of them.
            auto& h = histories[byPlayer.at(q.integer(0))];
            const std::int64_t bucket = q.integer(1);
            const std::int64_t sum = q.integer(2);
            // Each group counts towards the lifetime total, but bucket -1, which gathers
            // everything before the window, gets no day. With 380 coins earned before the window
            // and 120 inside it, earnedTotal is 500 and the days add up to at most 120.
            h.earnedTotal += sum;
            if (bucket >= 0)
                if (const auto at = series.indexOfBucket(bucket))
                    h.earnedPerDay[*at] += sum;
        }
    }
    {
        // Rejected withdrawals are left out, while pending ones count as withdrawn already. A
        // player without any matching withdrawal gets no row and keeps the initial total.
        auto q = db_->query("SELECT player_id, SUM(points) FROM withdrawals "
                            "WHERE player_id IN (SELECT value FROM json_each(?1)) AND status <> 'rejected' "
                            "GROUP BY player_id");
        q.bind(1, ids);
        while (q.step())
            histories[byPlayer.at(q.integer(0))].withdrawnTotal = q.integer(1);
    }
    for (const auto& [id, at] : byPlayer)
        histories[at].flags = flagsOf(id);
    return histories;
}

std::optional<ConsoleWithdrawal> SqliteConsoleStore::withdrawal(std::int64_t id)
{
    static const std::string byId = std::string(kWithdrawalSelect) + "WHERE w.id = ?1";
    auto q = db_->query(byId.c_str());
    q.bind(1, id);
    if (!q.step())
        return std::nullopt;
    // The row is copied out before stepping on, and the statement is then run to its end, so it is
    // not left open when decideWithdrawal commits.
    auto row = withdrawalFromQuery(q);
    while (q.step()) {
    }
    return row;
}

// Opens no transaction of its own. adjustBalance and setContent call it inside theirs, so the
// change and its log row are kept or lost together.
void SqliteConsoleStore::record(const std::string& operatorName, const char* action, const std::string& target,
                                const std::string& detail, std::int64_t now, const std::optional<std::string>& previous)
{
    auto q = db_->query("INSERT INTO operator_actions(operator, action, target, detail, created_at, previous) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    q.bind(1, operatorName).bind(2, action).bind(3, target).bind(4, detail).bind(5, now);
    // Left unbound, ?6 is stored as NULL, which actionFrom reads back as no previous value.
    if (previous)
        q.bind(6, *previous);
    q.run();
}

Result<ConsoleWithdrawal> SqliteConsoleStore::decideWithdrawal(std::int64_t id, bool pay,
                                                               const std::string& operatorName, std::int64_t now)
{
    Transaction transaction(*db_);
    // A refused decision returns before the commit, with the failure converted to this method's
    // result type.
    auto decided = decidePendingWithdrawal(*db_, id, pay, now, DecisionNote{{}, {}, operatorName});
    if (!decided)
        return decided.as<ConsoleWithdrawal>();
    // Read back inside the transaction, so the row already shows the new status and the operator
    // who decided. The dereference below relies on this id having just been decided.
    auto row = withdrawal(id);
    transaction.commit();
    return Result<ConsoleWithdrawal>::success(std::move(*row));
}

// The fraud controls' refusals of this player, newest day first.
std::vector<PlayerFlag> SqliteConsoleStore::flagsOf(std::int64_t playerId)
{
    std::vector<PlayerFlag> flags;
    // The limit counts rows, one per day and control, so a player refused by several controls a
    // day fills it in fewer than 60 days.
    auto q = db_->query("SELECT day, control, count FROM player_refusals WHERE player_id = ?1 "
                        "ORDER BY day DESC, control LIMIT 60");
    q.bind(1, playerId);
    while (q.step())
        flags.push_back(PlayerFlag{q.text(0), q.text(1), q.integer(2)});
    return flags;
}

std::optional<PlayerDetail> SqliteConsoleStore::player(const std::string& canonicalCode, int ledgerLimit)
{
    ReadTransaction snapshot(*db_);
    PlayerDetail p;
    // Fills the report part of p and yields the player's id, which the queries below use in place
    // of the code. An unknown code ends here.
    const auto found = readPlayerReport(*db_, canonicalCode, p);
    if (!found)
        return std::nullopt;
    const std::int64_t id = *found;
    {
        // Only the newest ledgerLimit lines are read, whereas the withdrawals below are listed in
        // full.
        auto rows = db_->query("SELECT id, delta, reason, balance_after, created_at FROM ledger WHERE player_id = ?1 "
                               "ORDER BY id DESC LIMIT ?2");
        rows.bind(1, id).bind(2, ledgerLimit);
        while (rows.step())
            p.ledger.push_back(LedgerLine{rows.integer(0), rows.integer(1), rows.text(2), rows.integer(3), rows.integer(4)});
    }
    {
        static const std::string sql = std::string(kWithdrawalSelect) + "WHERE w.player_id = ?1 ORDER BY w.id DESC";
        auto rows = db_->query(sql.c_str());
        rows.bind(1, id);
        while (rows.step())
            p.withdrawals.push_back(withdrawalFromQuery(rows));
    }
    p.flags = flagsOf(id);
    return p;
}

Result<std::int64_t> SqliteConsoleStore::adjustBalance(const std::string& canonicalCode, std::int64_t delta,
                                                      const std::string& reason, const std::string& operatorName,
                                                      std::int64_t now)
{
    using Answer = Result<std::int64_t>;
    // The balance is read, checked and written in one transaction, together with its ledger line
    // and log entry, so these cannot drift apart.
    Transaction transaction(*db_);
    auto q = db_->query("SELECT id, coins FROM players WHERE referral_code = ?1");
    q.bind(1, canonicalCode);
    if (!q.step())
        return Answer::fail(Failure::notFound, "no player with that referral code");
    const std::int64_t player = q.integer(0);
    const std::int64_t before = q.integer(1);
    while (q.step()) {
    }
    // A deduction may empty the balance but not overdraw it: with 30 coins, -30 leaves 0, while
    // -50 would give -20 and is refused.
    if (delta < 0 && before + delta < 0)
        return Answer::fail(Failure::conflict, fmt::format("the balance is only {} coins", before));
    // The limit is tested by subtraction because before + delta could itself overflow, which is
    // undefined for signed integers.
    if (delta > 0 && before > std::numeric_limits<std::int64_t>::max() - delta)
        return Answer::fail(Failure::conflict, "balance limit reached");
    const std::int64_t balance = before + delta;
    db_->query("UPDATE players SET coins = ?2 WHERE id = ?1").bind(1, player).bind(2, balance).run();
    // The ledger line stores the balance after the change, the same value just written to the
    // player, so the two have to be updated together.
    db_->query("INSERT INTO ledger(player_id, delta, reason, balance_after, created_at) VALUES (?1, ?2, ?3, ?4, ?5)")
        .bind(1, player)
        .bind(2, delta)
        .bind(3, fmt::format("{} by {}: {}", ledger::kAdjustment, operatorName, reason))
        .bind(4, balance)
        .bind(5, now)
        .run();
    // The sign is printed for gains too, so an entry reads like "+50 coins: goodwill" or "-50
    // coins: duplicate".
    record(operatorName, "adjust", canonicalCode, fmt::format("{:+} coins: {}", delta, reason), now);
    transaction.commit();
    return Answer::success(balance);
}

std::vector<std::pair<std::string, std::string>> SqliteConsoleStore::content()
{
    std::vector<std::pair<std::string, std::string>> entries;
    auto q = db_->query("SELECT key, value FROM content ORDER BY key");
    while (q.step())
        entries.emplace_back(q.text(0), q.text(1));
    return entries;
}

Result<Done> SqliteConsoleStore::setContent(const std::string& key, const std::string& value,
                                            const std::string& operatorName, std::int64_t now)
{
    // Checked before the transaction opens, so a mistyped key is refused without touching the
    // database.
    if (!findContentKey(key))
        return Result<Done>::fail(Failure::notFound, "unknown content key");
    Transaction transaction(*db_);
    // Stays empty when the key has no row yet, so the log can tell a first value from one that
    // replaced an empty text.
    std::optional<std::string> previous;
    {
        auto q = db_->query("SELECT value FROM content WHERE key = ?1");
        q.bind(1, key);
        if (q.step())
            previous = q.text(0);
        while (q.step()) {
        }
    }
    // Inserts the key or overwrites its row in one statement. The old value has to be read before
    // this, as it is gone afterwards.
    db_->query("INSERT INTO content(key, value, updated_at) VALUES (?1, ?2, ?3) "
               "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at")
        .bind(1, key)
        .bind(2, value)
        .bind(3, now)
        .run();
    // The log keeps the new value as the detail and the old one beside it, so an earlier text can
    // still be found after it is overwritten.
    record(operatorName, "content", key, value, now, previous);
    transaction.commit();
    return Result<Done>::success({});
}

} // namespace zorvane::server
