#include "store/SqliteDatabase.hpp"

#include <gtest/gtest.h>
#include <string>

namespace zorvane::server {
namespace {

// A query's text built at run time, then another one in the same buffer: the
// second must run its own statement, not the one prepared for the first.
TEST(SqliteDatabaseStatements, ATextInTheBufferOfAnEarlierOneRunsItself)
{
    SqliteDatabase db(":memory:", SqliteDatabase::Mode::readWrite);
    std::string sql;
    sql.reserve(64);
    const char* const buffer = sql.data();
    for (int value : {1, 2, 3, 2}) {
        sql.assign("SELECT " + std::to_string(value));
        ASSERT_EQ(sql.data(), buffer);  // the same address each time
        auto q = db.query(sql.c_str());
        ASSERT_TRUE(q.step());
        EXPECT_EQ(q.integer(0), value);
    }
}

} // namespace
} // namespace zorvane::server
