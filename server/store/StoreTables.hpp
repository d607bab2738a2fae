#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::server {

// How a column's value travels between stores: integers as decimal text,
// blobs as lower-case hex, text as it is.
enum class ColumnKind { integer, text, blob };

struct ColumnSpec {
    const char* name;
    ColumnKind kind;
    bool nullable = false;
};

// Every table that holds data of the service, in an order that satisfies the
// references (players first). `key` lists the columns that order its rows.
struct TableSpec {
    const char* name;
    std::vector<ColumnSpec> columns;
    std::vector<const char*> key;
    bool hasIdentity = false;  // an `id` column the database numbers
};

using TableRow = std::vector<std::optional<std::string>>;

std::span<const TableSpec> storeTables();
// A row that fits the table: as many values as columns, NULL only where allowed,
// integers and blobs well formed. An empty text on success, else what is wrong.
std::string rowProblem(const TableSpec& table, const TableRow& row);
std::optional<std::vector<unsigned char>> bytesFromHex(std::string_view hex);
const TableSpec* findStoreTable(std::string_view name);

} // namespace zorvane::server
