#pragma once

#include "store/OperatorStore.hpp"

#include <iosfwd>

namespace zorvane::server {

// The export format: a text file that either store reads back.
//   zorvane-export 1 schema N
//   TABLE<TAB>VALUE<TAB>VALUE...     one line per row, columns as StoreTables lists them
//   end ROWS
// Values: \N for NULL; backslash, tab, line feed and carriage return escaped
// as \\ \t \n \r; integers in decimal; blobs in lower-case hex. The end line
// tells a complete file from a cut one.
class StoreDumpWriter {
public:
    StoreDumpWriter(std::ostream& out, int schemaVersion);
    void row(const TableSpec& table, const TableRow& row);
    // Writes the end line; the number of rows.
    std::int64_t finish();

private:
    std::ostream& out_;
    std::int64_t rows_ = 0;
};

class StoreDumpReader {
public:
    // Reads the header; throws std::runtime_error when it is not an export.
    explicit StoreDumpReader(std::istream& in);
    int schemaVersion() const { return schema_; }
    // The next row, or nullopt after the end line. Throws std::runtime_error on
    // a malformed line, an unknown table, or a file that stops before its end.
    std::optional<std::pair<const TableSpec*, TableRow>> next();

private:
    std::istream& in_;
    int schema_ = 0;
    std::int64_t rows_ = 0;
    std::int64_t line_ = 1;
    bool ended_ = false;
};

} // namespace zorvane::server
