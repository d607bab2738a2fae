#include "store/StoreFactory.hpp"

#include "store/PostgresOperatorStore.hpp"
#include "store/PostgresStore.hpp"
#include "store/SqliteOperatorStore.hpp"
#include "store/SqliteStore.hpp"

#include <filesystem>
#include <regex>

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
            return Opened::success(std::make_unique<SqliteStore>(
                SqliteStoreOptions{*path, static_cast<std::size_t>(settings.writerBatchLimit),
                                   static_cast<std::size_t>(settings.writerQueueLimit)}));
        }
        if (isPostgresUrl(settings.database))
            return Opened::success(std::make_unique<PostgresStore>(
                PostgresStoreOptions{settings.database, static_cast<std::size_t>(settings.databasePoolSize),
                                     static_cast<std::size_t>(settings.writerQueueLimit)}));
    } catch (const std::exception& failure) {
        return Opened::fail(Failure::internal, failure.what());
    }
    return Opened::fail(Failure::invalid, "database must be sqlite:PATH or postgresql://...");
}

Result<std::unique_ptr<OperatorStore>> openOperatorStore(const std::string& databaseUrl)
{
    using Opened = Result<std::unique_ptr<OperatorStore>>;
    try {
        if (const auto path = sqlitePathOf(databaseUrl)) {
            createFolderOf(*path);
            return Opened::success(std::make_unique<SqliteOperatorStore>(*path));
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
    // scheme://user:password@host... -> scheme://user:***@host...; and a password= parameter.
    static const std::regex inAuthority(R"(^(postgres(?:ql)?://[^:/@?]*):[^@/?]*@)");
    static const std::regex inQuery(R"(([?&]password=)[^&]*)");
    auto shown = std::regex_replace(databaseUrl, inAuthority, "$1:***@");
    return std::regex_replace(shown, inQuery, "$1***");
}

} // namespace zorvane::server
