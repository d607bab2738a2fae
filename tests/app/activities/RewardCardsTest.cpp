// The daily, watch and share screens' cards in the app's own scene, with the
// simulated ad SDKs closing their own ads, on the fake HTTP client and the
// virtual clock: a card goes with the visit that raised it, and its coins fly
// to the balance, which ends on the server's answer.

#include "app/ads/AdServices.h"
#include "app/backend/Web.h"
#include "app/core/GameManager.h"
#include "app/scene/AppScene.h"
#include "app/scene/BalanceDisplay.h"
#include "app/scene/CoinFlight.h"
#include "tests/app/FakeServices.h"

#include "engine/Commands.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Widgets.h"
#include "platform/ads/AdStage.h"
#include "platform/ads/SimulatedAds.h"
#include "protocol/Endpoints.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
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

// Each small reward's result sends its coins from the card to the balance
// beside the coin, which holds its number until they arrive, then counts up
// with the coin sound to exactly what the server answered. The watch card and
// its coins wait until the video that paid has gone.
TEST_F(RewardCardsTest, EachRewardsCoinsFlyToTheBalanceWhichEndsOnTheServersAnswer)
{
    struct Case {
        const char* screen; // also the prefix of its header
        const char* open;
        std::function<void()> play; // up to the result, its answers given
        int paid;
    };
    const Case cases[] = {
        { "DailyWin", "OpenDailyWin",
            [this] {
                gm->DailyWinTurnLeft = 1;
                call("DailyWin", "OnclickDailyWin");
                answerAll(protocol::endpoint::kDailyStore, "0");
                answerCoinSyncs("350");
            },
            50 },
        { "WatchandWin", "OpenWatchandWin",
            [this] {
                // As in the window: the network validates the reward when
                // the countdown ends, and the player closes the ad a second
                // later.
                platform::ads::AdStage& stage = ads->stage();
                stage.setClosesItself(false);
                gm->WatchAndWin = 3;
                call("WatchandWin", "onClickWinButton");
                answerAll(protocol::endpoint::kWatchWinDecrease, "2");
                auto& flight = *object("WatchandWinScreenEffects").getComponent<CoinFlight>();
                const auto& heading = *object("WatchWinPanelHeading").getComponent<engine::Label>();
                bool adSeen = false;
                for (double t = 0; t < kVideoSeconds; t += kFrame) {
                    frame();
                    if (!stage.current())
                        continue;
                    adSeen = true;
                    ASSERT_FALSE(flight.busy()) << "coins behind the ad";
                    if (drawn("WatchWinPanel")) {
                        ASSERT_EQ(heading.color.a, 0) << "the card drawn behind the ad";
                    }
                }
                ASSERT_TRUE(adSeen);
                ASSERT_TRUE(drawn("WatchWinPanel")) << "paid at the validation";
                ASSERT_TRUE(stage.close());
                stage.setClosesItself(true);
                answerCoinSyncs("310");
            },
            10 },
        { "ShareWin", "OpenShareWin",
            [this] {
                scene.commands().inputField("ShareWin", "enteredCode")->text = "ABCDEFGH2345";
                call("ShareWin", "onClickSubmit");
                answerAll(protocol::endpoint::kShareAndWin, "Accepted ABCDEFGH2345");
                answerCoinSyncs("400"); // the balance read the acceptance makes
            },
            100 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        const std::string screen = std::string(c.screen) + "Screen";
        call("ActivityScreens", c.open);
        answerCoinSyncs("300");
        runFor(1);
        const engine::Label& drawnBalance = *object(std::string(c.screen) + "Balance").getComponent<engine::Label>();
        const auto& sound = *object(std::string(c.screen) + "Balance").getComponent<engine::AudioSource>();
        auto& flight = *object(screen + "Effects").getComponent<CoinFlight>();
        ASSERT_EQ(drawnBalance.text, "300");
        const int sounds = sound.playCount();

        c.play();
        ASSERT_EQ(gm->MyGameCoin, 300 + c.paid);
        std::set<engine::GameObject*> flown;
        std::set<int> between;
        for (double t = 0; t < 3; t += kFrame) {
            for (engine::GameObject* coin : flight.coins)
                if (coin->activeSelf())
                    flown.insert(coin);
            if (flight.holding()) {
                EXPECT_EQ(drawnBalance.text, "300") << "counted before a coin arrived";
            }
            const int number = std::stoi(drawnBalance.text);
            if (number > 300 && number < 300 + c.paid)
                between.insert(number);
            frame();
        }
        EXPECT_EQ(static_cast<int>(flown.size()), CoinFlight::coinsFor(c.paid));
        EXPECT_FALSE(between.empty()) << "the number jumped rather than counted";
        EXPECT_EQ(drawnBalance.text, std::to_string(300 + c.paid));
        EXPECT_EQ(sound.playCount(), sounds + 1);
        backKey();
        answerCoinSyncs(std::to_string(300 + c.paid));
        gm->MyGameCoin = 300;
    }
}

// In reward mode the answer to a result's coin sync asks for a video: it goes
// up only once the result card has been readable for the pause the pacing
// gives it, the watch card counted from when it is drawn, after the video
// that paid it has gone.
class PacedRewardCardsTest : public RewardCardsTest {
protected:
    PacedRewardCardsTest()
    {
        config.adFirstRunQuietMinutes = 0;
        config.adStartQuietSeconds = 0;
        config.adMinSecondsBetween = 0;
    }
};

TEST_F(PacedRewardCardsTest, AResultsVideoWaitsUntilTheCardHasBeenReadable)
{
    struct Case {
        const char* open;
        const char* card;
        std::function<void()> play;
    };
    const Case cases[] = {
        { "OpenDailyWin", "DailyWinPanel",
            [this] {
                gm->DailyWinTurnLeft = 1;
                call("DailyWin", "OnclickDailyWin");
                answerAll(protocol::endpoint::kDailyStore, "0");
            } },
        { "OpenWatchandWin", "WatchWinPanel",
            [this] {
                gm->WatchAndWin = 3;
                call("WatchandWin", "onClickWinButton");
                answerAll(protocol::endpoint::kWatchWinDecrease, "2");
            } },
    };
    answerAll(protocol::endpoint::kVisibility, "1");
    runFor(3); // the video service has its videos loaded
    platform::ads::AdStage& stage = ads->stage();
    // The player closes each ad a while after it may be closed: a watch
    // reward, paid when the countdown ends, is on its card behind the ad
    // until then.
    stage.setClosesItself(false);
    constexpr double kPlayerCloses = 1.5;
    std::optional<double> closableFrom;
    auto frameClosingAds = [&] {
        frame();
        const auto ad = stage.current();
        if (!ad || !ad->closable) {
            closableFrom.reset();
            return;
        }
        if (!closableFrom)
            closableFrom = scene.clock().time();
        else if (scene.clock().time() - *closableFrom >= kPlayerCloses)
            stage.close();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        call("ActivityScreens", c.open);
        // An interstitial that the home screen's break let up goes first.
        for (double t = 0; t < 30 && stage.current(); t += kFrame)
            frameClosingAds();
        ASSERT_FALSE(stage.current());
        answerCoinSyncs("300");
        const auto& heading = *object(std::string(c.card) + "Heading").getComponent<engine::Label>();
        c.play();

        // The player's own video, if any, and then the card, readable once
        // it is drawn whole and no ad covers it.
        std::optional<platform::ads::AdStage::Id> ownVideo;
        std::optional<double> readableFrom, adUp;
        for (double t = 0; t < 20 && !adUp; t += kFrame) {
            answerCoinSyncs("350");
            frameClosingAds();
            const auto ad = stage.current();
            if (ad && !ownVideo && !object(c.card).activeSelf())
                ownVideo = ad->id;
            if (!readableFrom && !ad && drawn(c.card) && heading.color.a >= 1)
                readableFrom = scene.clock().time();
            if (ad && ad->id != ownVideo)
                adUp = scene.clock().time();
        }
        ASSERT_TRUE(adUp) << "no video after the result";
        ASSERT_TRUE(readableFrom && *readableFrom <= *adUp) << "a video came before the card was readable";
        EXPECT_GE(*adUp - *readableFrom, config.adResultReadableSeconds - kFrame);
        for (double t = 0; t < 30 && stage.current(); t += kFrame)
            frameClosingAds();
        click(std::string(c.card) + "OkButton");
        backKey();
        answerCoinSyncs("350");
    }
}

} // namespace
