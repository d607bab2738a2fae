/*
 * Answers an operator's questions about withdrawals and players from PostgreSQL, and applies the
 * operator's decisions to them. Withdrawal queries share one SELECT text, whose rows
 * withdrawalFromRow turns into records by column position. Reads that take several statements run
 * in one repeatable-read snapshot, so their totals fit together; reads of a single statement use a
 * nontransaction. Changes run in a pqxx::work, which rolls back unless commit is reached, so a
 * balance, its ledger row and the operator's action are stored together or not at all. Helpers
 * that take a transaction leave the commit to their caller.
 */
#include "store/PostgresOperatorStore.hpp"

#include "store/DaySeries.hpp"
#include "store/LedgerReasons.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <map>
#include <pqxx/pqxx>

namespace zorvane::server {
namespace {

using Snapshot = pqxx::transaction<pqxx::repeatable_read, pqxx::read_only>;

// The column order is a contract with withdrawalFromRow, so a column added or moved here has to be
// changed there too. The left join keeps undecided withdrawals, with null action columns. The
// action filter matters because operator_actions also holds targets that are referral codes, and
// the id is cast because target is text. The text ends in a space so that callers can append
// WHERE.
constexpr const char* kWithdrawalSelect =
    "SELECT w.id, p.referral_code, w.points, w.method, w.destination, w.status, w.day, w.created_at, "
    "a.operator, a.action, a.created_at, a.detail, COALESCE(w.reference, ''), COALESCE(w.reason, '') "
    "FROM withdrawals w JOIN players p ON p.id = w.player_id "
    "LEFT JOIN operator_actions a ON a.action IN ('pay', 'reject') AND a.target = w.id::text ";

// Run inside the deciding transaction, this sees that transaction's own uncommitted update and
// action row, which is how decide returns the new state before it commits.
std::optional<WithdrawalRecord> withdrawalById(pqxx::transaction_base& t, std::int64_t id)
{
    const auto r = t.exec_params(std::string(kWithdrawalSelect) + "WHERE w.id = $1", id);
    if (r.empty())
        return std::nullopt;
    return withdrawalFromRow(r[0]);
}

// The newest 60 rows of the player, with control as the tie-break within a day. players keeps the
// same order and cap for its lists.
std::vector<PlayerFlag> flagsOf(pqxx::transaction_base& t, std::int64_t playerId)
{
    std::vector<PlayerFlag> flags;
    for (const auto& r : t.exec_params("SELECT day, control, count FROM player_refusals WHERE player_id = $1 "
                                       "ORDER BY day DESC, control LIMIT 60",
                                       playerId))
        flags.push_back(PlayerFlag{r[0].as<std::string>(), r[1].as<std::string>(), r[2].as<std::int64_t>()});
    return flags;
}

// A text array literal for `= ANY($1::text[])`, each element quoted.
std::string textArray(const std::vector<std::string>& values)
{
    // No values give {}, which ANY matches with nothing. The quotes keep commas, braces and the
    // word NULL inside a value from being read as array syntax.
    std::string out = "{";
    for (const auto& v : values) {
        // Only the opening brace has been written before the first element, so a length above 1
        // means a comma is due.
        if (out.size() > 1)
            out += ',';
        out += '"';
        for (const char c : v) {
            // A quote or backslash would end or change the quoted element, so it gets a backslash
            // in front: a"b becomes {"a\"b"}.
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "}";
}

// A bigint array literal: 3 and 7 give {3,7}, and no values give {}. Digits and a minus sign need
// no quoting.
std::string numberArray(const std::vector<std::int64_t>& values)
{
    std::string out = "{";
    for (const auto v : values)
        out += (out.size() > 1 ? "," : "") + std::to_string(v);
    return out + "}";
}

} // namespace

// Expects a row of kWithdrawalSelect and reads it by index. The reference and the reason can be
// read without a null check because the SELECT coalesces them to an empty string.
WithdrawalRecord withdrawalFromRow(const pqxx::row& r)
{
    WithdrawalRecord w;
    w.id = r[0].as<std::int64_t>();
    w.playerCode = r[1].as<std::string>();
    w.points = r[2].as<std::int64_t>();
    w.method = r[3].as<std::string>();
    w.destination = r[4].as<std::string>();
    w.status = r[5].as<std::string>();
    w.day = r[6].as<std::string>();
    w.createdAt = r[7].as<std::int64_t>();
    // Column 8 is null when the join found no pay or reject action, and the decision then stays
    // unset. The action's time is column 10 and its detail column 11, so the two are read in the
    // reverse of their SELECT order.
    if (!r[8].is_null())
        w.decision = OperatorAction{r[8].as<std::string>(), r[9].as<std::string>(), std::to_string(w.id),
                                    r[11].as<std::string>(), r[10].as<std::int64_t>(), {}};
    w.reference = r[12].as<std::string>();
    w.reason = r[13].as<std::string>();
    return w;
}

// Pays or rejects one withdrawal and gives back its points. It does not commit, and the caller
// must drop the transaction on failure: the missing-player failure comes after the status has
// already been changed.
Result<std::int64_t> decidePendingWithdrawal(pqxx::transaction_base& t, std::int64_t id, const Decision& decision)
{
    using Answer = Result<std::int64_t>;
    const bool pay = decision.pay;
    const std::int64_t now = decision.now;
    // A hold stops a payment but not a rejection. The query also asks for a pending status, so a
    // withdrawal that was decided earlier falls through to the update below and is reported as
    // already decided, not as held.
    if (pay && !t.exec_params("SELECT 1 FROM withdrawals w JOIN player_holds h ON h.player_id = w.player_id "
                              "WHERE w.id = $1 AND w.status = 'pending'",
                              id)
                    .empty())
        return Answer::fail(Failure::conflict, kPlayerOnHold);
    // An unset optional is bound as SQL NULL. A reference is stored only with a payment and a
    // reason only with a rejection, whatever else the decision carries.
    const std::optional<std::string> reference =
        pay && !decision.reference.empty() ? std::optional<std::string>(decision.reference) : std::nullopt;
    const std::optional<std::string> reason =
        !pay && !decision.reason.empty() ? std::optional<std::string>(decision.reason) : std::nullopt;
    // The status test sits in the UPDATE itself, so of two operators deciding the same withdrawal
    // one gets the row and the other gets none. RETURNING supplies the player and the points for
    // the refund without another read.
    const auto decided = t.exec_params("UPDATE withdrawals SET status = $2, decided_at = $3, reference = $4, reason = $5 "
                                       "WHERE id = $1 AND status = 'pending' RETURNING player_id, points, method, destination",
                                       id, pay ? "paid" : "rejected", now, reference, reason);
    if (decided.empty()) {
        // No row was changed either because the withdrawal has been decided or because the id is
        // unknown. This second read tells the two apart for the message.
        const auto existing = t.exec_params("SELECT status FROM withdrawals WHERE id = $1", id);
        if (!existing.empty())
            return Answer::fail(Failure::conflict, "withdrawal is already " + existing[0][0].as<std::string>());
        return Answer::fail(Failure::notFound, "no such withdrawal");
    }
    const auto points = decided[0][1].as<std::int64_t>();
    if (!pay) {
        // Points go back only on a rejection; a payment leaves the balance as it is. The ledger
        // row is inserted from the updated row, so balance_after is the balance this change
        // produced: 300 coins and 500 rejected points give 800, with a ledger delta of 500.
        const auto refunded = t.exec_params(
            "WITH changed AS (UPDATE players SET coins = coins + $2::bigint WHERE id = $1 RETURNING id, coins) "
            "INSERT INTO ledger(player_id, delta, reason, balance_after, created_at) "
            "SELECT id, $2::bigint, 'withdrawal_rejected', coins, $3::bigint FROM changed RETURNING balance_after",
            decided[0][0].as<std::int64_t>(), points, now);
        if (refunded.empty())
            return Answer::fail(Failure::internal, "player of the withdrawal is missing");
    }
    // Without an operator name no action row is written, and withdrawalFromRow will then show the
    // withdrawal without a decision. The target is the id as text, the form kWithdrawalSelect
    // joins on.
    if (!decision.operatorName.empty())
        t.exec_params("INSERT INTO operator_actions(operator, action, target, detail, created_at) "
                      "VALUES ($1, $2, $3, $4, $5)",
                      decision.operatorName, pay ? "pay" : "reject", std::to_string(id),
                      decisionDetail(decision, points, decided[0][2].as<std::string>(), decided[0][3].as<std::string>()),
                      now);
    return Answer::success(points);
}

// Each filter field that is unset is bound as NULL and switches its condition off. The list comes
// back in ascending id order whichever end the limit was taken from.
std::vector<WithdrawalRecord> PostgresOperatorStore::withdrawals(const WithdrawalFilter& filter)
{
    pqxx::nontransaction t(db());
    // An empty id list means no filter on ids. Passed on as {} it would match no withdrawal at
    // all.
    const std::optional<std::string> ids =
        filter.ids.empty() ? std::nullopt : std::optional<std::string>(numberArray(filter.ids));
    const auto rows = t.exec_params(std::string(kWithdrawalSelect) +
                                        "WHERE ($1::text IS NULL OR w.status = $1) AND ($2::text IS NULL OR w.method = $2) "
                                        "AND ($3::bigint IS NULL OR w.points >= $3) AND ($4::bigint IS NULL OR w.points <= $4) "
                                        "AND ($5::bigint IS NULL OR w.created_at < $5) AND ($7::text IS NULL OR p.referral_code = $7) "
                                        "AND ($8::bigint[] IS NULL OR w.id = ANY($8::bigint[])) "
                                        "ORDER BY w.id " + (filter.newestFirst ? "DESC " : "") + "LIMIT $6",
                                    filter.status, filter.method, filter.minPoints, filter.maxPoints,
                                    filter.createdBefore, filter.limit, filter.playerCode, ids);
    std::vector<WithdrawalRecord> list;
    for (const auto& r : rows)
        list.push_back(withdrawalFromRow(r));
    // Descending order makes LIMIT keep the newest rows, and reversing restores ascending order.
    // With ids 1 to 5 and a limit of 2, the query gives 5, 4 and the caller gets 4, 5.
    if (filter.newestFirst)
        std::reverse(list.begin(), list.end());
    return list;
}

// Decides the whole batch or nothing: the first failure returns before the commit and undoes the
// decisions made earlier in the loop. An id listed twice fails the batch, since its second turn
// finds the withdrawal no longer pending.
Result<std::vector<WithdrawalRecord>> PostgresOperatorStore::decide(const Decision& decision)
{
    using Answer = Result<std::vector<WithdrawalRecord>>;
    pqxx::work t(db());
    std::vector<WithdrawalRecord> decided;
    for (const auto id : decision.ids) {
        const auto one = decidePendingWithdrawal(t, id, decision);
        if (!one)
            return Answer::fail(one.failure(), fmt::format("withdrawal {}: {}", id, one.message()));
        decided.push_back(*withdrawalById(t, id));
    }
    t.commit();
    return Answer::success(std::move(decided));
}

// Codes without a player are left out, a repeated code gives one entry, and the result is ordered
// by player id, not by the order of the codes. Each later query covers the whole group at once and
// spreads its rows over the entries.
std::vector<DeskPlayer> PostgresOperatorStore::players(const std::vector<std::string>& codes)
{
    Snapshot t(db());
    std::vector<DeskPlayer> players;
    std::map<std::int64_t, std::size_t> byId;
    for (const auto& r : t.exec_params("SELECT id, referral_code, coins, created_at FROM players "
                                       "WHERE referral_code = ANY($1::text[]) ORDER BY id",
                                       textArray(codes))) {
        DeskPlayer p;
        p.code = r[1].as<std::string>();
        p.balance = r[2].as<std::int64_t>();
        p.createdAt = r[3].as<std::int64_t>();
        // The map holds positions, not pointers, because the vector may move its elements while it
        // grows. The size is taken before the push, so it is the index of the new entry.
        byId.emplace(r[0].as<std::int64_t>(), players.size());
        players.push_back(std::move(p));
    }
    if (players.empty())
        return players;
    std::vector<std::int64_t> ids;
    for (const auto& [id, at] : byId)
        ids.push_back(id);
    const auto list = numberArray(ids);
    // The references this returns stay valid because no player is added from here on. The lookup
    // succeeds because the queries below are restricted to ids taken from the same map.
    auto of = [&](const pqxx::field& f) -> DeskPlayer& { return players[byId.at(f.as<std::int64_t>())]; };
    // Rows arrive oldest id first and are handed to countLedgerRow one at a time, so the ledger
    // rows of these players are read in full.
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
        // The query gives one row per player and status, so plain assignment is enough, and a
        // status with no withdrawals keeps its default. What is neither pending nor paid counts as
        // rejected, the other status a decision writes.
        if (status == "pending") {
            p.pending = r[2].as<std::int64_t>();
            p.pendingCoins = r[3].as<std::int64_t>();
        } else if (status == "paid") {
            p.paid = r[2].as<std::int64_t>();
            p.paidCoins = r[3].as<std::int64_t>();
        } else {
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
        // The cap is applied here because a LIMIT in the query would cut the whole group's rows,
        // not each player's. Newest days come first, so the rows dropped are a player's oldest.
        if (flags.size() < 60)
            flags.push_back(PlayerFlag{r[1].as<std::string>(), r[2].as<std::string>(), r[3].as<std::int64_t>()});
    }
    return players;
}

// Counts distinct players, so three withdrawals by one player to the same account count as 1.
// Withdrawals of every status are included, and an account without withdrawals has no entry in the
// map.
std::map<std::string, std::int64_t> PostgresOperatorStore::playersPerAccount(const std::vector<std::string>& accounts)
{
    pqxx::nontransaction t(db());
    std::map<std::string, std::int64_t> counts;
    for (const auto& r : t.exec_params("SELECT destination, COUNT(DISTINCT player_id) FROM withdrawals "
                                       "WHERE destination = ANY($1::text[]) GROUP BY destination",
                                       textArray(accounts)))
        counts[r[0].as<std::string>()] = r[1].as<std::int64_t>();
    return counts;
}

// Histories follow the order of the given codes, skipping unknown codes and players already added.
// Each has one slot per day of the window, while its totals cover the player's whole past.
std::vector<EarningHistory> PostgresOperatorStore::earningHistories(const std::vector<std::string>& playerCodes,
                                                                   const DayWindow& window)
{
    std::vector<EarningHistory> histories;
    std::map<std::int64_t, std::size_t> byPlayer;
    Snapshot t(db());
    for (const auto& code : playerCodes) {
        const auto r = t.exec_params("SELECT id, referral_code, coins, created_at FROM players WHERE referral_code = $1",
                                     code);
        if (r.empty() || byPlayer.contains(r[0][0].as<std::int64_t>()))
            continue;
        EarningHistory h;
        h.playerCode = r[0][1].as<std::string>();
        h.balance = r[0][2].as<std::int64_t>();
        h.createdAt = r[0][3].as<std::int64_t>();
        // Zeros are set up front because the query returns no row for a day without earnings.
        h.earnedPerDay.assign(window.days.size(), 0);
        byPlayer.emplace(r[0][0].as<std::int64_t>(), histories.size());
        histories.push_back(std::move(h));
    }
    if (histories.empty())
        return histories;
    std::vector<std::int64_t> found;
    for (const auto& [id, at] : byPlayer)
        found.push_back(id);
    const std::string ids = numberArray(found);
    const DaySeries series(window);
    // Earnings from before the window fall into the single bucket -1, so the lifetime total needs
    // no second query. The sum is cast because SUM over bigint yields numeric, which would not
    // suit the integer read here.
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
        // The total above has already taken the sum. Bucket -1, or one for which the series has no
        // index, adds nothing to a day; several buckets that map to the same day add up in its
        // slot.
        if (bucket >= 0)
            if (const auto at = series.indexOfBucket(bucket))
                h.earnedPerDay[*at] += sum;
    }
    // Pending withdrawals count as withdrawn along with paid ones. Rejected ones do not, as their
    // points went back to the balance.
    for (const auto& r : t.exec_params("SELECT player_id, SUM(points)::bigint FROM withdrawals "
                                       "WHERE player_id = ANY($1::bigint[]) AND status <> 'rejected' GROUP BY player_id",
                                       ids))
        histories[byPlayer.at(r[0].as<std::int64_t>())].withdrawnTotal = r[1].as<std::int64_t>();
    for (const auto& [id, at] : byPlayer)
        histories[at].flags = flagsOf(t, id);
    return histories;
}

// Fills the report and returns the player's id for further queries, or leaves the report untouched
// when the code is unknown. It reads through several statements, so the figures agree with each
// other only if the caller's transaction holds one snapshot, as player does.
std::optional<std::int64_t> readPlayerReport(pqxx::transaction_base& t, const std::string& canonicalCode,
                                             PlayerReport& report)
{
    const auto r = t.exec_params("SELECT id, referral_code, coins, spin, lucky_spin, scratch, daily, math, watch, day, "
                                 "created_at FROM players WHERE referral_code = $1",
                                 canonicalCode);
    if (r.empty())
        return std::nullopt;
    const auto& p = r[0];
    const auto id = p[0].as<std::int64_t>();
    report.referralCode = p[1].as<std::string>();
    report.coins = p[2].as<std::int64_t>();
    report.spin = p[3].as<std::int64_t>();
    report.luckySpin = p[4].as<std::int64_t>();
    report.scratch = p[5].as<std::int64_t>();
    report.daily = p[6].as<std::int64_t>();
    report.math = p[7].as<std::int64_t>();
    report.watch = p[8].as<std::int64_t>();
    report.day = p[9].as<std::string>();
    report.createdAt = p[10].as<std::int64_t>();
    // SUM over no rows is NULL, so a player without ledger rows needs the COALESCE to read as 0.
    const auto ledger = t.exec_params("SELECT COALESCE(SUM(delta), 0)::bigint, COUNT(*) FROM ledger WHERE player_id = $1", id);
    report.ledgerSum = ledger[0][0].as<std::int64_t>();
    report.ledgerRows = ledger[0][1].as<std::int64_t>();
    report.pendingWithdrawals =
        t.exec_params("SELECT COUNT(*) FROM withdrawals WHERE player_id = $1 AND status = 'pending'", id)[0][0]
            .as<std::int64_t>();
    const auto redeemed = t.exec_params("SELECT code FROM referrals WHERE player_id = $1", id);
    if (!redeemed.empty())
        report.redeemedCode = redeemed[0][0].as<std::string>();
    return id;
}

// The ledger is cut to its newest ledgerLimit lines, while ledgerSum and ledgerRows from
// readPlayerReport still cover all of it. Withdrawals are listed newest first without a limit.
std::optional<PlayerDetail> PostgresOperatorStore::player(const std::string& canonicalCode, int ledgerLimit)
{
    Snapshot t(db());
    PlayerDetail p;
    const auto found = readPlayerReport(t, canonicalCode, p);
    if (!found)
        return std::nullopt;
    const auto id = *found;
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

// Adds a signed number of coins and returns the new balance. The ledger row and the operator's
// action share the transaction, so an adjustment is not kept without its record.
Result<std::int64_t> PostgresOperatorStore::adjustBalance(const std::string& canonicalCode, std::int64_t delta,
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
    if (changed.empty()) {
        const auto existing = t.exec_params("SELECT coins FROM players WHERE referral_code = $1", canonicalCode);
        if (existing.empty())
            return Answer::fail(Failure::notFound, "no player with that referral code");
        return Answer::fail(Failure::conflict,
                            fmt::format("the balance is only {} coins", existing[0][0].as<std::int64_t>()));
    }
    record(t, operatorName, "adjust", canonicalCode, fmt::format("{:+} coins: {}", delta, reason), now);
    const auto balance = changed[0][0].as<std::int64_t>();
    t.commit();
    return Answer::success(balance);
}

// A second hold does not replace the first. The insert does nothing on a conflict and returns no
// row, so the earlier reason and operator stay and the caller gets a conflict.
Result<Done> PostgresOperatorStore::hold(const std::string& code, const std::string& reason, const std::string& operatorName,
                                     std::int64_t now)
{
    pqxx::work t(db());
    const auto player = t.exec_params("SELECT id FROM players WHERE referral_code = $1", code);
    if (player.empty())
        return Result<Done>::fail(Failure::notFound, "no player with that referral code");
    if (t.exec_params("INSERT INTO player_holds(player_id, reason, operator, created_at) VALUES ($1, $2, $3, $4) "
                      "ON CONFLICT (player_id) DO NOTHING RETURNING player_id",
                      player[0][0].as<std::int64_t>(), reason, operatorName, now)
            .empty())
        return Result<Done>::fail(Failure::conflict, "the player is already on hold");
    record(t, operatorName, "hold", code, reason, now);
    t.commit();
    return Result<Done>::success({});
}

Result<Done> PostgresOperatorStore::release(const std::string& code, const std::string& operatorName, std::int64_t now)
{
    pqxx::work t(db());
    // An unknown code makes the subquery NULL, which matches no hold, so it gets the same answer
    // as a player who is not held. RETURNING saves the reason for the action record, since the
    // hold row is gone afterwards.
    const auto released = t.exec_params(
        "DELETE FROM player_holds WHERE player_id = (SELECT id FROM players WHERE referral_code = $1) RETURNING reason",
        code);
    if (released.empty())
        return Result<Done>::fail(Failure::notFound, "the player is not on hold");
    record(t, operatorName, "release", code, "held for: " + released[0][0].as<std::string>(), now);
    t.commit();
    return Result<Done>::success({});
}

std::optional<PlayerHold> PostgresOperatorStore::holdOf(const std::string& code)
{
    pqxx::nontransaction t(db());
    const auto r = t.exec_params("SELECT h.reason, h.operator, h.created_at FROM player_holds h JOIN players p "
                                 "ON p.id = h.player_id WHERE p.referral_code = $1",
                                 code);
    if (r.empty())
        return std::nullopt;
    return PlayerHold{r[0][0].as<std::string>(), r[0][1].as<std::string>(), r[0][2].as<std::int64_t>()};
}

// At most the 500 latest redemptions, newest first, with the player id settling equal times. A
// missing address reads as an empty string, and an unknown code gives an empty list.
std::vector<Redeemer> PostgresOperatorStore::redeemersOf(const std::string& code)
{
    pqxx::nontransaction t(db());
    std::vector<Redeemer> list;
    for (const auto& r : t.exec_params("SELECT p.referral_code, COALESCE(r.address, ''), r.created_at FROM referrals r "
                                       "JOIN players p ON p.id = r.player_id "
                                       "WHERE r.referrer_id = (SELECT id FROM players WHERE referral_code = $1) "
                                       "ORDER BY r.created_at DESC, p.id DESC LIMIT 500",
                                       code))
        list.push_back(Redeemer{r[0].as<std::string>(), r[1].as<std::string>(), r[2].as<std::int64_t>()});
    return list;
}

} // namespace zorvane::server
