// The activity screens against a real zorvane-server on loopback, with the
// app's own scene, the real HTTP client and device: the numbers the screens
// show after a spin and a withdrawal are the ones the server answered.

#include "tests/e2e/InProcessApp.h"
#include "tests/e2e/Processes.h"

#include "app/activities/SpinWheel.h"
#include "app/backend/Web.h"
#include "app/core/GameManager.h"
#include "app/wallet/Withdraw.h"

#include "engine/Commands.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Widgets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

const std::filesystem::path kBin = ZORVANE_TEST_BIN_DIR;

// The app in this process. Frames advance the scene's clock by 20 ms each
// while only a little real time passes, so timed tasks run fast and the
// network gets the real time it needs.
class LiveApp : public e2e::InProcessApp {
public:
    using InProcessApp::InProcessApp;

    bool runUntil(const std::function<bool()>& done, double limitSeconds = 20)
    {
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(limitSeconds)) {
            scene.frame(0.02);
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // Until no request has been under way for 50 frames in a row.
    bool settle()
    {
        int quiet = 0;
        return runUntil([&] {
            quiet = requestsInFlight() == 0 ? quiet + 1 : 0;
            return quiet >= 50;
        });
    }
    void call(const char* className, const char* operation)
    {
        const engine::Commands::Operation* op = scene.commands().operation(className, operation);
        ASSERT_NE(op, nullptr) << className << "." << operation;
        (*op)(std::nullopt);
    }
    bool logged(const std::function<bool(const std::string&)>& match)
    {
        for (const auto& entry : scene.log().entries()) {
            if (match(entry.text))
                return true;
        }
        return false;
    }
};

class ActivitiesEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ZORVANE_E2E_HAS_SERVER)
            GTEST_SKIP() << "the server is not part of this build (ZORVANE_PARTS)";
        ASSERT_TRUE(std::filesystem::exists(kBin / "zorvane-server")) << "build zorvane-server first";
    }

    e2e::TempFolder folder;
};

TEST_F(ActivitiesEndToEndTest, SpinAndWithdrawalMoveTheServersNumbers)
{
    // A start below the thresholds, and coin syncs large enough to top the
    // balance up to a withdrawal in one request (above a day's earnings).
    e2e::ServerProcess server(kBin / "zorvane-server", folder.path() / "zorvane.db", folder.path(),
        { "ZORVANE_STARTING_BALANCE=100", "ZORVANE_MAX_COIN_SYNC=50000", "ZORVANE_LIMITS_DAILY_COIN_CEILING=100000" });
    ASSERT_FALSE(server.url().empty()) << server.output();

    LiveApp app(server.url(), folder.path() / "data");
    ASSERT_TRUE(app.settle());
    GameManager& gm = *GameManager::GM;
    ASSERT_EQ(gm.MyGameCoin, 100) << "the device registered with the starting balance";
    const int turns = gm.SpinTurnLeft;
    ASSERT_GT(turns, 0);

    // A spin: its prize and its used turn come back as the server's numbers.
    app.call("ActivityScreens", "OpenSpinWheel");
    app.scene.frame(0.02);
    app.call("SpinWheel", "SpinWheelNow");
    SpinWheel& wheel = *SpinWheel::s;
    ASSERT_TRUE(wheel.spinning());
    ASSERT_TRUE(app.runUntil([&] { return !wheel.spinning(); }));
    const int prize = wheel.winptGame;
    ASSERT_TRUE(app.settle());
    EXPECT_EQ(gm.MyGameCoin, 100.0f + static_cast<float>(prize));
    EXPECT_EQ(gm.SpinTurnLeft, turns - 1);
    EXPECT_EQ(wheel.TotalCoin->text, std::to_string(100 + prize));
    EXPECT_EQ(wheel.turnleftText->text, std::to_string(turns - 1) + " Chances Left");

    // Read back fresh, the server holds the same.
    gm.MyGameCoin = -1;
    gm.SpinTurnLeft = -1;
    Web::w->StoreCoin(0);
    Web::w->SpinData();
    ASSERT_TRUE(app.settle());
    EXPECT_EQ(gm.MyGameCoin, 100.0f + static_cast<float>(prize));
    EXPECT_EQ(gm.SpinTurnLeft, turns - 1);

    // A withdrawal of 20000 with enough coins.
    Web::w->StoreCoin(20000);
    ASSERT_TRUE(app.settle());
    const float before = gm.MyGameCoin;
    ASSERT_GE(before, 20000);
    app.call("ActivityScreens", "OpenWithdraw");
    app.scene.frame(0.02);
    engine::Commands& commands = app.scene.commands();
    commands.inputField("Withdraw", "withdrawCoins")->type("20000");
    commands.inputField("Withdraw", "Email")->type("player@example.com");
    commands.inputField("Withdraw", "Mobile")->type("9876543210");
    app.call("Withdraw", "MakeReadyWithdraw");
    Withdraw& screen = *Withdraw::w;
    ASSERT_TRUE(app.runUntil([&] { return screen.SuccessPanel->activeSelf(); }));
    ASSERT_TRUE(app.settle());
    EXPECT_EQ(gm.MyGameCoin, before - 20000);
    EXPECT_TRUE(screen.SuccessPanel->activeSelf()) << screen.Notifymessage->text;
    EXPECT_EQ(screen.TotalCoins->text, std::to_string(static_cast<int>(before) - 20000));

    // The history lists it as pending.
    Web::w->TransFetch();
    ASSERT_TRUE(app.settle());
    EXPECT_TRUE(app.logged([](const std::string& line) { return line.starts_with("20000 pending|"); }));
    server.stop();
}

} // namespace
