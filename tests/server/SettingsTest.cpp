/*
 * Checks how settings are put together and judged. Loading starts from defaults, lays the file
 * over them and the environment over both, and fails on values it can't read or accept. Validation
 * is a separate second step, which also refuses values that loading lets through, such as a daily
 * allowance other than one. The last tests cover the database setting: which URLs are valid, how
 * passwords are masked for the log, and that both stores are at the same schema version.
 */
#include "store/PostgresSchema.hpp"
#include "store/Schema.hpp"
#include "store/StoreFactory.hpp"
#include "core/Settings.hpp"
#include "support/TestSupport.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace zorvane::server {
namespace {

using testing::TempDir;

// The lookup keeps its own copy of the map, so it stays valid after the caller's temporary is
// gone. A name that isn't listed gives nullopt, which differs from a variable set to empty text.
EnvironmentLookup fakeEnvironment(std::map<std::string, std::string> values)
{
    return [values](const std::string& name) -> std::optional<std::string> {
        const auto found = values.find(name);
        if (found == values.end())
            return std::nullopt;
        return found->second;
    };
}

TEST(ServerSettings, DefaultsThenFileThenEnvironment)
{
    TempDir dir;
    const auto file = dir.file("server.toml");
    std::ofstream(file) << "listen = \"127.0.0.1:9000\"\nmax_coin_sync = 600\nwal_limit_bytes = 1048576\n"
                           "limit_loopback_connections = true\n"
                           "[allowances]\nspin = 7\n[tasks]\ndefault_visits = 2\nt3 = 5\n";
    // The file sets the coin limit to 600 and the environment to 700, so 700 shows which one wins.
    // Values given only in the file have to remain.
    const auto loaded = loadSettings(file, fakeEnvironment({{"ZORVANE_MAX_COIN_SYNC", "700"},
                                                            {"ZORVANE_TRUSTED_PROXIES", "10.0.0.1, 10.0.0.2"},
                                                            {"ZORVANE_MAX_CONNECTIONS_PER_ADDRESS", "40"}}));
    ASSERT_TRUE(loaded) << loaded.message();
    EXPECT_EQ(loaded->listen, "127.0.0.1:9000");
    EXPECT_EQ(loaded->maxCoinSync, 700);
    EXPECT_EQ(loaded->allowances.spin, 7);
    EXPECT_EQ(loaded->allowances.daily, 1) << "the daily reward pays only with exactly one turn left";
    EXPECT_EQ(loaded->visitsFor("t3"), 5);
    // Task t1 has no entry of its own and falls back to default_visits, while t3 keeps its 5.
    EXPECT_EQ(loaded->visitsFor("t1"), 2);
    // The list is split at the comma and the space after it is dropped.
    EXPECT_EQ(loaded->trustedProxies, (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(loaded->database, "sqlite:var/zorvane.db");
    EXPECT_EQ(loaded->walLimitBytes, 1048576);
    EXPECT_EQ(loaded->maxConnectionsPerAddress, 40);
    EXPECT_TRUE(loaded->limitLoopbackConnections);
}

TEST(ServerSettings, LimitsFromTheFileAndTheEnvironment)
{
    TempDir dir;
    const auto file = dir.file("server.toml");
    std::ofstream(file) << "[limits]\ndaily_coin_ceiling = 3000\nplayer_syncs_per_minute = 60\n"
                           "profiles_per_address_per_hour = 4\nexempt_loopback = false\n";
    // An environment name is the prefix, then the section, then the key, all in capitals and
    // joined by underscores.
    const auto loaded = loadSettings(file, fakeEnvironment({{"ZORVANE_LIMITS_REDEMPTIONS_PER_CODE_PER_DAY", "7"},
                                                            {"ZORVANE_LIMITS_ENABLED", "false"}}));
    ASSERT_TRUE(loaded) << loaded.message();
    const auto& limits = loaded->limits;
    EXPECT_EQ(limits.dailyCoinCeiling, 3000);
    EXPECT_EQ(limits.playerSyncsPerMinute, 60);
    EXPECT_EQ(limits.profilesPerAddressPerHour, 4);
    // Set neither in the file nor in the environment, so this is the built-in default.
    EXPECT_EQ(limits.redemptionsPerAddressPerDay, 5);
    EXPECT_EQ(limits.redemptionsPerCodePerDay, 7);
    EXPECT_FALSE(limits.exemptLoopback);
    EXPECT_FALSE(limits.enabled);
    // The method gives the ceiling in force and the field the configured one. With limits disabled
    // the field keeps its 3000 while the method returns 0.
    EXPECT_EQ(loaded->dailyCoinCeiling(), 0) << "switched off, there is no ceiling";
    EXPECT_FALSE(loadSettings(std::nullopt, fakeEnvironment({{"ZORVANE_LIMITS_DAILY_COIN_CEILING", "-1"}})));
}

TEST(ServerSettings, RefusesBadValuesWithAReason)
{
    TempDir dir;
    const auto file = dir.file("bad.toml");
    std::ofstream(file) << "max_coin_sync = -5\n";
    EXPECT_FALSE(loadSettings(file, fakeEnvironment({})));
    // A file that is named must exist. Passing nullopt, as the next call does, means that no file
    // is wanted.
    EXPECT_FALSE(loadSettings(dir.file("missing.toml"), fakeEnvironment({})));
    EXPECT_FALSE(loadSettings(std::nullopt, fakeEnvironment({{"ZORVANE_IO_THREADS", "many"}})));

    Settings settings;
    settings.database = "mysql://x";
    EXPECT_FALSE(validateSettings(settings));
    // Resetting to defaults before each change leaves one bad value at a time. Otherwise the
    // database from the step before would cause the refusal.
    settings = {};
    // A proxy has to be given as an address; a host name is refused.
    settings.trustedProxies = {"proxy.example"};
    EXPECT_FALSE(validateSettings(settings));
    settings = {};
    settings.walLimitBytes = 1000;
    EXPECT_FALSE(validateSettings(settings));
    settings = {};
    settings.pageCacheBytes = 4096;
    EXPECT_FALSE(validateSettings(settings));
}

TEST(ServerSettings, TheDailyAllowanceMustBeOneForTheDailyRewardToPay)
{
    for (const char* daily : {"0", "2", "5"}) {
        SCOPED_TRACE(daily);
        // Loading succeeds for these values and only validation refuses them, so both results are
        // checked.
        auto loaded = loadSettings(std::nullopt, fakeEnvironment({{"ZORVANE_ALLOWANCES_DAILY", daily}}));
        ASSERT_TRUE(loaded);
        auto valid = validateSettings(*loaded);
        ASSERT_FALSE(valid);
        EXPECT_NE(valid.message().find("allowances.daily must be 1"), std::string::npos) << valid.message();
    }
    // The same path with 1 must pass, which shows that the refusals above come from the value and
    // not from the variable being set.
    auto loaded = loadSettings(std::nullopt, fakeEnvironment({{"ZORVANE_ALLOWANCES_DAILY", "1"}}));
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(validateSettings(*loaded));
}

} // namespace
} // namespace zorvane::server

namespace zorvane::server {
namespace {

// An upgrade step added to one store but not to the other would make these numbers differ.
TEST(ServerStoreSettings, BothStoresCountTheSameSchemaVersions)
{
    EXPECT_EQ(postgresNewestSchemaVersion(), newestSchemaVersion());
}

TEST(ServerStoreSettings, DatabaseUrlsAreCheckedAndLoggedWithoutPasswords)
{
    // Both spellings of the PostgreSQL scheme are accepted, also with an empty host and the socket
    // directory in the query. The sqlite scheme needs a path after it.
    for (const auto& [url, valid] : std::vector<std::pair<std::string, bool>>{
             {"sqlite:var/z.db", true}, {"postgresql://zorvane@db.internal/zorvane", true},
             {"postgres:///zorvane?host=/run/postgresql", true}, {"mysql://x", false}, {"sqlite:", false}}) {
        Settings settings;
        settings.database = url;
        EXPECT_EQ(static_cast<bool>(validateSettings(settings)), valid) << url;
    }
    // A password can stand before the host or among the query parameters. Both are masked while
    // user, host and the other parameters stay readable, and a URL without a password is
    // unchanged.
    EXPECT_EQ(databaseForLog("postgresql://zorvane:s3cret@db:5432/zorvane"), "postgresql://zorvane:***@db:5432/zorvane");
    EXPECT_EQ(databaseForLog("postgresql:///zorvane?host=/tmp&password=s3cret&user=z"),
              "postgresql:///zorvane?host=/tmp&password=***&user=z");
    EXPECT_EQ(databaseForLog("sqlite:var/z.db"), "sqlite:var/z.db");
}

} // namespace
} // namespace zorvane::server
