#include "store/StoreTables.hpp"

#include <charconv>
#include <fmt/format.h>

namespace zorvane::server {

std::span<const TableSpec> storeTables()
{
    using K = ColumnKind;
    // Add a table or column here together with its migration in both schemas.
    static const std::vector<TableSpec> tables = {
        {"players",
         {{"id", K::integer}, {"identity", K::blob}, {"referral_code", K::text}, {"coins", K::integer},
          {"spin", K::integer}, {"lucky_spin", K::integer}, {"scratch", K::integer}, {"daily", K::integer},
          {"math", K::integer}, {"watch", K::integer}, {"day", K::text}, {"created_at", K::integer},
          {"earned_day", K::text}, {"earned_coins", K::integer}},
         {"id"},
         true},
        {"ledger",
         {{"id", K::integer}, {"player_id", K::integer}, {"delta", K::integer}, {"reason", K::text},
          {"balance_after", K::integer}, {"created_at", K::integer}},
         {"id"},
         true},
        {"withdrawals",
         {{"id", K::integer}, {"player_id", K::integer}, {"points", K::integer}, {"method", K::text},
          {"destination", K::text}, {"status", K::text}, {"day", K::text}, {"created_at", K::integer},
          {"decided_at", K::integer, true}},
         {"id"},
         true},
        {"referrals",
         {{"player_id", K::integer}, {"referrer_id", K::integer}, {"code", K::text}, {"created_at", K::integer},
          {"day", K::text, true}},
         {"player_id"}},
        {"task_visits",
         {{"player_id", K::integer}, {"task", K::text}, {"day", K::text}, {"used", K::integer},
          {"last_acoin", K::integer}, {"updated_at", K::integer}},
         {"player_id", "task", "day"}},
        {"usage_marks",
         {{"player_id", K::integer}, {"day", K::text}, {"kind", K::text}, {"count", K::integer}},
         {"player_id", "day", "kind"}},
        {"referral_joins",
         {{"id", K::integer}, {"reported_ip", K::text, true}, {"peer_ip", K::text}, {"created_at", K::integer}},
         {"id"},
         true},
        {"content", {{"key", K::text}, {"value", K::text}, {"updated_at", K::integer}}, {"key"}},
        {"player_refusals",
         {{"day", K::text}, {"player_id", K::integer}, {"control", K::text}, {"count", K::integer},
          {"last_at", K::integer}},
         {"day", "player_id", "control"}},
        {"address_refusals",
         {{"day", K::text}, {"address", K::text}, {"control", K::text}, {"count", K::integer}, {"last_at", K::integer}},
         {"day", "address", "control"}},
        // Login sessions stay behind: they are bound to the server that issued them.
        {"operators",
         {{"id", K::integer}, {"name", K::text}, {"password_hash", K::text}, {"created_at", K::integer},
          {"role", K::text}, {"totp_secret", K::text, true}, {"totp_last_step", K::integer, true}},
         {"id"},
         true},
        {"operator_actions",
         {{"id", K::integer}, {"operator", K::text}, {"action", K::text}, {"target", K::text}, {"detail", K::text},
          {"created_at", K::integer}, {"previous", K::text, true}},
         {"id"},
         true},
    };
    return tables;
}

std::optional<std::vector<unsigned char>> bytesFromHex(std::string_view hex)
{
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::vector<unsigned char> bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = digit(hex[i]);
        const int low = digit(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<unsigned char>(high * 16 + low));
    }
    return bytes;
}

std::string rowProblem(const TableSpec& table, const TableRow& row)
{
    if (row.size() != table.columns.size())
        return fmt::format("{} has {} columns, the row {}", table.name, table.columns.size(), row.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
        const auto& column = table.columns[i];
        if (!row[i]) {
            if (!column.nullable)
                return fmt::format("{}.{} cannot be empty", table.name, column.name);
            continue;
        }
        const std::string& value = *row[i];
        if (column.kind == ColumnKind::integer) {
            std::int64_t parsed = 0;
            const auto* end = value.data() + value.size();
            const auto [at, error] = std::from_chars(value.data(), end, parsed);
            if (value.empty() || error != std::errc() || at != end)
                return fmt::format("{}.{} is not an integer", table.name, column.name);
        } else if (column.kind == ColumnKind::blob && !bytesFromHex(value)) {
            return fmt::format("{}.{} is not hexadecimal", table.name, column.name);
        }
    }
    return {};
}

const TableSpec* findStoreTable(std::string_view name)
{
    for (const auto& table : storeTables())
        if (name == table.name)
            return &table;
    return nullptr;
}

} // namespace zorvane::server
