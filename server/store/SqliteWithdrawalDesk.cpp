/*
 * Lets operators list and decide withdrawals, look into player accounts, adjust balances and place
 * or lift holds, all on one SQLite database. Withdrawal reads share one SELECT, whose columns
 * withdrawalFromQuery picks out by position. Methods that change data open a Transaction first and
 * commit after the last write, so a failure on the way returns without committing. Reports built
 * from several queries run inside a ReadTransaction, so their parts describe the same moment.
 * Lists of ids or codes travel into SQL as one JSON parameter, and maps from row id to vector
 * index bring the grouped results back to the right player.
 */
#include "store/SqliteOperatorStore.hpp"

#include "store/DaySeries.hpp"
#include "store/LedgerReasons.hpp"
#include "store/SqliteDatabase.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

namespace zorvane::server {
namespace {

// The column order is a contract with withdrawalFromQuery, so a new column belongs at the end. The
// LEFT JOIN keeps withdrawals that have no logged decision. The id is cast because
// operator_actions.target holds it as text. The trailing space lets callers append their WHERE
// clause directly.
constexpr const char* kWithdrawalSelect =
    "SELECT w.id, p.referral_code, w.points, w.method, w.destination, w.status, w.day, w.created_at, "
    "a.operator, a.action, a.created_at, a.detail, COALESCE(w.reference, ''), COALESCE(w.reason, '') "
    "FROM withdrawals w JOIN players p ON p.id = w.player_id "
    "LEFT JOIN operator_actions a ON a.action IN ('pay', 'reject') AND a.target = CAST(w.id AS TEXT) ";

// Packs a list into one bound parameter for json_each, so the SQL text stays the same whatever the
// length: ids 3 and 7 become [3,7].
template <class T>
std::string jsonList(const std::vector<T>& values)
{
    // By default dump throws on invalid UTF-8; replace substitutes the bad bytes, so one malformed
    // code cannot fail the whole lookup.
    return nlohmann::json(values).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

// Expects a query built on kWithdrawalSelect that already stands on a row; it does not step the
// query itself.
WithdrawalRecord withdrawalFromQuery(const Query& q)
{
    WithdrawalRecord w;
    w.id = q.integer(0);
    w.playerCode = q.text(1);
    w.points = q.integer(2);
    w.method = q.text(3);
    w.destination = q.text(4);
    w.status = q.text(5);
    w.day = q.text(6);
    w.createdAt = q.integer(7);
    // The operator column is NULL when the join found no pay or reject action, and the decision
    // then stays unset.
    if (!q.isNull(8))
        w.decision = OperatorAction{q.text(8), q.text(9), std::to_string(w.id), q.text(11), q.integer(10), {}};
    w.reference = q.text(12);
    w.reason = q.text(13);
    return w;
}

// Must run inside the caller's transaction: the status, the action log, the refund and its ledger
// row are separate statements that belong together. On failure the caller must not commit, because
// the status may already have been changed. Success returns the withdrawal's points.
Result<std::int64_t> decidePendingWithdrawal(SqliteDatabase& db, std::int64_t id, const Decision& decision)
{
    const bool pay = decision.pay;
    const std::int64_t now = decision.now;
    // A hold stops paying only; a held player's withdrawal can still be rejected. The query looks
    // at pending withdrawals alone, so one already decided gets the status message further down
    // instead of the hold message.
    if (pay) {
        auto held = db.query("SELECT 1 FROM withdrawals w JOIN player_holds h ON h.player_id = w.player_id "
                             "WHERE w.id = ?1 AND w.status = 'pending'");
        held.bind(1, id);
        if (held.step())
            return Result<std::int64_t>::fail(Failure::conflict, kPlayerOnHold);
    }
    // Testing for pending in the UPDATE itself makes check and change one step. A second decision
    // on the same id matches no row, so it cannot refund the points twice.
    auto decide = db.query("UPDATE withdrawals SET status = ?2, decided_at = ?3, reference = ?4, reason = ?5 "
                           "WHERE id = ?1 AND status = 'pending' RETURNING player_id, points, method, destination");
    decide.bind(1, id).bind(2, pay ? "paid" : "rejected").bind(3, now);
    // A reference is stored only with a payment and a reason only with a rejection. An absent or
    // empty one becomes NULL, which kWithdrawalSelect reads back as an empty string.
    if (pay && !decision.reference.empty())
        decide.bind(4, decision.reference);
    else
        decide.bindNull(4);
    if (!pay && !decision.reason.empty())
        decide.bind(5, decision.reason);
    else
        decide.bindNull(5);
    // No row means either an already decided withdrawal or an unknown id; the second query tells
    // conflict from notFound.
    if (!decide.step()) {
        auto existing = db.query("SELECT status FROM withdrawals WHERE id = ?1");
        existing.bind(1, id);
        if (existing.step())
            return Result<std::int64_t>::fail(Failure::conflict, "withdrawal is already " + existing.text(0));
        return Result<std::int64_t>::fail(Failure::notFound, "no such withdrawal");
    }
    // Copied out now, because the row's columns cannot be read once the statement steps on.
    const std::int64_t player = decide.integer(0);
    const std::int64_t points = decide.integer(1);
    const std::string method = decide.text(2);
    const std::string account = decide.text(3);
    // Runs the RETURNING statement to its end. A write statement still in progress can make the
    // later COMMIT fail as busy.
    while (decide.step()) {
    }
    // A decision without an operator name is carried out but not logged, so this step leaves
    // nothing for the join in kWithdrawalSelect to find.
    if (!decision.operatorName.empty())
        db.query("INSERT INTO operator_actions(operator, action, target, detail, created_at) VALUES (?1, ?2, ?3, ?4, ?5)")
            .bind(1, decision.operatorName)
            .bind(2, pay ? "pay" : "reject")
            .bind(3, std::to_string(id))
            .bind(4, decisionDetail(decision, points, method, account))
            .bind(5, now)
            .run();
    // Only a rejection moves coins here. Rejecting 500 points for a player with 200 coins gives a
    // balance of 700 and a ledger row with delta 500 and balance_after 700.
    if (!pay) {
        auto refund = db.query("UPDATE players SET coins = coins + ?2 WHERE id = ?1 RETURNING coins");
        refund.bind(1, player).bind(2, points);
        if (!refund.step())
            return Result<std::int64_t>::fail(Failure::internal, "player of the withdrawal is missing");
        const std::int64_t balance = refund.integer(0);
        while (refund.step()) {
        }
        // The ledger row carries the same delta as the refund, so coins and the ledger sum, which
        // readPlayerReport shows side by side, move together.
        db.query("INSERT INTO ledger(player_id, delta, reason, balance_after, created_at) "
                 "VALUES (?1, ?2, 'withdrawal_rejected', ?3, ?4)")
            .bind(1, player)
            .bind(2, points)
            .bind(3, balance)
            .bind(4, now)
            .run();
    }
    return Result<std::int64_t>::success(points);
}

std::vector<WithdrawalRecord> SqliteOperatorStore::withdrawals(const WithdrawalFilter& filter)
{
    // A NULL parameter switches its condition off. With only minPoints set to 100, the points >=
    // 100 test alone narrows the result. Parameters are numbered, so the limit can be ?6 although
    // ?7 and ?8 appear before it in the text.
    static const std::string where = "WHERE (?1 IS NULL OR w.status = ?1) AND (?2 IS NULL OR w.method = ?2) "
                                     "AND (?3 IS NULL OR w.points >= ?3) AND (?4 IS NULL OR w.points <= ?4) "
                                     "AND (?5 IS NULL OR w.created_at < ?5) AND (?7 IS NULL OR p.referral_code = ?7) "
                                     "AND (?8 IS NULL OR w.id IN (SELECT value FROM json_each(?8))) ";
    static const std::string oldest = std::string(kWithdrawalSelect) + where + "ORDER BY w.id LIMIT ?6";
    static const std::string newest = std::string(kWithdrawalSelect) + where + "ORDER BY w.id DESC LIMIT ?6";
    auto q = db_->query(filter.newestFirst ? newest.c_str() : oldest.c_str());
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
    // An empty id list means no filter on ids, not an empty result.
    bindText(8, filter.ids.empty() ? std::nullopt : std::optional<std::string>(jsonList(filter.ids)));
    std::vector<WithdrawalRecord> rows;
    while (q.step())
        rows.push_back(withdrawalFromQuery(q));
    // The flag chooses which rows survive the limit, not the order returned, which is by ascending
    // id either way. With ids 1 to 5 and a limit of 2, the query yields 5, 4 and the caller gets
    // 4, 5; without the flag it gets 1, 2.
    if (filter.newestFirst)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

std::optional<WithdrawalRecord> SqliteOperatorStore::withdrawal(std::int64_t id)
{
    static const std::string byId = std::string(kWithdrawalSelect) + "WHERE w.id = ?1";
    auto q = db_->query(byId.c_str());
    q.bind(1, id);
    if (!q.step())
        return std::nullopt;
    auto row = withdrawalFromQuery(q);
    while (q.step()) {
    }
    return row;
}

// Decides all the ids or none. If 4 succeeds but 9 is already paid, the method returns before
// commit with "withdrawal 9: withdrawal is already paid". An id listed twice fails the same way,
// since its second turn finds it no longer pending.
Result<std::vector<WithdrawalRecord>> SqliteOperatorStore::decide(const Decision& decision)
{
    using Answer = Result<std::vector<WithdrawalRecord>>;
    Transaction transaction(*db_);
    std::vector<WithdrawalRecord> decided;
    for (const auto id : decision.ids) {
        const auto one = decidePendingWithdrawal(*db_, id, decision);
        if (!one)
            return Answer::fail(one.failure(), fmt::format("withdrawal {}: {}", id, one.message()));
        // Read back on the same connection, which sees its own uncommitted changes, so the record
        // carries the new status and the action just logged.
        decided.push_back(*withdrawal(id));
    }
    transaction.commit();
    return Answer::success(std::move(decided));
}

// The result is ordered by player id, not by the codes given. Unknown codes are left out and a
// repeated code yields one entry, so callers should match on the code rather than the position.
std::vector<DeskPlayer> SqliteOperatorStore::players(const std::vector<std::string>& codes)
{
    // Keeps a commit from another connection from falling between the queries and giving a balance
    // that disagrees with the ledger counts.
    ReadTransaction snapshot(*db_);
    std::vector<DeskPlayer> players;
    std::map<std::int64_t, std::size_t> byId;
    {
        auto q = db_->query("SELECT id, referral_code, coins, created_at FROM players "
                           "WHERE referral_code IN (SELECT value FROM json_each(?1)) ORDER BY id");
        q.bind(1, jsonList(codes));
        while (q.step()) {
            DeskPlayer p;
            p.code = q.text(1);
            p.balance = q.integer(2);
            p.createdAt = q.integer(3);
            // Stores the index the player is about to get, so this must come before push_back. An
            // index stays valid when the vector grows, where a pointer would not.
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
        auto q = db_->query("SELECT player_id, reason, delta, created_at FROM ledger "
                           "WHERE player_id IN (SELECT value FROM json_each(?1)) ORDER BY id");
        q.bind(1, list);
        // at() finds each id because the query is restricted to the ids in the map.
        while (q.step())
            countLedgerRow(players[byId.at(q.integer(0))], q.text(1), q.integer(2), q.integer(3));
    }
    {
        auto q = db_->query("SELECT player_id, SUM(used) FROM task_visits "
                           "WHERE player_id IN (SELECT value FROM json_each(?1)) GROUP BY player_id");
        q.bind(1, list);
        while (q.step())
            players[byId.at(q.integer(0))].sources.taskVisits = q.integer(1);
    }
    {
        auto q = db_->query("SELECT player_id, status, COUNT(*), SUM(points) FROM withdrawals "
                           "WHERE player_id IN (SELECT value FROM json_each(?1)) GROUP BY player_id, status");
        q.bind(1, list);
        while (q.step()) {
            auto& p = players[byId.at(q.integer(0))];
            const auto status = q.text(1);
            // Groups exist only for statuses a player has, so the other fields keep their initial
            // values. Any status besides pending and paid is counted as rejected, without a coin
            // sum.
            if (status == "pending") {
                p.pending = q.integer(2);
                p.pendingCoins = q.integer(3);
            } else if (status == "paid") {
                p.paid = q.integer(2);
                p.paidCoins = q.integer(3);
            } else {
                p.rejected = q.integer(2);
            }
        }
    }
    {
        auto q = db_->query("SELECT player_id, reason, operator, created_at FROM player_holds "
                           "WHERE player_id IN (SELECT value FROM json_each(?1))");
        q.bind(1, list);
        while (q.step())
            players[byId.at(q.integer(0))].hold = PlayerHold{q.text(1), q.text(2), q.integer(3)};
    }
    {
        auto q = db_->query("SELECT player_id, day, control, count FROM player_refusals "
                           "WHERE player_id IN (SELECT value FROM json_each(?1)) ORDER BY day DESC, control");
        q.bind(1, list);
        while (q.step()) {
            auto& flags = players[byId.at(q.integer(0))].flags;
            // The cap is applied here because a LIMIT in the query would be shared by all the
            // players. Rows arrive newest day first, so each player keeps the newest 60, as in
            // flagsOf.
            if (flags.size() < 60)
                flags.push_back(PlayerFlag{q.text(1), q.text(2), q.integer(3)});
        }
    }
    return players;
}

// Counts distinct players per destination over withdrawals of every status: three withdrawals by
// one player count as 1. Accounts without withdrawals are missing from the map rather than zero.
std::map<std::string, std::int64_t> SqliteOperatorStore::playersPerAccount(const std::vector<std::string>& accounts)
{
    std::map<std::string, std::int64_t> counts;
    auto q = db_->query("SELECT destination, COUNT(DISTINCT player_id) FROM withdrawals "
                       "WHERE destination IN (SELECT value FROM json_each(?1)) GROUP BY destination");
    q.bind(1, jsonList(accounts));
    while (q.step())
        counts[q.text(0)] = q.integer(1);
    return counts;
}

// Histories follow the order in which the codes first name a known player; unknown codes and
// repeats are skipped.
std::vector<EarningHistory> SqliteOperatorStore::earningHistories(const std::vector<std::string>& playerCodes,
                                                                 const DayWindow& window)
{
    std::vector<EarningHistory> histories;
    std::map<std::int64_t, std::size_t> byPlayer;
    ReadTransaction snapshot(*db_);
    for (const auto& code : playerCodes) {
        auto q = db_->query("SELECT id, referral_code, coins, created_at FROM players WHERE referral_code = ?1");
        q.bind(1, code);
        if (!q.step() || byPlayer.contains(q.integer(0)))
            continue;
        EarningHistory h;
        h.playerCode = q.text(1);
        h.balance = q.integer(2);
        h.createdAt = q.integer(3);
        // One zero per day of the window, so days without earnings show as 0 and the indexing by
        // day below has its slots.
        h.earnedPerDay.assign(window.days.size(), 0);
        byPlayer.emplace(q.integer(0), histories.size());
        histories.push_back(std::move(h));
    }
    if (histories.empty())
        return histories;

    std::vector<std::int64_t> found;
    for (const auto& [id, at] : byPlayer)
        found.push_back(id);
    const std::string ids = jsonList(found);
    const DaySeries series(window);
    {
        // One pass over the ledger for all of them: older rows count only towards the total.
        static const std::string sql = fmt::format(
            "SELECT player_id, CASE WHEN created_at >= ?2 THEN created_at / {0} ELSE -1 END AS bucket, SUM(delta) "
            "FROM ledger WHERE player_id IN (SELECT value FROM json_each(?1)) AND delta > 0 AND reason IN {1} "
            "GROUP BY player_id, bucket",
            kBucketSeconds, ledger::kEarningReasonsSql);
        // Integer division numbers the buckets: a row created at exactly twice kBucketSeconds
        // falls into bucket 2. Rows older than window.since all share bucket -1, giving one summed
        // row per player for them.
        auto q = db_->query(sql.c_str());
        q.bind(1, ids).bind(2, window.since);
        while (q.step()) {
            auto& h = histories[byPlayer.at(q.integer(0))];
            const std::int64_t bucket = q.integer(1);
            const std::int64_t sum = q.integer(2);
            // Each group counts towards the total. Bucket -1, or one that the series assigns to no
            // day, adds nothing to the daily figures.
            h.earnedTotal += sum;
            if (bucket >= 0)
                if (const auto at = series.indexOfBucket(bucket))
                    h.earnedPerDay[*at] += sum;
        }
    }
    {
        // Pending withdrawals count as withdrawn too; only rejected ones, whose points were given
        // back, are excluded.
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

// Fills the report and returns the player's row id for follow-up queries; an unknown code returns
// nullopt with the report untouched. It runs several queries, so a caller that needs them to agree
// opens a read transaction first, as player() does.
std::optional<std::int64_t> readPlayerReport(SqliteDatabase& db, const std::string& canonicalCode,
                                             PlayerReport& report)
{
    auto q = db.query("SELECT id, referral_code, coins, spin, lucky_spin, scratch, daily, math, watch, day, created_at "
                      "FROM players WHERE referral_code = ?1");
    q.bind(1, canonicalCode);
    if (!q.step())
        return std::nullopt;
    const std::int64_t id = q.integer(0);
    report.referralCode = q.text(1);
    report.coins = q.integer(2);
    report.spin = q.integer(3);
    report.luckySpin = q.integer(4);
    report.scratch = q.integer(5);
    report.daily = q.integer(6);
    report.math = q.integer(7);
    report.watch = q.integer(8);
    report.day = q.text(9);
    report.createdAt = q.integer(10);
    while (q.step()) {
    }

    // SUM over no rows is NULL, so COALESCE makes a player without ledger entries report 0.
    auto ledger = db.query("SELECT COALESCE(SUM(delta), 0), COUNT(*) FROM ledger WHERE player_id = ?1");
    ledger.bind(1, id);
    if (ledger.step()) {
        report.ledgerSum = ledger.integer(0);
        report.ledgerRows = ledger.integer(1);
    }
    auto pending = db.query("SELECT COUNT(*) FROM withdrawals WHERE player_id = ?1 AND status = 'pending'");
    pending.bind(1, id);
    if (pending.step())
        report.pendingWithdrawals = pending.integer(0);
    // Without a redemption there is no row, and redeemedCode keeps the value it came in with.
    auto redeemed = db.query("SELECT code FROM referrals WHERE player_id = ?1");
    redeemed.bind(1, id);
    if (redeemed.step())
        report.redeemedCode = redeemed.text(0);
    while (redeemed.step()) {
    }
    return id;
}

// The fraud controls' refusals of this player, newest day first.
std::vector<PlayerFlag> SqliteOperatorStore::flagsOf(std::int64_t playerId)
{
    std::vector<PlayerFlag> flags;
    auto q = db_->query("SELECT day, control, count FROM player_refusals WHERE player_id = ?1 "
                        "ORDER BY day DESC, control LIMIT 60");
    q.bind(1, playerId);
    while (q.step())
        flags.push_back(PlayerFlag{q.text(0), q.text(1), q.integer(2)});
    return flags;
}

// PlayerDetail is filled through readPlayerReport first, then extended with its lists. ledgerLimit
// shortens only the ledger lines, newest first; ledgerSum and ledgerRows still cover the whole
// ledger, and withdrawals are listed in full.
std::optional<PlayerDetail> SqliteOperatorStore::player(const std::string& canonicalCode, int ledgerLimit)
{
    ReadTransaction snapshot(*db_);
    PlayerDetail p;
    const auto found = readPlayerReport(*db_, canonicalCode, p);
    if (!found)
        return std::nullopt;
    const std::int64_t id = *found;
    {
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

Result<std::int64_t> SqliteOperatorStore::adjustBalance(const std::string& canonicalCode, std::int64_t delta,
                                                      const std::string& reason, const std::string& operatorName,
                                                      std::int64_t now)
{
    using Answer = Result<std::int64_t>;
    // The balance is read inside the same transaction that writes it, since the new value is
    // computed here and not in SQL.
    Transaction transaction(*db_);
    auto q = db_->query("SELECT id, coins FROM players WHERE referral_code = ?1");
    q.bind(1, canonicalCode);
    if (!q.step())
        return Answer::fail(Failure::notFound, "no player with that referral code");
    const std::int64_t player = q.integer(0);
    const std::int64_t before = q.integer(1);
    while (q.step()) {
    }
    // Taking 500 from a balance of 300 is refused, while taking 300 is allowed and leaves 0.
    if (delta < 0 && before + delta < 0)
        return Answer::fail(Failure::conflict, fmt::format("the balance is only {} coins", before));
    // Compares by subtraction because before + delta could itself overflow, which is undefined for
    // signed integers.
    if (delta > 0 && before > std::numeric_limits<std::int64_t>::max() - delta)
        return Answer::fail(Failure::conflict, "balance limit reached");
    const std::int64_t balance = before + delta;
    db_->query("UPDATE players SET coins = ?2 WHERE id = ?1").bind(1, player).bind(2, balance).run();
    db_->query("INSERT INTO ledger(player_id, delta, reason, balance_after, created_at) VALUES (?1, ?2, ?3, ?4, ?5)")
        .bind(1, player)
        .bind(2, delta)
        .bind(3, fmt::format("{} by {}: {}", ledger::kAdjustment, operatorName, reason))
        .bind(4, balance)
        .bind(5, now)
        .run();
    // Logged before the commit, so the balance change and its log entry are saved together. The
    // format keeps the sign: 50 is written as "+50 coins".
    record(operatorName, "adjust", canonicalCode, fmt::format("{:+} coins: {}", delta, reason), now);
    transaction.commit();
    return Answer::success(balance);
}

Result<Done> SqliteOperatorStore::hold(const std::string& code, const std::string& reason, const std::string& operatorName,
                                   std::int64_t now)
{
    Transaction transaction(*db_);
    auto q = db_->query("SELECT id FROM players WHERE referral_code = ?1");
    q.bind(1, code);
    if (!q.step())
        return Result<Done>::fail(Failure::notFound, "no player with that referral code");
    const auto player = q.integer(0);
    while (q.step()) {
    }
    // For a player already on hold nothing is inserted and RETURNING gives no row. That is how the
    // conflict is noticed, and the first hold keeps its reason and operator.
    auto inserted = db_->query("INSERT INTO player_holds(player_id, reason, operator, created_at) VALUES (?1, ?2, ?3, ?4) "
                              "ON CONFLICT(player_id) DO NOTHING RETURNING player_id");
    inserted.bind(1, player).bind(2, reason).bind(3, operatorName).bind(4, now);
    if (!inserted.step())
        return Result<Done>::fail(Failure::conflict, "the player is already on hold");
    while (inserted.step()) {
    }
    record(operatorName, "hold", code, reason, now);
    transaction.commit();
    return Result<Done>::success({});
}

Result<Done> SqliteOperatorStore::release(const std::string& code, const std::string& operatorName, std::int64_t now)
{
    Transaction transaction(*db_);
    // An unknown code makes the subquery NULL, which matches nothing, so it gets the same answer
    // as a player without a hold. The deleted reason is returned so that the action log can keep
    // it after the row is gone.
    auto q = db_->query("DELETE FROM player_holds WHERE player_id = (SELECT id FROM players WHERE referral_code = ?1) "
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

// Gives nullopt both for an unknown code and for a player who is not on hold.
std::optional<PlayerHold> SqliteOperatorStore::holdOf(const std::string& code)
{
    auto q = db_->query("SELECT h.reason, h.operator, h.created_at FROM player_holds h JOIN players p "
                       "ON p.id = h.player_id WHERE p.referral_code = ?1");
    q.bind(1, code);
    if (!q.step())
        return std::nullopt;
    PlayerHold hold{q.text(0), q.text(1), q.integer(2)};
    while (q.step()) {
    }
    return hold;
}

// Lists the players who redeemed a referral of this code's owner, newest first with ties broken by
// player id, up to 500. An unknown code gives an empty list.
std::vector<Redeemer> SqliteOperatorStore::redeemersOf(const std::string& code)
{
    std::vector<Redeemer> list;
    auto q = db_->query("SELECT p.referral_code, COALESCE(r.address, ''), r.created_at FROM referrals r "
                       "JOIN players p ON p.id = r.player_id "
                       "WHERE r.referrer_id = (SELECT id FROM players WHERE referral_code = ?1) "
                       "ORDER BY r.created_at DESC, p.id DESC LIMIT 500");
    q.bind(1, code);
    while (q.step())
        list.push_back(Redeemer{q.text(0), q.text(1), q.integer(2)});
    return list;
}

} // namespace zorvane::server
