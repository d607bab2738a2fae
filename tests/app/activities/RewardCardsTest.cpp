// The daily, watch and share screens' cards in the app's own scene, with the
// simulated ad SDKs closing their own ads, on the fake HTTP client and the
// virtual clock: a card goes with the visit that raised it.

#include "app/ads/AdServices.h"
#include "app/backend/Web.h"
#include "app/core/GameManager.h"
#include "app/scene/AppScene.h"
#include "tests/app/FakeServices.h"

#include "engine/Commands.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Widgets.h"
#include "platform/ads/SimulatedAds.h"
#include "protocol/Endpoints.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

class RewardCardsTest : public ::testing::Test, public app_test::SimulatedAdSdks, public app_test::FakeServices {
protected:
    void SetUp() override
    {
        registerPlayer();
        config.seed = 7;
        config.adLoadDelaySeconds = 1;
        ads = provideSimulatedAds(scene, config, true, 1);
        buildAppScene(scene, config);
        scene.load();
        frame();
        answerCoinSyncs("300");
        gm = GameManager::GM;
    }

    void frame() { scene.frame(kFrame); }
    void runFor(double seconds) { scene.runFor(seconds, kFrame); }
    void call(const std::string& className, const std::string& operation)
    {
        const auto* op = scene.commands().operation(className, operation);
        ASSERT_NE(op, nullptr) << className << "." << operation;
        (*op)(std::nullopt);
        frame();
    }
    engine::GameObject& object(const std::string& name)
    {
        engine::GameObject* found = scene.find(name);
        if (!found)
            throw std::logic_error("no object " + name);
        return *found;
    }
    bool drawn(const std::string& name) { return object(name).activeInHierarchy(); }
    void click(const std::string& button)
    {
        object(button).getComponent<engine::Button>()->click();
        frame();
    }
    void backKey()
    {
        scene.input().keyEvent(engine::Key::Escape, true);
        frame();
        scene.input().keyEvent(engine::Key::Escape, false);
        frame();
    }
    void openWatch()
    {
        call("ActivityScreens", "OpenWatchandWin");
        answerCoinSyncs(std::to_string(static_cast<long>(gm->MyGameCoin)));
        gm->WatchAndWin = 3;
    }
    // Every request to that file still under way, answered.
    void answerAll(const std::string& file, const std::string& body)
    {
        for (std::size_t index : http.find("/" + file)) {
            if (!http.request(index).finished)
                http.answer(index, body);
        }
        frame();
    }
    // The coin syncs that paid the watch reward.
    int tensPaid()
    {
        int paid = 0;
        for (std::size_t index : http.find("/SyncCoin.php")) {
            const std::string& body = http.request(index).body;
            paid += body.ends_with("CoinA=10") ? 1 : 0;
        }
        return paid;
    }
    // From the press until the video has closed itself and paid.
    static constexpr double kVideoSeconds = 1 + 5 + 1;

    GameManager* gm = nullptr;
};

// However the player leaves the watch screen, its "You Won" card goes with
// it, and is not waiting there on the next visit; OK still just closes it.
TEST_F(RewardCardsTest, TheWatchRewardsCardGoesWhenTheScreenIsLeftWhicheverWay)
{
    struct Way {
        const char* name;
        std::function<void()> leave;
        const char* landsOn;
    };
    const Way ways[] = {
        { "OK", [this] { click("WatchWinPanelOkButton"); }, "WatchandWinScreen" },
        { "the back key", [this] { backKey(); }, "HomeScreen" },
        { "Back in the header", [this] { click("WatchandWinBackButton"); }, "HomeScreen" },
        { "another reward screen", [this] { call("ActivityScreens", "OpenDailyWin"); }, "DailyWinScreen" },
        { "the activities", [this] { call("ActivityScreens", "OpenActivities"); }, "ActivityHome" },
        { "the snake", [this] { call("SnakeScreen", "Open"); }, "SnakeScreen" },
        { "the history", [this] { call("ActivityScreens", "OpenTransaction"); }, "TransactionScreen" },
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        openWatch();
        const int before = tensPaid();
        call("WatchandWin", "onClickWinButton");
        answerAll(protocol::endpoint::kWatchWinDecrease, "2");
        runFor(kVideoSeconds);
        ASSERT_TRUE(drawn("WatchWinPanel"));
        answerCoinSyncs(std::to_string(static_cast<long>(gm->MyGameCoin) + 10));

        way.leave();
        answerCoinSyncs(std::to_string(static_cast<long>(gm->MyGameCoin)));
        EXPECT_TRUE(drawn(way.landsOn));
        EXPECT_FALSE(drawn("WatchWinPanel"));
        EXPECT_FALSE(object("WatchWinPanel").activeSelf()) << "left up for the next visit";
        if (std::string(way.landsOn) != "WatchandWinScreen") {
            EXPECT_FALSE(drawn("WatchandWinScreen")) << "left open beneath";
        }
        openWatch();
        EXPECT_FALSE(drawn("WatchWinPanel"));
        EXPECT_EQ(tensPaid(), before + 1) << "paid once, however it was left";
    }
}

// Left during the wait for the video, the screen takes its "Loading video..."
// down; the video the player asked for still comes and pays, and its card
// does not greet them on their next visit.
TEST_F(RewardCardsTest, AWaitCutShortByLeavingTakesItsCardDownAndTheVideoStillPaysOnce)
{
    openWatch();
    call("WatchandWin", "onClickWinButton");
    ASSERT_TRUE(drawn("WatchWinLoading"));
    backKey();
    EXPECT_TRUE(drawn("HomeScreen"));
    EXPECT_FALSE(object("WatchWinLoading").activeSelf());

    answerCoinSyncs("300"); // the home screen reads the balance
    runFor(kVideoSeconds);
    EXPECT_EQ(tensPaid(), 1);
    EXPECT_EQ(Web::w->WatchWinPoint, "0");
    EXPECT_FALSE(drawn("WatchWinPanel"));
    answerCoinSyncs("310");
    openWatch();
    EXPECT_FALSE(drawn("WatchWinPanel"));
    EXPECT_FALSE(drawn("WatchWinLoading"));
    EXPECT_EQ(gm->MyGameCoin, 310);
}

// The daily and share screens' cards, and the watch screen's refusal, go
// with the screen too.
TEST_F(RewardCardsTest, TheOtherRewardCardsGoWhenTheirScreenIsLeft)
{
    struct Case {
        const char* open;
        const char* card;
        std::function<void()> raise;
    };
    const Case cases[] = {
        { "OpenDailyWin", "DailyWinPanel",
            [this] {
                gm->DailyWinTurnLeft = 1;
                call("DailyWin", "OnclickDailyWin");
            } },
        { "OpenDailyWin", "DailyLimitPanel",
            [this] {
                gm->DailyWinTurnLeft = 0;
                call("DailyWin", "OnclickDailyWin");
            } },
        { "OpenShareWin", "ShareWinWrongInfoBanner",
            [this] {
                scene.commands().inputField("ShareWin", "enteredCode")->text = "abc";
                call("ShareWin", "onClickSubmit");
            } },
        { "OpenWatchandWin", "WatchandWinErrPanel",
            [this] {
                gm->WatchAndWin = 0;
                call("WatchandWin", "onClickWinButton");
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        call("ActivityScreens", c.open);
        c.raise();
        ASSERT_TRUE(drawn(c.card));
        answerAll(protocol::endpoint::kDailyStore, "0");
        backKey();
        EXPECT_TRUE(drawn("HomeScreen"));
        call("ActivityScreens", c.open);
        EXPECT_FALSE(drawn(c.card));
        backKey();
    }
}

} // namespace
