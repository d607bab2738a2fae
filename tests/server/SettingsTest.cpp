#include "core/Settings.hpp"
#include "support/TestSupport.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace zorvane::server {
namespace {

using testing::TempDir;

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
    std::ofstream(file) << "listen = \"127.0.0.1:9000\"\nmax_coin_sync = 600\n"
                           "[allowances]\nspin = 7\n[tasks]\ndefault_visits = 2\nt3 = 5\n";
    const auto loaded = loadSettings(file, fakeEnvironment({{"ZORVANE_MAX_COIN_SYNC", "700"},
                                                            {"ZORVANE_TRUSTED_PROXIES", "10.0.0.1, 10.0.0.2"}}));
    ASSERT_TRUE(loaded) << loaded.message();
    EXPECT_EQ(loaded->listen, "127.0.0.1:9000");
    EXPECT_EQ(loaded->maxCoinSync, 700);
    EXPECT_EQ(loaded->allowances.spin, 7);
    EXPECT_EQ(loaded->allowances.daily, 1) << "the daily reward pays only with exactly one turn left";
    EXPECT_EQ(loaded->visitsFor("t3"), 5);
    EXPECT_EQ(loaded->visitsFor("t1"), 2);
    EXPECT_EQ(loaded->trustedProxies, (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(loaded->database, "sqlite:var/zorvane.db");
}

TEST(ServerSettings, RefusesBadValuesWithAReason)
{
    TempDir dir;
    const auto file = dir.file("bad.toml");
    std::ofstream(file) << "max_coin_sync = -5\n";
    EXPECT_FALSE(loadSettings(file, fakeEnvironment({})));
    EXPECT_FALSE(loadSettings(dir.file("missing.toml"), fakeEnvironment({})));
    EXPECT_FALSE(loadSettings(std::nullopt, fakeEnvironment({{"ZORVANE_IO_THREADS", "many"}})));

    Settings settings;
    settings.database = "postgres://x";
    EXPECT_FALSE(validateSettings(settings));
    settings = {};
    settings.trustedProxies = {"proxy.example"};
    EXPECT_FALSE(validateSettings(settings));
}

TEST(ServerSettings, TheDailyAllowanceMustBeOneForTheDailyRewardToPay)
{
    for (const char* daily : {"0", "2", "5"}) {
        SCOPED_TRACE(daily);
        auto loaded = loadSettings(std::nullopt, fakeEnvironment({{"ZORVANE_ALLOWANCES_DAILY", daily}}));
        ASSERT_TRUE(loaded);
        auto valid = validateSettings(*loaded);
        ASSERT_FALSE(valid);
        EXPECT_NE(valid.message().find("allowances.daily must be 1"), std::string::npos) << valid.message();
    }
    auto loaded = loadSettings(std::nullopt, fakeEnvironment({{"ZORVANE_ALLOWANCES_DAILY", "1"}}));
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(validateSettings(*loaded));
}

} // namespace
} // namespace zorvane::server
