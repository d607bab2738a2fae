// The activity screens against a real zorvane-server on loopback, with the
// app's own scene, the real HTTP client and device: the numbers the screens
// show after a spin and a withdrawal are the ones the server answered.

#include "tests/e2e/LiveApp.h"
#include "tests/e2e/ServerTest.h"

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

using e2e::kBin;
using e2e::LiveApp;

class ActivitiesEndToEndTest : public e2e::ServerTest { };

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
    app.askForWithdrawal("20000", "9876543210");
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
