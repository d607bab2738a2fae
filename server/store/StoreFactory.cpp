#include "store/StoreFactory.hpp"

#include "store/PostgresOperatorStore.hpp"
#include "store/PostgresStore.hpp"
#include "store/SqliteOperatorStore.hpp"
#include "store/SqliteStore.hpp"

#include <filesystem>
#include <algorithm>
#include <string_view>

namespace zorvane::server {
namespace {

void createFolderOf(const std::string& path)
{
    std::error_code ignored;
    const auto folder = std::filesystem::path(path).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, ignored);
}

} // namespace

Result<std::unique_ptr<Store>> openStore(const Settings& settings)
{
    using Opened = Result<std::unique_ptr<Store>>;
    try {
        if (const auto path = sqlitePathOf(settings.database)) {
            createFolderOf(*path);
            SqliteStoreOptions options;
            options.path = *path;
            options.batchLimit = static_cast<std::size_t>(settings.writerBatchLimit);
            options.queueLimit = static_cast<std::size_t>(settings.writerQueueLimit);
            // Reads run on the I/O threads; a few more for anything else that reads.
            options.readers = ioThreadsFor(settings) + 2;
            options.walLimitBytes = settings.walLimitBytes;
            options.pageCacheBytes = settings.pageCacheBytes;
            return Opened::success(std::make_unique<SqliteStore>(options));
        }
        if (isPostgresUrl(settings.database)) {
            PostgresStoreOptions options;
            options.url = settings.database;
            options.poolSize = static_cast<std::size_t>(settings.databasePoolSize);
            options.queueLimit = static_cast<std::size_t>(settings.writerQueueLimit);
            // About the pool's size again for the syncs, shared out over the I/O
            // threads, at least one each.
            options.syncConnectionsPerThread = std::max<std::size_t>(1, options.poolSize / ioThreadsFor(settings));
            options.deadline = std::chrono::seconds(settings.databaseDeadlineSeconds);
            return Opened::success(std::make_unique<PostgresStore>(options));
        }
    } catch (const std::exception& failure) {
        return Opened::fail(Failure::internal, failure.what());
    }
    return Opened::fail(Failure::invalid, "database must be sqlite:PATH or postgresql://...");
}

Result<std::unique_ptr<OperatorStore>> openOperatorStore(const std::string& databaseUrl, bool create)
{
    using Opened = Result<std::unique_ptr<OperatorStore>>;
    try {
        if (const auto path = sqlitePathOf(databaseUrl)) {
            if (!create) {
                std::error_code missing;
                if (!std::filesystem::is_regular_file(*path, missing))
                    return Opened::fail(Failure::notFound, "no database at " + *path);
                return Opened::success(std::make_unique<SqliteOperatorStore>(*path));
            }
            createFolderOf(*path);
            return Opened::success(std::make_unique<SqliteOperatorStore>(*path, true));
        }
        if (isPostgresUrl(databaseUrl))
            return Opened::success(std::make_unique<PostgresOperatorStore>(databaseUrl));
    } catch (const std::exception& failure) {
        return Opened::fail(Failure::internal, failure.what());
    }
    return Opened::fail(Failure::invalid, "database must be sqlite:PATH or postgresql://...");
}

std::string databaseForLog(const std::string& databaseUrl)
{
    if (!isPostgresUrl(databaseUrl))
        return databaseUrl;
    std::string shown = databaseUrl;
    // scheme://user:password@host... -> scheme://user:***@host...
    const auto authority = shown.find("://") + 3;
    const auto authorityEnd = std::min(shown.find_first_of("/?", authority), shown.size());
    const auto at = shown.rfind('@', authorityEnd);
    if (at != std::string::npos && at >= authority) {
        const auto colon = shown.find(':', authority);
        if (colon != std::string::npos && colon < at)
            shown.replace(colon + 1, at - colon - 1, "***");
    }
    // ...?password=... -> ...?password=***
    for (const char* marker : {"?password=", "&password="}) {
        const auto from = shown.find(marker);
        if (from == std::string::npos)
            continue;
        const auto value = from + std::string_view(marker).size();
        const auto valueEnd = std::min(shown.find('&', value), shown.size());
        shown.replace(value, valueEnd - value, "***");
    }
    return shown;
}

} // namespace zorvane::server
