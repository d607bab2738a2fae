#include "store/StoreTables.hpp"
#include "support/TestSupport.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace zorvane::server {
namespace {

using testing::InProcessServer;
using testing::StoreKind;

// Tables that `admin export` leaves behind on purpose: bookkeeping of the
// schema itself; login sessions, which belong to the server that issued them;
// and PostgreSQL's counters of the rate limits' current windows, which a crash
// may empty too (it only starts those windows again).
constexpr const char* kTablesLeftBehind[] = {"schema_version", "operator_sessions", "sync_counts",
                                             "address_counts"};

class StoreColumns : public ::testing::TestWithParam<StoreKind> {
protected:
    std::int64_t tableCount() const
    {
        if (GetParam() == StoreKind::sqlite)
            return server_.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                                  "AND name NOT LIKE 'sqlite_%'");
        return server_.scalar("SELECT count(*) FROM information_schema.tables "
                              "WHERE table_schema = current_schema() AND table_type = 'BASE TABLE'");
    }
    std::int64_t hasTable(const std::string& table) const
    {
        if (GetParam() == StoreKind::sqlite)
            return server_.scalar(
                fmt::format("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '{}'", table));
        return server_.scalar(fmt::format("SELECT count(*) FROM information_schema.tables "
                                          "WHERE table_schema = current_schema() AND table_name = '{}'",
                                          table));
    }
    std::int64_t columnCount(const std::string& table) const
    {
        if (GetParam() == StoreKind::sqlite)
            return server_.scalar(fmt::format("SELECT count(*) FROM pragma_table_info('{}')", table));
        return server_.scalar(fmt::format("SELECT count(*) FROM information_schema.columns "
                                          "WHERE table_schema = current_schema() AND table_name = '{}'",
                                          table));
    }
    std::int64_t hasColumn(const std::string& table, const std::string& column) const
    {
        if (GetParam() == StoreKind::sqlite)
            return server_.scalar(
                fmt::format("SELECT count(*) FROM pragma_table_info('{}') WHERE name = '{}'", table, column));
        return server_.scalar(fmt::format("SELECT count(*) FROM information_schema.columns "
                                          "WHERE table_schema = current_schema() AND table_name = '{}' "
                                          "AND column_name = '{}'",
                                          table, column));
    }

    InProcessServer server_{GetParam()};
};

// The export and the move between stores copy exactly the columns listed in
// storeTables(): a column that a migration adds without a line there would be
// lost without a word, and one listed but missing would fail every export.
TEST_P(StoreColumns, TheExportedColumnsAreExactlyTheLiveSchemaAfterEveryMigration)
{
    for (const auto& table : storeTables()) {
        SCOPED_TRACE(table.name);
        ASSERT_EQ(hasTable(table.name), 1) << "listed for export but not in the schema";
        for (const auto& column : table.columns)
            EXPECT_EQ(hasColumn(table.name, column.name), 1) << column.name << " is listed but not in the schema";
        EXPECT_EQ(columnCount(table.name), static_cast<std::int64_t>(table.columns.size()))
            << "the schema has a column that the export leaves out";
    }
    std::int64_t leftBehind = 0;
    for (const char* table : kTablesLeftBehind)
        leftBehind += hasTable(table);
    EXPECT_EQ(tableCount(), static_cast<std::int64_t>(storeTables().size()) + leftBehind)
        << "the schema has a table that the export leaves out";
}

ZORVANE_ON_BOTH_STORES(StoreColumns);

} // namespace
} // namespace zorvane::server
