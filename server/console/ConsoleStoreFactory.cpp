/*
 * Chooses the console's store by the database URL: SQLite when sqlitePathOf finds a path,
 * otherwise PostgreSQL when the URL is recognised as such, and std::invalid_argument for anything
 * else.
 */
#include "console/ConsoleStoreFactory.hpp"

#include "console/PostgresConsoleStore.hpp"
#include "console/SqliteConsoleStore.hpp"
#include "core/Settings.hpp"

#include <stdexcept>

namespace zorvane::server {

std::unique_ptr<ConsoleStore> openConsoleStore(const std::string& databaseUrl)
{
    if (const auto path = sqlitePathOf(databaseUrl))
        return std::make_unique<SqliteConsoleStore>(*path);
    if (isPostgresUrl(databaseUrl))
        return std::make_unique<PostgresConsoleStore>(databaseUrl);
    throw std::invalid_argument("the database URL must be sqlite:PATH or postgresql://...");
}

} // namespace zorvane::server
