#include "store/SqliteOperatorStore.hpp"

#include "store/ContentKeys.hpp"
#include "store/Schema.hpp"
#include "store/SqliteDatabase.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <map>

namespace zorvane::server {
namespace {

constexpr const char* kWithdrawalColumns =
    "SELECT w.id, p.referral_code, w.points, w.method, w.destination, w.status, w.day, w.created_at, "
    "COALESCE(w.reference, ''), COALESCE(w.reason, '') FROM withdrawals w JOIN players p ON p.id = w.player_id ";

std::optional<std::size_t> controlIndex(const std::string& name)
{
    for (std::size_t i = 0; i < kControlCount; ++i)
        if (name == controlName(static_cast<Control>(i)))
            return i;
    return std::nullopt;
}

template <class Flagged>
void sortByRefusals(std::vector<Flagged>& list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const Flagged& a, const Flagged& b) { return a.totalRefusals > b.totalRefusals; });
}

WithdrawalRow withdrawalFrom(const Query& q)
{
    return WithdrawalRow{q.integer(0), q.text(1), q.integer(2), q.text(3), q.text(4),
                         q.text(5), q.text(6), q.integer(7), q.text(8), q.text(9)};
}

} // namespace

SqliteOperatorStore::SqliteOperatorStore(const std::string& path, bool create)
    : db_(std::make_unique<SqliteDatabase>(path, create ? SqliteDatabase::Mode::readWrite
                                                        : SqliteDatabase::Mode::existingOnly))
{
    requireOurSchema(schemaState(*db_), create, path);
    configureConnection(*db_);
    migrate(*db_);
}

SqliteOperatorStore::~SqliteOperatorStore() = default;

std::vector<std::pair<std::string, std::string>> SqliteOperatorStore::listContent()
{
    std::vector<std::pair<std::string, std::string>> entries;
    auto q = db_->query("SELECT key, value FROM content ORDER BY key");
    while (q.step())
        entries.emplace_back(q.text(0), q.text(1));
    return entries;
}

std::optional<std::string> SqliteOperatorStore::content(const std::string& key)
{
    auto q = db_->query("SELECT value FROM content WHERE key = ?1");
    q.bind(1, key);
    if (!q.step())
        return std::nullopt;
    return q.text(0);
}

Result<Done> SqliteOperatorStore::setContent(const std::string& key, const std::string& value, std::int64_t now)
{
    if (!findContentKey(key))
        return Result<Done>::fail(Failure::notFound, "unknown content key");
    db_->query("INSERT INTO content(key, value, updated_at) VALUES (?1, ?2, ?3) "
               "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at")
        .bind(1, key)
        .bind(2, value)
        .bind(3, now)
        .run();
    return Result<Done>::success({});
}

std::vector<WithdrawalRow> SqliteOperatorStore::withdrawals(const std::optional<std::string>& status)
{
    static const std::string all = std::string(kWithdrawalColumns) + "ORDER BY w.id";
    static const std::string byStatus = std::string(kWithdrawalColumns) + "WHERE w.status = ?1 ORDER BY w.id";
    std::vector<WithdrawalRow> rows;
    auto q = db_->query(status ? byStatus.c_str() : all.c_str());
    if (status)
        q.bind(1, *status);
    while (q.step())
        rows.push_back(withdrawalFrom(q));
    return rows;
}

std::optional<WithdrawalRow> SqliteOperatorStore::withdrawal(std::int64_t id)
{
    static const std::string byId = std::string(kWithdrawalColumns) + "WHERE w.id = ?1";
    auto q = db_->query(byId.c_str());
    q.bind(1, id);
    if (!q.step())
        return std::nullopt;
    return withdrawalFrom(q);
}

std::string decisionDetail(bool pay, std::int64_t points, const std::string& method, const std::string& account,
                           const DecisionNote& note)
{
    if (pay)
        return fmt::format("{} coins to {} {}, reference {}", points, method, account, note.reference);
    return fmt::format("{} coins refunded ({} {}): {}", points, method, account, note.reason);
}

Result<std::int64_t> decidePendingWithdrawal(SqliteDatabase& db, std::int64_t id, bool pay, std::int64_t now,
                                             const DecisionNote& note)
{
    if (pay) {
        auto held = db.query("SELECT 1 FROM withdrawals w JOIN player_holds h ON h.player_id = w.player_id "
                             "WHERE w.id = ?1 AND w.status = 'pending'");
        held.bind(1, id);
        if (held.step())
            return Result<std::int64_t>::fail(Failure::conflict, kPlayerOnHold);
    }
    auto decide = db.query("UPDATE withdrawals SET status = ?2, decided_at = ?3, reference = ?4, reason = ?5 "
                           "WHERE id = ?1 AND status = 'pending' RETURNING player_id, points, method, destination");
    decide.bind(1, id).bind(2, pay ? "paid" : "rejected").bind(3, now);
    if (pay && !note.reference.empty())
        decide.bind(4, note.reference);
    else
        decide.bindNull(4);
    if (!pay && !note.reason.empty())
        decide.bind(5, note.reason);
    else
        decide.bindNull(5);
    if (!decide.step()) {
        auto existing = db.query("SELECT status FROM withdrawals WHERE id = ?1");
        existing.bind(1, id);
        if (existing.step())
            return Result<std::int64_t>::fail(Failure::conflict, "withdrawal is already " + existing.text(0));
        return Result<std::int64_t>::fail(Failure::notFound, "no such withdrawal");
    }
    const std::int64_t player = decide.integer(0);
    const std::int64_t points = decide.integer(1);
    const std::string method = decide.text(2);
    const std::string account = decide.text(3);
    while (decide.step()) {
    }
    if (!note.operatorName.empty())
        db.query("INSERT INTO operator_actions(operator, action, target, detail, created_at) VALUES (?1, ?2, ?3, ?4, ?5)")
            .bind(1, note.operatorName)
            .bind(2, pay ? "pay" : "reject")
            .bind(3, std::to_string(id))
            .bind(4, decisionDetail(pay, points, method, account, note))
            .bind(5, now)
            .run();
    if (!pay) {
        auto refund = db.query("UPDATE players SET coins = coins + ?2 WHERE id = ?1 RETURNING coins");
        refund.bind(1, player).bind(2, points);
        if (!refund.step())
            return Result<std::int64_t>::fail(Failure::internal, "player of the withdrawal is missing");
        const std::int64_t balance = refund.integer(0);
        while (refund.step()) {
        }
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

Result<WithdrawalRow> SqliteOperatorStore::decideWithdrawal(std::int64_t id, bool pay, const DecisionNote& note,
                                                            std::int64_t now)
{
    Transaction transaction(*db_);
    auto decided = decidePendingWithdrawal(*db_, id, pay, now, note);
    if (!decided)
        return decided.as<WithdrawalRow>();
    auto row = withdrawal(id);
    transaction.commit();
    return Result<WithdrawalRow>::success(std::move(*row));
}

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
    auto redeemed = db.query("SELECT code FROM referrals WHERE player_id = ?1");
    redeemed.bind(1, id);
    if (redeemed.step())
        report.redeemedCode = redeemed.text(0);
    while (redeemed.step()) {
    }
    return id;
}

std::optional<PlayerReport> SqliteOperatorStore::player(const std::string& canonicalCode)
{
    ReadTransaction snapshot(*db_);
    PlayerReport report;
    if (!readPlayerReport(*db_, canonicalCode, report))
        return std::nullopt;
    return report;
}

LedgerReport SqliteOperatorStore::checkLedger()
{
    LedgerReport report;
    // One read transaction: a consistent picture while the server keeps writing.
    ReadTransaction snapshot(*db_);

    // One pass over the ledger: per player its sum, its row count, and (SQLite's
    // bare column beside max()) the balance_after of its newest row.
    auto q = db_->query(
        "SELECT p.referral_code, p.coins, COALESCE(l.total, 0), COALESCE(l.rows, 0), l.last_balance "
        "FROM players p LEFT JOIN (SELECT player_id, SUM(delta) AS total, COUNT(*) AS rows, "
        "balance_after AS last_balance, MAX(id) FROM ledger GROUP BY player_id) l "
        "ON l.player_id = p.id ORDER BY p.id");
    while (q.step()) {
        ++report.players;
        report.ledgerRows += q.integer(3);
        const std::int64_t coins = q.integer(1);
        const std::int64_t sum = q.integer(2);
        std::optional<std::int64_t> last;
        if (!q.isNull(4))
            last = q.integer(4);
        const bool lastMatches = last ? *last == coins : coins == 0;
        if (coins != sum || !lastMatches || coins < 0)
            report.mismatches.push_back(LedgerMismatch{q.text(0), coins, sum, last});
    }
    return report;
}

std::vector<FlaggedPlayer> SqliteOperatorStore::flaggedPlayers(const std::string& day)
{
    auto q = db_->query(
        "SELECT p.id, p.referral_code, r.control, r.count, p.coins, "
        "(SELECT COUNT(*) FROM withdrawals w WHERE w.player_id = p.id AND w.status = 'pending'), "
        "(SELECT COALESCE(SUM(w.points), 0) FROM withdrawals w WHERE w.player_id = p.id AND w.status = 'pending') "
        "FROM player_refusals r JOIN players p ON p.id = r.player_id WHERE r.day = ?1 ORDER BY p.id");
    q.bind(1, day);
    std::map<std::int64_t, FlaggedPlayer> byPlayer;
    std::vector<std::int64_t> order;
    while (q.step()) {
        const auto id = q.integer(0);
        auto [entry, added] = byPlayer.try_emplace(id);
        auto& flagged = entry->second;
        if (added) {
            order.push_back(id);
            flagged.referralCode = q.text(1);
            flagged.coins = q.integer(4);
            flagged.pendingWithdrawals = q.integer(5);
            flagged.pendingCoins = q.integer(6);
        }
        if (const auto index = controlIndex(q.text(2)))
            flagged.refusals[*index] += q.integer(3);
        flagged.totalRefusals += q.integer(3);
    }
    std::vector<FlaggedPlayer> list;
    for (const auto id : order)
        list.push_back(std::move(byPlayer[id]));
    sortByRefusals(list);
    return list;
}

std::vector<FlaggedAddress> SqliteOperatorStore::flaggedAddresses(const std::string& day)
{
    auto q = db_->query("SELECT address, control, count FROM address_refusals WHERE day = ?1 ORDER BY address");
    q.bind(1, day);
    std::vector<FlaggedAddress> list;
    while (q.step()) {
        if (list.empty() || list.back().address != q.text(0)) {
            list.emplace_back();
            list.back().address = q.text(0);
        }
        if (const auto index = controlIndex(q.text(1)))
            list.back().refusals[*index] += q.integer(2);
        list.back().totalRefusals += q.integer(2);
    }
    sortByRefusals(list);
    return list;
}

} // namespace zorvane::server

namespace zorvane::server {
namespace {

std::string joined(const std::vector<std::string>& parts, const char* separator)
{
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty())
            out += separator;
        out += part;
    }
    return out;
}

// The connection caches statements by the address of their text, so every
// text built here lives as long as the program.
const std::map<const TableSpec*, std::string>& exportStatements()
{
    static const auto statements = [] {
        std::map<const TableSpec*, std::string> built;
        for (const auto& table : storeTables()) {
            std::vector<std::string> columns;
            for (const auto& column : table.columns)
                columns.push_back(column.kind == ColumnKind::blob ? fmt::format("lower(hex({}))", column.name)
                                                                   : std::string(column.name));
            std::vector<std::string> key(table.key.begin(), table.key.end());
            built[&table] = fmt::format("SELECT {} FROM {} ORDER BY {}", joined(columns, ", "), table.name, joined(key, ", "));
        }
        return built;
    }();
    return statements;
}

const std::map<const TableSpec*, std::string>& importStatements()
{
    static const auto statements = [] {
        std::map<const TableSpec*, std::string> built;
        for (const auto& table : storeTables()) {
            std::vector<std::string> names;
            std::vector<std::string> slots;
            for (std::size_t i = 0; i < table.columns.size(); ++i) {
                names.emplace_back(table.columns[i].name);
                slots.push_back(fmt::format("?{}", i + 1));
            }
            // Content keys are seeded with their defaults when the schema is made.
            built[&table] = fmt::format("INSERT {}INTO {}({}) VALUES ({})",
                                        std::string_view(table.name) == "content" ? "OR REPLACE " : "", table.name,
                                        joined(names, ", "), joined(slots, ", "));
        }
        return built;
    }();
    return statements;
}

} // namespace

int SqliteOperatorStore::schemaVersion() { return zorvane::server::schemaVersion(*db_); }

void SqliteOperatorStore::exportRows(const TableRowSink& sink)
{
    ReadTransaction snapshot(*db_);
    for (const auto& table : storeTables()) {
        auto q = db_->query(exportStatements().at(&table).c_str());
        TableRow row(table.columns.size());
        while (q.step()) {
            for (std::size_t i = 0; i < row.size(); ++i) {
                const int c = static_cast<int>(i);
                row[i] = q.isNull(c) ? std::nullopt : std::optional<std::string>(q.text(c));
            }
            sink(table, row);
        }
    }
}

Result<std::int64_t> SqliteOperatorStore::importRows(const TableRowSource& source)
{
    Transaction transaction(*db_);
    {
        auto players = db_->query("SELECT COUNT(*) FROM players");
        if (players.step() && players.integer(0) > 0)
            return Result<std::int64_t>::fail(Failure::conflict, "the database already has players; import needs an empty one");
    }
    std::int64_t rows = 0;
    while (auto next = source()) {
        const auto& [table, row] = *next;
        auto q = db_->query(importStatements().at(table).c_str());
        for (std::size_t i = 0; i < row.size(); ++i) {
            const int index = static_cast<int>(i) + 1;
            const auto& column = table->columns[i];
            if (!row[i])
                q.bindNull(index);
            else if (column.kind == ColumnKind::blob)
                q.bindBlob(index, *bytesFromHex(*row[i]));
            else if (column.kind == ColumnKind::integer)
                q.bind(index, std::stoll(*row[i]));
            else
                q.bind(index, *row[i]);
        }
        q.run();
        ++rows;
    }
    transaction.commit();
    return Result<std::int64_t>::success(rows);
}

} // namespace zorvane::server
