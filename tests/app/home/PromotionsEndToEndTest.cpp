// The promotion cards, the history and the winners list in the app's own
// scene, against a real zorvane-server on loopback, opened as a player (or a
// script) opens them.

#include "tests/e2e/LiveApp.h"
#include "tests/e2e/ServerTest.h"

#include "app/backend/Web.h"
#include "app/core/GameManager.h"
#include "app/home/EarnMorePanel.h"
#include "app/home/TaskCard.h"
#include "app/wallet/Transaction.h"
#include "app/wallet/Withdraw.h"

#include "engine/Commands.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Widgets.h"
#include "platform/image/FakeTextureDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <thread>

namespace {

using e2e::kBin;
using e2e::LiveApp;

// Each test starts its own server process and app on the fixture's folder, and links go to a small
// script instead of a browser, so that a test can read which ones were opened.
class PromotionsEndToEndTest : public e2e::ServerTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because ready() is asked right after it. When that is false,
        // no script is written and opener stays empty.
        ServerTest::SetUp();
        if (!ready())
            return;
        // The browser opener writes down what it was asked to open.
        opener = folder.path() / "opener.sh";
        // The script appends its first argument as one line, so a link opened twice would show
        // twice. The temporary stream closes at the end of this statement, which completes the
        // file before it is made executable and run.
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" << (folder.path() / "opened.txt").string()
                              << "\"\n";
        ::chmod(opener.c_str(), 0700);
    }

    // The script creates the file at the first link, so empty text means that nothing has been
    // opened yet.
    std::string opened() const { return e2e::readFile(folder.path() / "opened.txt"); }

    std::filesystem::path opener;
};

TEST_F(PromotionsEndToEndTest, ACardShowsTheServersPictureAndItsTapPaysFiftyOnceThenShowsTheLimit)
{
    e2e::ServerProcess server(kBin / "zorvane-server", folder.path() / "zorvane.db", folder.path(),
        { "ZORVANE_STARTING_BALANCE=100" });
    // An empty address is taken as a failed start, and the server's own output is printed to
    // explain it.
    ASSERT_FALSE(server.url().empty()) << server.output();
    LiveApp app(server.url(), folder.path() / "data", opener.string());
    // The test decoder reads the real pictures' headers, and the limits.
    platform::FakeTextureDecoder decoder;
    app.scene.provide<platform::TextureDecoder>(&decoder);
    ASSERT_TRUE(app.settle());
    GameManager& gm = *GameManager::GM;
    ASSERT_EQ(gm.MyGameCoin, 100);

    app.call("ActivityScreens", "OpenEarnMorePanel");
    EarnMorePanel& panel = *EarnMorePanel::e;
    ASSERT_TRUE(app.runUntil([&] { return panel.cards().size() == 2; }));
    // Cards exist before their pictures have arrived, so this is a second wait, and the image
    // pointer is checked before its texture.
    ASSERT_TRUE(app.runUntil([&] {
        return std::all_of(panel.cards().begin(), panel.cards().end(),
            [](TaskCard* card) { return card->myImage && card->myImage->texture; });
    })) << "the pictures of the server's /static/ folder arrive";
    EXPECT_EQ(panel.cards()[0]->openLink, server.url() + "/static/task1.html");
    EXPECT_TRUE(panel.cards()[0]->gameObject().activeInHierarchy());

    // Card numbers start at 1, so this taps cards()[0], whose link was checked above.
    app.call("EarnMorePanel", "tapCard", 1);
    // The opener writes to a file outside the app, so the test polls for the text instead of
    // expecting it after a frame.
    ASSERT_TRUE(app.runUntil([&] { return !opened().empty(); }));
    EXPECT_EQ(opened(), server.url() + "/static/task1.html\n");
    // The reward comes about five seconds after the tap; settling then lets the sync finish: 100 +
    // 50 = 150.
    app.play(5.2);
    ASSERT_TRUE(app.settle());
    EXPECT_EQ(gm.MyGameCoin, 150);
    EXPECT_TRUE(panel.winPanel->activeInHierarchy());

    // The visit is used: a second tap shows the limit and pays nothing.
    app.call("EarnMorePanel", "tapCard", 1);
    ASSERT_TRUE(app.runUntil([&] { return panel.limitPanel->activeInHierarchy(); }));
    // The same wait as for the first tap gives a second reward time to appear. The balance would
    // then be 200, and a reopened link would add a second line to the file.
    app.play(5.2);
    ASSERT_TRUE(app.settle());
    EXPECT_EQ(gm.MyGameCoin, 150);
    EXPECT_EQ(opened(), server.url() + "/static/task1.html\n");

    // Read back fresh: the server holds the same.
    gm.MyGameCoin = -1;
    Web::w->StoreCoin(0);
    ASSERT_TRUE(app.settle());
    EXPECT_EQ(gm.MyGameCoin, 150);
    server.stop();
}

TEST_F(PromotionsEndToEndTest, AWithdrawalShowsUpAsARowOfTheHistoryScreen)
{
    // Both coin limits are set above the 20000 that the test adds in a single sync, so that the
    // balance can cover the withdrawal.
    e2e::ServerProcess server(kBin / "zorvane-server", folder.path() / "zorvane.db", folder.path(),
        { "ZORVANE_STARTING_BALANCE=100", "ZORVANE_MAX_COIN_SYNC=50000", "ZORVANE_LIMITS_DAILY_COIN_CEILING=100000" });
    ASSERT_FALSE(server.url().empty()) << server.output();
    LiveApp app(server.url(), folder.path() / "data", opener.string());
    ASSERT_TRUE(app.settle());
    GameManager& gm = *GameManager::GM;

    Web::w->StoreCoin(20000);
    ASSERT_TRUE(app.settle());
    ASSERT_EQ(gm.MyGameCoin, 20100);
    app.askForWithdrawal("20000", "9876543210");
    // The screen checks the balance 3 s later, then sends the request.
    ASSERT_TRUE(app.runUntil([&] { return Withdraw::w->SuccessPanel->activeSelf(); }));
    ASSERT_TRUE(app.settle());
    // 20100 - 20000 leaves the starting 100.
    ASSERT_EQ(gm.MyGameCoin, 100);

    app.call("ActivityScreens", "OpenTransaction");
    Transaction& history = *Transaction::T;
    // The size is tested first because indexing an empty list would be undefined. Row 0 turns
    // active once the history has arrived.
    ASSERT_TRUE(app.runUntil([&] { return !history.TransPanel.empty() && history.TransPanel[0]->activeSelf(); }));
    ASSERT_TRUE(app.settle());
    ASSERT_EQ(history.TransPanel.size(), 5u);
    EXPECT_TRUE(history.TransPanel[0]->activeInHierarchy());
    EXPECT_EQ(history.PointLabel[0]->text, "20000 pending");
    // The date depends on the day of the run, so only its presence is checked.
    EXPECT_FALSE(history.DateLabel[0]->text.empty());
    // One withdrawal makes one row; the 20000 coins added earlier do not appear in the history.
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_FALSE(history.TransPanel[i]->activeSelf()) << "row " << i;
    server.stop();
}

} // namespace
