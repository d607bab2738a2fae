// Settings from app.toml and the command line.

#include "app/config/AppConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Checks how settings from a TOML file and from the command line end up in an AppConfig, and how
// bad values are refused. Tests take one of two routes: load() passes a made-up argument list to
// loadAppConfig and gets back a config, or else a message with an exit code; applyConfigFile
// changes an AppConfig in place and returns nullopt or the text of the problem. The fixture writes
// the TOML files and removes them when the test ends, so one test may load the same file several
// times.
ConfigOutcome load(std::vector<std::string> args)
{
    // argv[0] is the program name, as main() receives it; without it the first option would stand
    // in that place. { "--help" } becomes two arguments.
    args.insert(args.begin(), "zorvane");
    std::vector<const char*> argv;
    // The pointers refer to the strings inside args, so args must not grow or change after this
    // loop.
    for (const auto& arg : args)
        argv.push_back(arg.c_str());
    return loadAppConfig(static_cast<int>(argv.size()), argv.data());
}

class AppConfigTest : public ::testing::Test {
protected:
    // The name joins the process id and the number of files made so far: "-0.toml", then
    // "-1.toml". The count starts again at 0 in each test, while the process id keeps test
    // processes running side by side apart.
    std::filesystem::path writeToml(const std::string& text)
    {
        const auto path = std::filesystem::temp_directory_path()
            / ("zorvane-config-" + std::to_string(::getpid()) + "-" + std::to_string(files_.size()) + ".toml");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed out.
        std::ofstream(path) << text;
        files_.push_back(path);
        return path;
    }
    // GoogleTest destroys the fixture after a failed ASSERT too, so the files go away even when a
    // test stops early.
    ~AppConfigTest() override
    {
        for (const auto& file : files_)
            std::filesystem::remove(file);
    }

private:
    // Its size is also the number in the next file name, so writeToml must add each path.
    std::vector<std::filesystem::path> files_;
};

TEST_F(AppConfigTest, CommandLineWinsOverTheFile)
{
    const auto file = writeToml(R"(
[backend]
base_url = "https://api.zorvane.test/"
referral_host = "https://refer.zorvane.test"
ip_fetch_timeout_seconds = 1.5
[links]
quiz_site = "https://quiz.zorvane.test/"
[push]
app_id = "push-42"
[app]
data_dir = "/tmp/from-file"
seed = 3
)");
    // The referral host, data directory and seed also stand in the file with other values, so the
    // result shows which source won.
    auto outcome = load({ "--config", file.string(), "--referral", "http://127.0.0.1:9000", "--data-dir", "/tmp/d",
        "--headless", "--run-seconds", "2.5", "--log", "/tmp/l.log", "--seed", "7" });
    ASSERT_TRUE(outcome.config) << outcome.message;
    const AppConfig& config = *outcome.config;
    EXPECT_EQ(config.backendBaseUrl, "https://api.zorvane.test") << "the trailing / is dropped";
    EXPECT_EQ(config.referralHost, "http://127.0.0.1:9000");
    // The quiz link keeps its trailing /, unlike the backend URL.
    EXPECT_EQ(config.quizSiteUrl, "https://quiz.zorvane.test/");
    EXPECT_EQ(config.pushAppId, "push-42");
    EXPECT_EQ(config.ipFetchTimeoutSeconds, 1.5);
    EXPECT_EQ(config.dataDir, "/tmp/d");
    EXPECT_TRUE(config.headless);
    EXPECT_EQ(config.runSeconds, 2.5);
    EXPECT_EQ(config.logFile, "/tmp/l.log");
    EXPECT_EQ(config.seed, 7u);
    // The same file without --seed gives 3, so the 7 above replaced a value that was really read.
    auto fromFile = load({ "--config", file.string() });
    ASSERT_TRUE(fromFile.config) << fromFile.message;
    EXPECT_EQ(fromFile.config->seed, 3u);
    auto unseeded = load({ "--data-dir", "/tmp/d" });
    ASSERT_TRUE(unseeded.config) << unseeded.message;
    // No seed is a state of its own, distinct from seed 0.
    EXPECT_EQ(unseeded.config->seed, std::nullopt);
    EXPECT_EQ(unseeded.config->windowWidth, 540);
    EXPECT_EQ(unseeded.config->windowHeight, 960);
    auto large = load({ "--data-dir", "/tmp/d", "--window-size", "1080x1920" });
    ASSERT_TRUE(large.config) << large.message;
    EXPECT_EQ(large.config->windowWidth, 1080);
    EXPECT_EQ(large.config->windowHeight, 1920);
}

TEST_F(AppConfigTest, BadSettingsAreRefusedWithAClearMessage)
{
    // The writeToml calls run while this table is built, so the files exist before the loop
    // starts.
    struct Case {
        std::vector<std::string> args;
        // Only a part of the message, so its other wording can change freely.
        const char* says;
    } cases[] = {
        { { "--backend", "http://backend.zorvane.test", "--data-dir", "/tmp/d" }, "the backend URL" },
        { { "--backend", "https://api.test/zorvane2", "--data-dir", "/tmp/d" }, "without a path" },
        { { "--backend", "ftp://api.test", "--data-dir", "/tmp/d" }, "http or https" },
        { { "--referral", "api.test", "--data-dir", "/tmp/d" }, "the referral host" },
        { { "--run-seconds", "-1", "--data-dir", "/tmp/d" }, "run-seconds" },
        { { "--config", writeToml("[backend]\nbase_ulr = \"https://a.test\"\n").string() }, "unknown setting \"backend.base_ulr\"" },
        { { "--config", writeToml("[backend]\nbase_url = 5\n").string() }, "must be a text" },
        { { "--config", writeToml("[backend]\nip_fetch_timeout_seconds = 0\n").string() }, "time-out" },
        { { "--config", writeToml("[backend\n").string() }, "line 1" },
        { { "--no-such-option" }, "no-such-option" },
        { { "--window-size", "1080", "--data-dir", "/tmp/d" }, "--window-size must be WIDTHxHEIGHT" },
        { { "--window-size", "1080x1920x2", "--data-dir", "/tmp/d" }, "got \"1080x1920x2\"" },
        { { "--window-size", "100x200", "--data-dir", "/tmp/d" }, "from 180x320" },
        { { "--window-size", "-540x960", "--data-dir", "/tmp/d" }, "--window-size" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        auto outcome = load(c.args);
        EXPECT_FALSE(outcome.config);
        EXPECT_NE(outcome.exitCode, 0);
        EXPECT_NE(outcome.message.find(c.says), std::string::npos) << outcome.message;
    }
}

// Help gives no config either; the exit code 0 is what tells it from a refused setting.
TEST_F(AppConfigTest, HelpIsAnOrderlyExit)
{
    auto outcome = load({ "--help" });
    EXPECT_FALSE(outcome.config);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_NE(outcome.message.find("--backend"), std::string::npos);
}

TEST_F(AppConfigTest, TheShippedAppTomlIsValid)
{
    AppConfig config;
    EXPECT_EQ(applyConfigFile(config, std::string(ZORVANE_TEST_SOURCE_DIR) + "/app/config/app.toml"), std::nullopt);
    // The shipped file and the default in AppConfig must name the same backend, so change them
    // together.
    EXPECT_EQ(config.backendBaseUrl, AppConfig {}.backendBaseUrl);
}

} // namespace

namespace {

TEST_F(AppConfigTest, TheSimulatedAdsAreSetUnderAds)
{
    AppConfig config;
    EXPECT_EQ(config.adFirstRunQuietMinutes, 3);
    EXPECT_EQ(config.adStartQuietSeconds, 30);
    EXPECT_EQ(config.adMinSecondsBetween, 45);
    EXPECT_EQ(config.adResultReadableSeconds, 2);
    // The four quiet and gap values differ from the defaults checked above, so a key that is not
    // read shows up. Zero is accepted for fill_rate and start_quiet_seconds, and the quiet minutes
    // may be a fraction.
    EXPECT_EQ(applyConfigFile(config, writeToml("[ads]\nload_delay_seconds = 0.5\nfill_rate = 0\nfailure_rate = 0.25\n"
                                                "ad_seconds = 3\nfirst_run_quiet_minutes = 1.5\nstart_quiet_seconds = 0\n"
                                                "min_seconds_between_ads = 60\nresult_readable_seconds = 4\n"
                                                "video_placements = [\"a\", \"b\"]\n")),
        std::nullopt);
    EXPECT_EQ(config.adLoadDelaySeconds, 0.5);
    EXPECT_EQ(config.adFillRate, 0);
    EXPECT_EQ(config.adFailureRate, 0.25);
    EXPECT_EQ(config.adSeconds, 3);
    EXPECT_EQ(config.adFirstRunQuietMinutes, 1.5);
    EXPECT_EQ(config.adStartQuietSeconds, 0);
    EXPECT_EQ(config.adMinSecondsBetween, 60);
    EXPECT_EQ(config.adResultReadableSeconds, 4);
    EXPECT_EQ(config.videoAdPlacements, (std::vector<std::string> { "a", "b" }));

    for (const char* bad : { "[ads]\nfill_rate = 1.5\n", "[ads]\nfailure_rate = \"x\"\n", "[ads]\nad_seconds = -1\n",
             "[ads]\nvideo_placements = [1]\n", "[ads]\nmin_seconds_between_ads = -5\n" }) {
        SCOPED_TRACE(bad);
        // A fresh config for each bad text, so nothing carries over from the one before.
        AppConfig other;
        auto problem = applyConfigFile(other, writeToml(bad));
        ASSERT_TRUE(problem);
        EXPECT_NE(problem->find("ads."), std::string::npos) << *problem;
    }

    // The gap's older name, from an app.toml written before it held for every ad.
    AppConfig older;
    EXPECT_EQ(applyConfigFile(older, writeToml("[ads]\ninterstitial_min_interval_seconds = 90\n")), std::nullopt);
    EXPECT_EQ(older.adMinSecondsBetween, 90);
    // older still holds 90 from the load before, so 20 can only come from the newer key in this
    // file.
    EXPECT_EQ(applyConfigFile(older, writeToml("[ads]\ninterstitial_min_interval_seconds = 90\n"
                                               "min_seconds_between_ads = 20\n")),
        std::nullopt);
    EXPECT_EQ(older.adMinSecondsBetween, 20) << "the newer name wins";
}

} // namespace
