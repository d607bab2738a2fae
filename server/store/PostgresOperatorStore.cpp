#include "store/PostgresOperatorStore.hpp"

#include "store/ContentKeys.hpp"
#include "store/PostgresSchema.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <pqxx/pqxx>

namespace zorvane::server {
namespace {

using Snapshot = pqxx::transaction<pqxx::repeatable_read, pqxx::read_only>;

constexpr const char* kWithdrawalColumns =
    "SELECT w.id, p.referral_code, w.points, w.method, w.destination, w.status, w.day, w.created_at, "
    "COALESCE(w.reference, ''), COALESCE(w.reason, '') FROM withdrawals w JOIN players p ON p.id = w.player_id ";

WithdrawalRow withdrawalFrom(const pqxx::row& r)
{
    return WithdrawalRow{r[0].as<std::int64_t>(), r[1].as<std::string>(), r[2].as<std::int64_t>(),
                         r[3].as<std::string>(),  r[4].as<std::string>(), r[5].as<std::string>(),
                         r[6].as<std::string>(),  r[7].as<std::int64_t>(), r[8].as<std::string>(),
                         r[9].as<std::string>()};
}

std::optional<WithdrawalRow> withdrawalById(pqxx::transaction_base& t, std::int64_t id)
{
    const auto r = t.exec_params(std::string(kWithdrawalColumns) + "WHERE w.id = $1", id);
    if (r.empty())
        return std::nullopt;
    return withdrawalFrom(r[0]);
}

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

// Rows of one import statement; keeps each statement well below the 65535 parameters.
constexpr std::size_t kImportBatch = 500;

class ImportBatch {
public:
    ImportBatch(pqxx::work& transaction, const TableSpec& table) : t_(transaction), table_(table) {}

    void add(const TableRow& row)
    {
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
            tuples.push_back("(" + joined(slots, ", ") + ")");
        }
        std::string sql = fmt::format("INSERT INTO {}({}) VALUES {}", table_.name, joined(names, ", "), joined(tuples, ", "));
        if (std::string_view(table_.name) == "content")
            sql += " ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at";
        std::vector<const char*> parameters;
        parameters.reserve(values_.size());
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

} // namespace

PostgresOperatorStore::PostgresOperatorStore(const std::string& url, bool create) : connection_(connectPostgres(url))
{
    requireOurSchema(postgresSchemaState(*connection_), create, "that PostgreSQL database");
    migratePostgres(*connection_);
}

PostgresOperatorStore::~PostgresOperatorStore() = default;

std::vector<std::pair<std::string, std::string>> PostgresOperatorStore::listContent()
{
    pqxx::nontransaction t(*connection_);
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& row : t.exec("SELECT key, value FROM content ORDER BY key COLLATE \"C\""))
        entries.emplace_back(row[0].as<std::string>(), row[1].as<std::string>());
    return entries;
}

std::optional<std::string> PostgresOperatorStore::content(const std::string& key)
{
    pqxx::nontransaction t(*connection_);
    const auto r = t.exec_params("SELECT value FROM content WHERE key = $1", key);
    if (r.empty())
        return std::nullopt;
    return r[0][0].as<std::string>();
}

Result<Done> PostgresOperatorStore::setContent(const std::string& key, const std::string& value, std::int64_t now)
{
    if (!findContentKey(key))
        return Result<Done>::fail(Failure::notFound, "unknown content key");
    pqxx::nontransaction t(*connection_);
    t.exec_params("INSERT INTO content(key, value, updated_at) VALUES ($1, $2, $3) "
                  "ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at",
                  key, value, now);
    return Result<Done>::success({});
}

std::vector<WithdrawalRow> PostgresOperatorStore::withdrawals(const std::optional<std::string>& status)
{
    pqxx::nontransaction t(*connection_);
    const auto r = status ? t.exec_params(std::string(kWithdrawalColumns) + "WHERE w.status = $1 ORDER BY w.id", *status)
                          : t.exec(std::string(kWithdrawalColumns) + "ORDER BY w.id");
    std::vector<WithdrawalRow> rows;
    for (const auto& row : r)
        rows.push_back(withdrawalFrom(row));
    return rows;
}

Result<std::int64_t> decidePendingWithdrawal(pqxx::transaction_base& t, std::int64_t id, bool pay, std::int64_t now,
                                             const DecisionNote& note)
{
    using Answer = Result<std::int64_t>;
    if (pay && !t.exec_params("SELECT 1 FROM withdrawals w JOIN player_holds h ON h.player_id = w.player_id "
                              "WHERE w.id = $1 AND w.status = 'pending'",
                              id)
                    .empty())
        return Answer::fail(Failure::conflict, kPlayerOnHold);
    const std::optional<std::string> reference =
        pay && !note.reference.empty() ? std::optional<std::string>(note.reference) : std::nullopt;
    const std::optional<std::string> reason =
        !pay && !note.reason.empty() ? std::optional<std::string>(note.reason) : std::nullopt;
    const auto decided = t.exec_params("UPDATE withdrawals SET status = $2, decided_at = $3, reference = $4, reason = $5 "
                                       "WHERE id = $1 AND status = 'pending' RETURNING player_id, points, method, destination",
                                       id, pay ? "paid" : "rejected", now, reference, reason);
    if (decided.empty()) {
        const auto existing = t.exec_params("SELECT status FROM withdrawals WHERE id = $1", id);
        if (!existing.empty())
            return Answer::fail(Failure::conflict, "withdrawal is already " + existing[0][0].as<std::string>());
        return Answer::fail(Failure::notFound, "no such withdrawal");
    }
    const auto points = decided[0][1].as<std::int64_t>();
    if (!pay) {
        const auto refunded = t.exec_params(
            "WITH changed AS (UPDATE players SET coins = coins + $2::bigint WHERE id = $1 RETURNING id, coins) "
            "INSERT INTO ledger(player_id, delta, reason, balance_after, created_at) "
            "SELECT id, $2::bigint, 'withdrawal_rejected', coins, $3::bigint FROM changed RETURNING balance_after",
            decided[0][0].as<std::int64_t>(), points, now);
        if (refunded.empty())
            return Answer::fail(Failure::internal, "player of the withdrawal is missing");
    }
    if (!note.operatorName.empty())
        t.exec_params("INSERT INTO operator_actions(operator, action, target, detail, created_at) "
                      "VALUES ($1, $2, $3, $4, $5)",
                      note.operatorName, pay ? "pay" : "reject", std::to_string(id),
                      decisionDetail(pay, points, decided[0][2].as<std::string>(), decided[0][3].as<std::string>(), note),
                      now);
    return Answer::success(points);
}

Result<WithdrawalRow> PostgresOperatorStore::decideWithdrawal(std::int64_t id, bool pay, const DecisionNote& note,
                                                              std::int64_t now)
{
    pqxx::work t(*connection_);
    const auto decided = decidePendingWithdrawal(t, id, pay, now, note);
    if (!decided)
        return decided.as<WithdrawalRow>();
    auto row = withdrawalById(t, id);
    t.commit();
    return Result<WithdrawalRow>::success(std::move(*row));
}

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

std::optional<PlayerReport> PostgresOperatorStore::player(const std::string& canonicalCode)
{
    Snapshot t(*connection_);
    PlayerReport report;
    if (!readPlayerReport(t, canonicalCode, report))
        return std::nullopt;
    return report;
}

LedgerReport PostgresOperatorStore::checkLedger()
{
    LedgerReport report;
    // One snapshot: a consistent picture while the servers keep writing.
    Snapshot t(*connection_);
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
            const bool lastMatches = last ? *last == coins : coins == 0;
            if (coins != sum || !lastMatches || coins < 0)
                report.mismatches.push_back(LedgerMismatch{row[0].as<std::string>(), coins, sum, last});
        }
    }
    return report;
}

namespace {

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

} // namespace

std::vector<FlaggedPlayer> PostgresOperatorStore::flaggedPlayers(const std::string& day)
{
    Snapshot t(*connection_);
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
        const auto count = row[3].as<std::int64_t>();
        if (const auto index = controlIndex(row[2].as<std::string>()))
            list.back().refusals[*index] += count;
        list.back().totalRefusals += count;
    }
    sortByRefusals(list);
    return list;
}

std::vector<FlaggedAddress> PostgresOperatorStore::flaggedAddresses(const std::string& day)
{
    pqxx::nontransaction t(*connection_);
    const auto rows = t.exec_params(
        "SELECT address, control, count FROM address_refusals WHERE day = $1 ORDER BY address COLLATE \"C\"", day);
    std::vector<FlaggedAddress> list;
    for (const auto& row : rows) {
        const auto address = row[0].as<std::string>();
        if (list.empty() || list.back().address != address) {
            list.emplace_back();
            list.back().address = address;
        }
        const auto count = row[2].as<std::int64_t>();
        if (const auto index = controlIndex(row[1].as<std::string>()))
            list.back().refusals[*index] += count;
        list.back().totalRefusals += count;
    }
    sortByRefusals(list);
    return list;
}

int PostgresOperatorStore::schemaVersion() { return postgresSchemaVersion(*connection_); }

void PostgresOperatorStore::exportRows(const TableRowSink& sink)
{
    Snapshot t(*connection_);
    for (const auto& table : storeTables()) {
        std::vector<std::string> columns;
        for (const auto& column : table.columns) {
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
        t.exec(fmt::format("DECLARE export_rows NO SCROLL CURSOR FOR SELECT {} FROM {} AS src ORDER BY {}", joined(columns, ", "),
                           table.name, joined(key, ", ")));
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
        t.exec("CLOSE export_rows");
    }
}

Result<std::int64_t> PostgresOperatorStore::importRows(const TableRowSource& source)
{
    pqxx::work t(*connection_);
    t.exec(fmt::format("SET LOCAL statement_timeout = 0"));
    if (t.exec("SELECT COUNT(*) FROM players")[0][0].as<std::int64_t>() > 0)
        return Result<std::int64_t>::fail(Failure::conflict, "the database already has players; import needs an empty one");
    std::int64_t rows = 0;
    std::optional<ImportBatch> batch;
    while (auto next = source()) {
        const auto& [table, row] = *next;
        if (!batch || &batch->table() != table) {
            if (batch)
                batch->flush();
            batch.emplace(t, *table);
        }
        batch->add(row);
        ++rows;
    }
    if (batch)
        batch->flush();
    // The numbering goes on after the imported rows.
    for (const auto& table : storeTables())
        if (table.hasIdentity)
            t.exec(fmt::format("SELECT setval(pg_get_serial_sequence('{0}', 'id'), COALESCE(MAX(id), 0) + 1, false) FROM {0}",
                               table.name));
    t.commit();
    return Result<std::int64_t>::success(rows);
}

} // namespace zorvane::server
