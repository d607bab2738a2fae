// The home screen's switch and the small rewards against a real
// zorvane-server on loopback: reward mode as the operator sets it, the daily
// and watch rewards reaching the server's balance once each, and a referral
// between two devices paying both.

#include "tests/e2e/LiveApp.h"
#include "tests/e2e/ServerTest.h"

#include "app/activities/ShareWin.h"
#include "app/backend/Web.h"
#include "app/core/GameManager.h"
#include "protocol/ReferralCode.h"
#include "app/home/objHideManager.h"

#include "engine/Scene.h"
#include "engine/SettingsStore.h"
#include "engine/Widgets.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace e2e {
namespace {

// The server, the app and the admin command meet in one temporary folder. Tests compare the app's
// balance in memory with the one the admin command reads from the database, so an answer that the
// app merely shows is not taken as proof of payment.
class RewardsEndToEndTest : public ServerTest {
protected:

    // A fatal assertion cannot be used in a function that returns a value, so this one only
    // records the failure; each caller asserts the URL again before going on.
    std::unique_ptr<ServerProcess> startServer(std::vector<std::string> environment = {})
    {
        auto server = std::make_unique<ServerProcess>(kBin / "zorvane-server", database(), folder.path(),
            std::move(environment));
        EXPECT_FALSE(server->url().empty()) << server->output();
        return server;
    }
    // The SQLite file, or the PostgreSQL URL a test set.
    std::filesystem::path database() const { return databaseUrl.empty() ? folder.path() / "zorvane.db" : std::filesystem::path(databaseUrl); }
    // Runs the server binary's admin command on the database the running server uses: { "check" }
    // becomes "admin check --database sqlite:.../zorvane.db".
    ProgramRun admin(std::vector<std::string> words)
    {
        words.insert(words.begin(), "admin");
        words.push_back("--database");
        // ServerProcess puts "sqlite:" before a plain path by itself; here it has to be added.
        words.push_back(databaseUrl.empty() ? "sqlite:" + database().string() : databaseUrl);
        return runProgram(kBin / "zorvane-server", words, folder.path(), 30);
    }

    // The watch reward as a player meets it, five times: the paying sync and
    // the read that the video's close makes leave in the same frame. The
    // app's own last answer must be the server's balance, with no read added.
    void fiveWatchRewardsEndOnTheServersBalance()
    {
        // The known start makes the final sum exact: 100 and five rewards of 10 give 150.
        auto server = startServer({ "ZORVANE_STARTING_BALANCE=100" });
        ASSERT_FALSE(server->url().empty());
        const auto dataDir = folder.path() / "data";
        LiveApp app(server->url(), dataDir);
        ASSERT_TRUE(app.settle());
        GameManager& gm = *GameManager::GM;
        // Opening the screen fetches the turns left, so the count is checked only after settling.
        app.call("ActivityScreens", "OpenWatchandWin");
        ASSERT_TRUE(app.settle());
        ASSERT_GE(gm.WatchAndWin, 5);
        for (int watch = 1; watch <= 5; ++watch) {
            SCOPED_TRACE(watch);
            app.call("WatchandWin", "onClickWinButton");
            ASSERT_TRUE(app.runUntil([&] { return app.shown("WatchWinPanel"); }));
            // The panel appears before the video is over. The round goes on only when the points
            // are back at "0" and the loading cover is gone.
            ASSERT_TRUE(app.runUntil([&] { return Web::w->WatchWinPoint == "0" && !app.shown("WatchWinLoading"); }));
            // A panel left open would satisfy the next round's first wait at once, before its
            // reward had come.
            app.scene.find("WatchWinPanel")->setActive(false);
            ASSERT_TRUE(app.settle());
        }
        EXPECT_EQ(serverBalance(dataDir), 150);
        // Catches an app left with an older answer, even when the server's own sum is right.
        EXPECT_EQ(gm.MyGameCoin, static_cast<float>(serverBalance(dataDir)));
        EXPECT_EQ(admin({ "check" }).exitStatus, 0);
    }

    // Empty means the SQLite file. It must be set before startServer and admin are called, as both
    // choose their database by it.
    std::string databaseUrl;
    // The balance the server keeps for the device of that data folder.
    long serverBalance(const std::filesystem::path& dataDir)
    {
        // The code is computed from the identifier's exact text, so the file's trailing newline
        // has to go first.
        const std::string identifier = trimmedFile(dataDir / "device-id");
        ProgramRun shown = admin({ "player", "show", protocol::referralCodeFor(identifier) });
        std::smatch found;
        const std::regex balance(R"(balance: (-?\d+))");
        // A failed command or an output without a balance gives -1, which fails the comparison
        // with the expected sum.
        if (shown.exitStatus != 0 || !std::regex_search(shown.output, found, balance))
            return -1;
        return std::stol(found[1].str());
    }
    // Strips newlines and spaces from the end only; leading ones stay.
    static std::string trimmedFile(const std::filesystem::path& path)
    {
        std::string text = readFile(path);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text;
    }

};

// One server runs through both modes while the app is started anew for each, on the same data
// folder. The five entries and the caption must follow the mode, while the banner is requested in
// both.
TEST_F(RewardsEndToEndTest, TheOperatorsRewardModeRevealsTheEarningEntriesAndHidesTheSnake)
{
    auto server = startServer();
    ASSERT_FALSE(server->url().empty());
    for (const char* mode : { "0", "1" }) {
        SCOPED_TRACE(mode);
        // Set before the app starts, so that its start-up requests already find this mode.
        ASSERT_EQ(admin({ "content", "set", "reward_mode", mode }).exitStatus, 0);
        LiveApp app(server->url(), folder.path() / "data");
        ASSERT_TRUE(app.settle());
        const bool rewardMode = std::string(mode) == "1";
        EXPECT_EQ(objHideManager::o->isshow, rewardMode);
        for (const char* entry : { "OpenActivitiesButton", "OpenDailyWinButton", "OpenWatchandWinButton",
                 "OpenShareWinButton" })
            EXPECT_EQ(app.shown(entry), rewardMode) << entry;
        EXPECT_EQ(app.shown("OpenSnakeButton"), !rewardMode);
        EXPECT_EQ(app.scene.find("RupeeCaption")->getComponent<engine::Label>()->text,
            rewardMode ? "Total Rupees" : "Rupees");
        EXPECT_TRUE(app.scene.log().contains("TOPP TESTTTXTT" + server->url() + "/static/top.png"))
            << "the top banner picture is asked for either way";
    }
}

// Follows one balance through two rewards: 100 at the start, 150 after the daily one, 160 after
// the video. A reward paid twice would show in the sum, and the server's own figure is read at the
// end.
TEST_F(RewardsEndToEndTest, TheDailyAndTheWatchRewardReachTheServersBalanceOnceEach)
{
    auto server = startServer({ "ZORVANE_STARTING_BALANCE=100" });
    ASSERT_FALSE(server->url().empty());
    const auto dataDir = folder.path() / "data";
    LiveApp app(server->url(), dataDir);
    ASSERT_TRUE(app.settle());
    GameManager& gm = *GameManager::GM;
    ASSERT_EQ(gm.MyGameCoin, 100);
    ASSERT_EQ(gm.DailyWinTurnLeft, 1);

    app.call("ActivityScreens", "OpenDailyWin");
    // Two clicks with no settling between them: the second comes before the first one's answer has
    // been waited for. With one turn left only one may pay, so 150 is right and 200 would be a
    // double payment.
    app.call("DailyWin", "OnclickDailyWin");
    app.call("DailyWin", "OnclickDailyWin");
    ASSERT_TRUE(app.settle());
    EXPECT_TRUE(app.shown("DailyWinPanel"));
    EXPECT_EQ(gm.MyGameCoin, 150);
    EXPECT_EQ(gm.DailyWinTurnLeft, 0);

    app.call("ActivityScreens", "OpenWatchandWin");
    ASSERT_TRUE(app.settle());
    const int watchTurns = gm.WatchAndWin;
    ASSERT_GT(watchTurns, 0) << "fetched by the watch screen";
    app.call("WatchandWin", "onClickWinButton");
    ASSERT_TRUE(app.runUntil([&] { return app.shown("WatchWinPanel"); }));
    // The video runs out and closes itself: those events pay 0.
    ASSERT_TRUE(app.runUntil([&] { return Web::w->WatchWinPoint == "0" && !app.shown("WatchWinLoading"); }));
    // The condition never holds, so this runs to its limit and gives late events time to arrive;
    // the result is ignored on purpose.
    app.runUntil([] { return false; }, 2);
    ASSERT_TRUE(app.settle());
    // The coin syncs left one after another: the last answer is the newest.
    EXPECT_EQ(gm.MyGameCoin, 160);
    EXPECT_EQ(gm.WatchAndWin, watchTurns - 1);
    EXPECT_EQ(serverBalance(dataDir), 160);
    EXPECT_EQ(admin({ "check" }).exitStatus, 0);
}

// Two data folders stand for two devices. Their sessions run one after another, each in its own
// block, because the app's objects are reached through globals such as GameManager::GM. The
// friend's code and balance are therefore copied out before the first session ends.
TEST_F(RewardsEndToEndTest, AReferralBetweenTwoDevicesPaysBothTheServersReward)
{
    auto server = startServer({ "ZORVANE_REFERRAL_REWARD=70" });
    ASSERT_FALSE(server->url().empty());
    const auto friendData = folder.path() / "friend";
    const auto playerData = folder.path() / "player";
    std::string friendsCode;
    float friendBefore = 0;
    {
        LiveApp app(server->url(), friendData);
        ASSERT_TRUE(app.settle());
        app.call("ActivityScreens", "OpenShareWin");
        // One frame with the screen open comes before its code is read.
        app.scene.frame(0.02);
        friendsCode = ShareWin::s->myCode->text;
        friendBefore = GameManager::GM->MyGameCoin;
    }
    ASSERT_EQ(friendsCode.size(), 12u);
    {
        LiveApp app(server->url(), playerData);
        ASSERT_TRUE(app.settle());
        const float before = GameManager::GM->MyGameCoin;
        app.call("ActivityScreens", "OpenShareWin");
        app.scene.frame(0.02);
        // Each folder has its own identity; with equal codes the player would be entering their
        // own.
        EXPECT_NE(ShareWin::s->myCode->text, friendsCode);
        app.scene.commands().inputField("ShareWin", "enteredCode")->type(friendsCode);
        app.call("ShareWin", "onClickSubmit");
        ASSERT_TRUE(app.settle());
        EXPECT_TRUE(app.shown("ShareWinWinBanner"));
        EXPECT_FALSE(app.shown("ShareWinWrongInfoBanner"));
        // The app reads the balance the server paid it, by itself.
        EXPECT_EQ(GameManager::GM->MyGameCoin, before + 70);
        // A second try is refused on the device, without a request.
        app.call("ShareWin", "onClickSubmit");
        EXPECT_TRUE(app.shown("ShareWinWrongInfoBanner"));
    }
    {
        // The friend's device was off when the reward was paid, so a new session on its old folder
        // must find the 70 added.
        LiveApp app(server->url(), friendData);
        ASSERT_TRUE(app.settle());
        EXPECT_EQ(GameManager::GM->MyGameCoin, friendBefore + 70);
    }
    EXPECT_EQ(admin({ "check" }).exitStatus, 0);
}

TEST_F(RewardsEndToEndTest, FiveWatchRewardsEndWithTheAppsBalanceEqualToTheServersOnSqlite)
{
    fiveWatchRewardsEndOnTheServersBalance();
}

// Repeats the five watch rewards on a PostgreSQL cluster started for this test alone, and is
// skipped where none can be started.
TEST_F(RewardsEndToEndTest, FiveWatchRewardsEndWithTheAppsBalanceEqualToTheServersOnPostgresql)
{
    const std::string script = std::string(ZORVANE_TEST_SOURCE_DIR) + "/tests/server/postgres_cluster.sh";
    const auto state = folder.path() / "cluster.state";
    const ProgramRun started = runProgram("/bin/bash", { script, "start", state.string() }, folder.path(), 120);
    // The skip leaves the test before the guard below exists, so no stop is run for a cluster that
    // did not start.
    if (started.exitStatus != 0)
        GTEST_SKIP() << "no PostgreSQL cluster here: " << started.output;
    // Stops the cluster on every way out from here, a failed assertion included. The helper's
    // server is destroyed when the helper returns, so it ends before its database does.
    struct StopsTheCluster {
        std::string script, state;
        std::filesystem::path folder;
        ~StopsTheCluster() { runProgram("/bin/bash", { script, "stop", state }, folder, 60); }
    } stops { script, state.string(), folder.path() };
    std::istringstream lines(readFile(state));
    // The first line of the state file is the URL. Storing it in the fixture turns both the server
    // and the admin command to PostgreSQL.
    std::getline(lines, databaseUrl);
    // Without this prefix ServerProcess would take the text for the path of a SQLite file.
    ASSERT_TRUE(databaseUrl.starts_with("postgresql:")) << databaseUrl;
    fiveWatchRewardsEndOnTheServersBalance();
}

} // namespace
} // namespace e2e
