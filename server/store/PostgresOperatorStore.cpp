/*
 * Connects the operator store to PostgreSQL and handles content, fraud flags, the ledger check and
 * the export and import of whole tables. Methods take the connection from db(), which replaces a
 * dead one, and open a transaction on it. Large reads go through a cursor inside a Snapshot, so
 * memory stays bounded and the rows agree with each other. Export and import share a text form in
 * which blobs are hex, and an import gathers its rows into multi-row inserts within a single
 * transaction.
 */
#include "store/PostgresOperatorStore.hpp"

#include "store/ContentKeys.hpp"
#include "store/PostgresDeadline.hpp"
#include "store/PostgresSchema.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <pqxx/pqxx>

namespace zorvane::server {
namespace {

using Snapshot = pqxx::transaction<pqxx::repeatable_read, pqxx::read_only>;

// Rows of one import statement; keeps each statement well below the 65535 parameters.
constexpr std::size_t kImportBatch = 500;

// Collects rows of one table and inserts them with one statement per full batch. Nothing is
// flushed on destruction, so the owner must call flush() before dropping or replacing a batch, or
// its last rows are lost. The transaction and the table are held by reference and must outlive it.
class ImportBatch {
public:
    ImportBatch(pqxx::work& transaction, const TableSpec& table) : t_(transaction), table_(table) {}

    void add(const TableRow& row)
    {
        // Values of all rows lie in one flat list, so each row must have exactly one value per
        // column, in the table's column order; flush() numbers its parameters on that assumption.
        for (const auto& value : row)
            values_.push_back(value);
        if (++rows_ == kImportBatch)
            flush();
    }

    void flush()
    {
        if (rows_ == 0)
            return;
        std::vector<std::string> names;
        for (const auto& column : table_.columns)
            names.emplace_back(column.name);
        std::vector<std::string> tuples;
        // The numbering runs on across rows. For columns of kind integer, text and blob, the first
        // row becomes ($1::bigint, $2, decode($3, 'hex')) and the second starts at $4::bigint.
        std::size_t parameter = 1;
        for (std::size_t r = 0; r < rows_; ++r) {
            std::vector<std::string> slots;
            for (const auto& column : table_.columns) {
                if (column.kind == ColumnKind::blob)
                    slots.push_back(fmt::format("decode(${}, 'hex')", parameter++));
                else if (column.kind == ColumnKind::integer)
                    slots.push_back(fmt::format("${}::bigint", parameter++));
                else
                    slots.push_back(fmt::format("${}", parameter++));
            }
            tuples.push_back(fmt::format("({})", fmt::join(slots, ", ")));
        }
        std::string sql = fmt::format("INSERT INTO {}({}) VALUES {}", table_.name, fmt::join(names, ", "), fmt::join(tuples, ", "));
        // Content keys may already have a row, whose value the import then takes over. Other
        // tables get no conflict clause, so a clash with a unique key there raises an error and
        // undoes the import.
        if (std::string_view(table_.name) == "content")
            sql += " ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at";
        std::vector<const char*> parameters;
        parameters.reserve(values_.size());
        // These pointers lead into values_, which must stay untouched until the statement has run.
        // A null pointer is sent as SQL NULL.
        for (const auto& value : values_)
            parameters.push_back(value ? value->c_str() : nullptr);
        t_.exec_params(sql, pqxx::prepare::make_dynamic_params(parameters));
        values_.clear();
        rows_ = 0;
    }

    const TableSpec& table() const { return table_; }

private:
    pqxx::work& t_;
    const TableSpec& table_;
    std::vector<std::optional<std::string>> values_;
    std::size_t rows_ = 0;
};

std::vector<FlaggedPlayer> flaggedPlayers(pqxx::transaction_base& t, const std::string& day)
{
    // One row per player and control, with the player's own columns repeated. The order by id puts
    // a player's rows next to each other, which the loop relies on: ids 7, 7, 9 give two entries,
    // the first with two controls counted into it.
    const auto rows = t.exec_params(
        "SELECT p.id, p.referral_code, r.control, r.count, p.coins, "
        "(SELECT COUNT(*) FROM withdrawals w WHERE w.player_id = p.id AND w.status = 'pending'), "
        "(SELECT COALESCE(SUM(w.points), 0)::bigint FROM withdrawals w WHERE w.player_id = p.id AND w.status = 'pending') "
        "FROM player_refusals r JOIN players p ON p.id = r.player_id WHERE r.day = $1 ORDER BY p.id",
        day);
    std::vector<FlaggedPlayer> list;
    std::int64_t current = -1;
    for (const auto& row : rows) {
        const auto id = row[0].as<std::int64_t>();
        if (list.empty() || id != current) {
            current = id;
            list.emplace_back();
            auto& flagged = list.back();
            flagged.referralCode = row[1].as<std::string>();
            flagged.coins = row[4].as<std::int64_t>();
            flagged.pendingWithdrawals = row[5].as<std::int64_t>();
            flagged.pendingCoins = row[6].as<std::int64_t>();
        }
        countRefusals(list.back(), row[2].as<std::string>(), row[3].as<std::int64_t>());
    }
    return list;
}

std::vector<FlaggedAddress> flaggedAddresses(pqxx::transaction_base& t, const std::string& day)
{
    // Sorted so that the rows of an address are adjacent; comparing with the last entry is then
    // enough to group them.
    const auto rows = t.exec_params(
        "SELECT address, control, count FROM address_refusals WHERE day = $1 ORDER BY address COLLATE \"C\"", day);
    std::vector<FlaggedAddress> list;
    for (const auto& row : rows) {
        const auto address = row[0].as<std::string>();
        if (list.empty() || list.back().address != address) {
            list.emplace_back();
            list.back().address = address;
        }
        countRefusals(list.back(), row[1].as<std::string>(), row[2].as<std::int64_t>());
    }
    return list;
}

} // namespace

PostgresOperatorStore::PostgresOperatorStore(const std::string& url, bool create)
    : url_(url), connection_(connectPostgres(url))
{
    // The state is read and checked before anything is migrated. No result is looked at here, so
    // only an exception keeps migratePostgres from running.
    requireOurSchema(postgresSchemaState(*connection_), create, "that PostgreSQL database");
    migratePostgres(*connection_);
}

PostgresOperatorStore::~PostgresOperatorStore() = default;

pqxx::connection& PostgresOperatorStore::db()
{
    // A connection the server closed while it sat idle (a restart) is
    // replaced before a login uses it.
    if (!connection_ || !connection_->is_open() || idleConnectionClosed(connection_->sock()))
        connection_ = connectPostgres(url_);
    // The reference lasts until a later db() call replaces the connection, so a method takes it
    // once and must not call db() again while its transaction is open.
    return *connection_;
}

void PostgresOperatorStore::record(pqxx::transaction_base& t, const std::string& operatorName, const char* action,
                                   const std::string& target, const std::string& detail, std::int64_t now,
                                   const std::optional<std::string>& previous)
{
    // Runs in the caller's transaction and does not commit, so the audit row stands or falls with
    // the change it describes.
    t.exec_params("INSERT INTO operator_actions(operator, action, target, detail, created_at, previous) "
                  "VALUES ($1, $2, $3, $4, $5, $6)",
                  operatorName, action, target, detail, now, previous);
}

std::vector<std::pair<std::string, std::string>> PostgresOperatorStore::content()
{
    pqxx::nontransaction t(db());
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& row : t.exec("SELECT key, value FROM content ORDER BY key COLLATE \"C\""))
        entries.emplace_back(row[0].as<std::string>(), row[1].as<std::string>());
    return entries;
}

std::optional<std::string> PostgresOperatorStore::content(const std::string& key)
{
    pqxx::nontransaction t(db());
    const auto r = t.exec_params("SELECT value FROM content WHERE key = $1", key);
    if (r.empty())
        return std::nullopt;
    return r[0][0].as<std::string>();
}

Result<Done> PostgresOperatorStore::setContent(const std::string& key, const std::string& value,
                                              const std::string& operatorName, std::int64_t now)
{
    if (!findContentKey(key))
        return Result<Done>::fail(Failure::notFound, "unknown content key");
    pqxx::work t(db());
    // FOR UPDATE holds the row until the commit, so no other change can slip in between reading
    // the old value and replacing it, and the audit row names the value that was really replaced.
    // A key without a row is audited with a NULL previous.
    const auto before = t.exec_params("SELECT value FROM content WHERE key = $1 FOR UPDATE", key);
    const auto previous = before.empty() ? std::nullopt : std::optional<std::string>(before[0][0].as<std::string>());
    t.exec_params("INSERT INTO content(key, value, updated_at) VALUES ($1, $2, $3) "
                  "ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at",
                  key, value, now);
    record(t, operatorName, "content", key, value, now, previous);
    t.commit();
    return Result<Done>::success({});
}

FlaggedDay PostgresOperatorStore::flagged(const std::string& day)
{
    Snapshot t(db());
    FlaggedDay flagged{flaggedPlayers(t, day), flaggedAddresses(t, day)};
    // The queries order rows for grouping only; the order the caller sees is made here.
    sortByRefusals(flagged);
    return flagged;
}

LedgerReport PostgresOperatorStore::checkLedger()
{
    LedgerReport report;
    // One snapshot: a consistent picture while the servers keep writing.
    Snapshot t(db());
    // The LEFT JOIN keeps players without ledger rows, with a sum of 0 and a NULL last balance.
    // The array_agg, ordered by id descending, picks balance_after from the player's newest row.
    // The cursor lets the loop hold 10000 players at a time instead of all of them.
    t.exec("DECLARE players_and_ledger NO SCROLL CURSOR FOR "
           "SELECT p.referral_code, p.coins, COALESCE(l.total, 0)::bigint, COALESCE(l.rows, 0), l.last_balance "
           "FROM players p LEFT JOIN (SELECT player_id, SUM(delta) AS total, COUNT(*) AS rows, "
           "(array_agg(balance_after ORDER BY id DESC))[1] AS last_balance FROM ledger GROUP BY player_id) l "
           "ON l.player_id = p.id ORDER BY p.id");
    for (;;) {
        const auto rows = t.exec("FETCH 10000 FROM players_and_ledger");
        if (rows.empty())
            break;
        for (const auto& row : rows) {
            ++report.players;
            report.ledgerRows += row[3].as<std::int64_t>();
            const auto coins = row[1].as<std::int64_t>();
            const auto sum = row[2].as<std::int64_t>();
            std::optional<std::int64_t> last;
            if (!row[4].is_null())
                last = row[4].as<std::int64_t>();
            // Both the sum and the newest running balance must match. Rows of +30 and +20 with
            // balances 30 and 50 fit 50 coins; if the last row said 40, the sum would still agree
            // but the player would be reported. Without any rows the balance must be 0.
            const bool lastMatches = last ? *last == coins : coins == 0;
            if (coins != sum || !lastMatches || coins < 0)
                report.mismatches.push_back(LedgerMismatch{row[0].as<std::string>(), coins, sum, last});
        }
    }
    return report;
}

int PostgresOperatorStore::schemaVersion() { return postgresSchemaVersion(db()); }

void PostgresOperatorStore::exportRows(const TableRowSink& sink)
{
    Snapshot t(db());
    for (const auto& table : storeTables()) {
        std::vector<std::string> columns;
        for (const auto& column : table.columns) {
            // Hex here is what ImportBatch decodes again, so an exported blob can be imported
            // unchanged.
            if (column.kind == ColumnKind::blob)
                columns.push_back(fmt::format("encode({}, 'hex')", column.name));
            else
                columns.push_back(fmt::format("{}::text", column.name));
        }
        // Text keys in byte order, as SQLite orders them, whatever the database's collation.
        std::vector<std::string> key;
        for (const char* name : table.key) {
            const bool text = std::any_of(table.columns.begin(), table.columns.end(), [&](const ColumnSpec& c) {
                return std::string_view(c.name) == name && c.kind == ColumnKind::text;
            });
            // Qualified: the output columns of the same names are text.
            key.push_back(text ? fmt::format("src.{} COLLATE \"C\"", name) : fmt::format("src.{}", name));
        }
        t.exec(fmt::format("DECLARE export_rows NO SCROLL CURSOR FOR SELECT {} FROM {} AS src ORDER BY {}", fmt::join(columns, ", "),
                           table.name, fmt::join(key, ", ")));
        // Reused for every row of the table, so a sink that keeps a row must copy it.
        TableRow values(table.columns.size());
        for (;;) {
            const auto rows = t.exec("FETCH 10000 FROM export_rows");
            if (rows.empty())
                break;
            for (const auto& row : rows) {
                for (std::size_t i = 0; i < values.size(); ++i) {
                    const auto field = row[static_cast<pqxx::row::size_type>(i)];
                    values[i] = field.is_null() ? std::nullopt : std::optional<std::string>(field.c_str());
                }
                sink(table, values);
            }
        }
        // The cursor name is used again for the next table in the same transaction, where
        // declaring it twice would fail.
        t.exec("CLOSE export_rows");
    }
}

Result<std::int64_t> PostgresOperatorStore::importRows(const TableRowSource& source)
{
    pqxx::work t(db());
    // Lifts the time limit for a long import; LOCAL ends with the transaction, so later calls on
    // this connection keep their limit.
    t.exec(fmt::format("SET LOCAL statement_timeout = 0"));
    if (t.exec("SELECT COUNT(*) FROM players")[0][0].as<std::int64_t>() > 0)
        return Result<std::int64_t>::fail(Failure::conflict, "the database already has players; import needs an empty one");
    std::int64_t rows = 0;
    std::optional<ImportBatch> batch;
    while (auto next = source()) {
        const auto& [table, row] = *next;
        // Tables are told apart by address, so the source must hand out the same TableSpec object
        // for all rows of a table. The old batch is flushed before the new one starts, which keeps
        // the inserts in the order of the source.
        if (!batch || &batch->table() != table) {
            if (batch)
                batch->flush();
            // emplace rather than assignment, because the reference members make an ImportBatch
            // unassignable.
            batch.emplace(t, *table);
        }
        batch->add(row);
        ++rows;
    }
    // The remainder: of 1200 rows in one table, add() has sent 1000 and 200 are left. No batch
    // exists when the source was empty.
    if (batch)
        batch->flush();
    // The numbering goes on after the imported rows.
    for (const auto& table : storeTables())
        if (table.hasIdentity)
            t.exec(fmt::format("SELECT setval(pg_get_serial_sequence('{0}', 'id'), COALESCE(MAX(id), 0) + 1, false) FROM {0}",
                               table.name));
    // Until here nothing is visible to others, and an exception, also one thrown by the source,
    // rolls back every inserted row.
    t.commit();
    return Result<std::int64_t>::success(rows);
}

} // namespace zorvane::server
