/*
 * Opens and migrates the operators' database, edits content, lists refused players and addresses,
 * checks balances against the ledger, and copies all store tables out or in as text. Changes run
 * in a Transaction and are logged through record(), which joins the transaction its caller holds.
 * Reports and exports use a ReadTransaction, so their queries see one state. Export and import
 * build their SQL from the same storeTables() list, which fixes the column order both rely on.
 */
#include "store/SqliteOperatorStore.hpp"

#include "store/ContentKeys.hpp"
#include "store/Schema.hpp"
#include "store/SqliteDatabase.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <map>

namespace zorvane::server {
namespace {

// The query gives one row per player and control; these are folded into one entry per player.
// Player 7 with two controls, counts 3 and 2, becomes one entry on which countRefusals is called
// twice.
std::vector<FlaggedPlayer> flaggedPlayers(SqliteDatabase& db, const std::string& day)
{
    auto q = db.query(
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
        // The player's own columns repeat on each of their rows, so they are taken from the first
        // only.
        if (added) {
            order.push_back(id);
            flagged.referralCode = q.text(1);
            flagged.coins = q.integer(4);
            flagged.pendingWithdrawals = q.integer(5);
            flagged.pendingCoins = q.integer(6);
        }
        countRefusals(flagged, q.text(2), q.integer(3));
    }
    std::vector<FlaggedPlayer> list;
    for (const auto id : order)
        list.push_back(std::move(byPlayer[id]));
    return list;
}

std::vector<FlaggedAddress> flaggedAddresses(SqliteDatabase& db, const std::string& day)
{
    auto q = db.query("SELECT address, control, count FROM address_refusals WHERE day = ?1 ORDER BY address");
    q.bind(1, day);
    std::vector<FlaggedAddress> list;
    while (q.step()) {
        // Comparing with the last entry is enough because the rows are sorted by address; without
        // ORDER BY an address could be listed twice.
        if (list.empty() || list.back().address != q.text(0)) {
            list.emplace_back();
            list.back().address = q.text(0);
        }
        countRefusals(list.back(), q.text(1), q.integer(2));
    }
    return list;
}

} // namespace

// `create` allows both making a missing file and setting up an empty database; without it either
// one makes the constructor throw.
SqliteOperatorStore::SqliteOperatorStore(const std::string& path, bool create)
    : db_(std::make_unique<SqliteDatabase>(path, create ? SqliteDatabase::Mode::readWrite
                                                        : SqliteDatabase::Mode::existingOnly))
{
    // Must come first: the two calls after it write to the file, and a database of another program
    // has to stay as it was.
    requireOurSchema(schemaState(*db_), create, path);
    configureConnection(*db_);
    migrate(*db_);
}

// Defined here because destroying the unique_ptr needs the complete SqliteDatabase type.
SqliteOperatorStore::~SqliteOperatorStore() = default;

// Opens no transaction of its own, so within a caller's transaction the log row is kept or dropped
// together with the change it describes.
void SqliteOperatorStore::record(const std::string& operatorName, const char* action, const std::string& target,
                                 const std::string& detail, std::int64_t now, const std::optional<std::string>& previous)
{
    auto q = db_->query("INSERT INTO operator_actions(operator, action, target, detail, created_at, previous) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    q.bind(1, operatorName).bind(2, action).bind(3, target).bind(4, detail).bind(5, now);
    // Left unbound, ?6 is stored as NULL, which tells "nothing was replaced" from an empty old
    // value.
    if (previous)
        q.bind(6, *previous);
    q.run();
}

std::vector<std::pair<std::string, std::string>> SqliteOperatorStore::content()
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

// Accepts only keys that findContentKey knows. The log row keeps both the new value, as its
// detail, and the one it replaced.
Result<Done> SqliteOperatorStore::setContent(const std::string& key, const std::string& value,
                                             const std::string& operatorName, std::int64_t now)
{
    if (!findContentKey(key))
        return Result<Done>::fail(Failure::notFound, "unknown content key");
    // Takes the write lock before the old value is read, so no other writer can change it between
    // that read and the update.
    Transaction transaction(*db_);
    std::optional<std::string> previous;
    {
        auto q = db_->query("SELECT value FROM content WHERE key = ?1");
        q.bind(1, key);
        if (q.step())
            previous = q.text(0);
        while (q.step()) {
        }
    }
    // Covers a key whose row does not exist yet as well as one being replaced.
    db_->query("INSERT INTO content(key, value, updated_at) VALUES (?1, ?2, ?3) "
               "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at")
        .bind(1, key)
        .bind(2, value)
        .bind(3, now)
        .run();
    record(operatorName, "content", key, value, now, previous);
    transaction.commit();
    return Result<Done>::success({});
}

// Both lists come from the same snapshot, then sortByRefusals replaces the id and address order
// they were read in.
FlaggedDay SqliteOperatorStore::flagged(const std::string& day)
{
    ReadTransaction snapshot(*db_);
    FlaggedDay flagged{flaggedPlayers(*db_, day), flaggedAddresses(*db_, day)};
    sortByRefusals(flagged);
    return flagged;
}

// A player's coins must equal the sum of their ledger deltas and the balance_after of their newest
// row, and must not be negative. The LEFT JOIN keeps players without ledger rows, so coins that no
// row accounts for are found too.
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
        // Without ledger rows only a balance of 0 is right. Coins 50 with sum 50 but a last
        // balance of 40 is a mismatch, as is 30 coins with no rows.
        const bool lastMatches = last ? *last == coins : coins == 0;
        if (coins != sum || !lastMatches || coins < 0)
            report.mismatches.push_back(LedgerMismatch{q.text(0), coins, sum, last});
    }
    return report;
}

} // namespace zorvane::server

namespace zorvane::server {
namespace {

// The connection caches statements by the address of their text, so every
// text built here lives as long as the program.
const std::map<const TableSpec*, std::string>& exportStatements()
{
    // Built once, on first use. The keys are addresses of table specs, so storeTables() must hand
    // out the same objects on every call.
    static const auto statements = [] {
        std::map<const TableSpec*, std::string> built;
        for (const auto& table : storeTables()) {
            // Blobs are written as lower-case hex, since a row carries its values as text;
            // importRows turns them back into bytes.
            std::vector<std::string> columns;
            for (const auto& column : table.columns)
                columns.push_back(column.kind == ColumnKind::blob ? fmt::format("lower(hex({}))", column.name)
                                                                   : std::string(column.name));
            // Sorting by the table's key gives the same data the same order in each export.
            std::vector<std::string> key(table.key.begin(), table.key.end());
            built[&table] = fmt::format("SELECT {} FROM {} ORDER BY {}", fmt::join(columns, ", "), table.name, fmt::join(key, ", "));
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
            // Slots count from 1 in the order of table.columns, so value i of a row belongs to
            // ?i+1; importRows binds by that rule.
            for (std::size_t i = 0; i < table.columns.size(); ++i) {
                names.emplace_back(table.columns[i].name);
                slots.push_back(fmt::format("?{}", i + 1));
            }
            // Content keys are seeded with their defaults when the schema is made.
            built[&table] = fmt::format("INSERT {}INTO {}({}) VALUES ({})",
                                        std::string_view(table.name) == "content" ? "OR REPLACE " : "", table.name,
                                        fmt::join(names, ", "), fmt::join(slots, ", "));
        }
        return built;
    }();
    return statements;
}

} // namespace

// The namespace is spelled out because the member's own name hides the free function.
int SqliteOperatorStore::schemaVersion() { return zorvane::server::schemaVersion(*db_); }

// Tables go out in storeTables() order, all from one snapshot. The same row object is refilled
// each time, so a sink that keeps values must copy them.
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

// All or nothing: an exception on any row undoes the rows before it. Foreign keys are checked row
// by row, so the source must give players before the rows that refer to them.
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
        // The table pointer must come from storeTables(); at() throws for any other.
        auto q = db_->query(importStatements().at(table).c_str());
        for (std::size_t i = 0; i < row.size(); ++i) {
            const int index = static_cast<int>(i) + 1;
            // Rebuilds the column's type from text: blobs must be valid hex, and std::stoll throws
            // on text that does not start with a number. nullopt becomes NULL, not an empty text.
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
