// The daily, watch and share rewards on the fake HTTP client, the simulated
// ad SDKs and the virtual clock.

#include "tests/app/ads/RewardFixture.h"

#include "app/activities/DailyWin.h"
#include "app/activities/ShareWin.h"
#include "app/activities/WatchandWin.h"
#include "app/core/Login.h"
#include "protocol/ReferralCode.h"

namespace reward_test {
namespace {

// Builds the daily, watch and share screens in one scene and checks them by pressing their buttons
// and reading panels, shared state and the requests that went out. The order matters: fields the
// build must see, such as closesItself, adSettings or the device identifier, are set before
// buildRewards, then load starts the scene, and server answers are fed in by hand before a button
// is pressed. A reward shows up as a coin sync carrying an amount, a used turn as a separate store
// or decrease request.
class RewardsScene : public RewardScene {
public:
    void buildRewards(bool registered = true)
    {
        build(registered);
        engine::GameObject& dailyObject = scene.createObject("DailyWinScreen");
        daily = &dailyObject.addComponent<DailyWin>();
        daily->WinPointLabel = &dailyObject.createChild("Prize").addComponent<engine::Label>();
        daily->WinPanel = hidden(dailyObject, "WinPanel");
        daily->LimitPanel = hidden(dailyObject, "LimitPanel");

        engine::GameObject& watchObject = scene.createObject("WatchandWinScreen");
        watch = &watchObject.addComponent<WatchandWin>();
        watch->errPanel = hidden(watchObject, "ErrPanel");
        // The watch screen gets the same object the watch test later activates through web, so
        // both act on one ad manager.
        watch->adsSystem = web->AdsManager;

        engine::GameObject& shareObject = scene.createObject("ShareWinScreen");
        share = &shareObject.addComponent<ShareWin>();
        share->myCode = &shareObject.createChild("MyCode").addComponent<engine::Label>();
        share->enteredCode = &shareObject.createChild("EnteredCode").addComponent<engine::InputField>();
        share->WinBanner = hidden(shareObject, "WinBanner");
        share->WrongInfoBanner = hidden(shareObject, "WrongInfoBanner");
        if (!registered)
            scene.createObject("LoginPanel").addComponent<Login>();
    }
    // Panels start inactive, so a panel found active later was shown by the code under test.
    engine::GameObject* hidden(engine::GameObject& parent, const std::string& name)
    {
        engine::GameObject& object = parent.createChild(name);
        object.setActive(false);
        return &object;
    }

    // Non-owning: the components belong to objects in the scene, and these stay null until
    // buildRewards has run.
    DailyWin* daily = nullptr;
    WatchandWin* watch = nullptr;
    ShareWin* share = nullptr;
};

// The scene is a class of its own because ::testing::Test is abstract until TEST_F supplies the
// body; the daily test can so create a plain RewardsScene for each case.
class RewardsTest : public ::testing::Test, public RewardsScene { };

TEST_F(RewardsTest, TheDailyButtonPaysFiftyAtExactlyOneTurnOncePerVisitAndThenSaysAlreadyCollected)
{
    // Only a count of exactly 1 pays. With 0 the limit panel shows; with 2 or 5 the press shows
    // neither panel and sends no DailyStore.php request.
    struct Case {
        const char* turns;
        bool pays;
        bool limit;
    } cases[] = { { "1", true, false }, { "0", false, true }, { "2", false, false }, { "5", false, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turns);
        // A new scene per case, so request counts, panels and the claim of one visit don't carry
        // over to the next.
        RewardsScene run;
        run.buildRewards();
        run.load();
        run.answerCoinSyncs("100");
        run.answerAll("Daily.php", c.turns);
        run.daily->OnclickDailyWin();
        EXPECT_EQ(run.daily->LimitPanel->activeSelf(), c.limit);
        EXPECT_EQ(run.daily->WinPanel->activeSelf(), c.pays);
        EXPECT_EQ(run.sentCount("DailyStore.php"), c.pays ? 1u : 0u);
        if (!c.pays)
            continue;
        EXPECT_EQ(run.daily->winPoints, 50);
        EXPECT_EQ(run.daily->WinPointLabel->text, "50");
        EXPECT_EQ(run.lastBody("SyncCoin.php"), "Email=" + run.device.identifier + "&CoinA=50");
        EXPECT_LT(run.sent("SyncCoin.php").back(), run.sent("DailyStore.php").back()) << "coins, then the turn";
        // The answer 0 leaves no turn, which is why the next press shows the limit panel.
        run.answerAll("DailyStore.php", "0");

        // The result closed, the button again: the day's reward is taken.
        run.daily->WinPanel->setActive(false);
        run.daily->OnclickDailyWin();
        EXPECT_TRUE(run.daily->LimitPanel->activeSelf()) << "Already Collected, not a dead button";
        EXPECT_FALSE(run.daily->WinPanel->activeSelf());

        // A turn back within the same visit pays nothing more (one claim a visit) ...
        run.daily->LimitPanel->setActive(false);
        // Set directly instead of through a server answer, so the press below meets a turn count
        // that would pay on a new visit; the store count must stay at 1.
        run.gm->DailyWinTurnLeft = 1;
        run.daily->OnclickDailyWin();
        EXPECT_EQ(run.sentCount("DailyStore.php"), 1u);
        // ... and leaving and coming back: still "Already Collected" while
        // the turn is used, a reward again once the server renewed it.
        for (int renewed : { 0, 1 }) {
            // Switching the screen object off and on stands for leaving and returning, which ends
            // the old visit. With renewed 0 the press shows the limit panel, with 1 it pays, so
            // the total is one claim from before plus one here, 2.
            run.daily->gameObject().setActive(false);
            run.daily->gameObject().setActive(true);
            run.gm->DailyWinTurnLeft = renewed;
            run.daily->OnclickDailyWin();
            EXPECT_EQ(run.daily->LimitPanel->activeSelf(), renewed == 0) << renewed;
            run.daily->LimitPanel->setActive(false);
        }
        EXPECT_EQ(run.sentCount("DailyStore.php"), 2u) << "the renewed day's reward";
    }
}

TEST_F(RewardsTest, WatchingUsesATurnFirstAndTheVideoPaysTenOnce)
{
    closesItself = true;
    buildRewards();
    load();
    web->AdsManager->setActive(true);
    frame();
    answerCoinSyncs("0"); // the start-up sync
    EXPECT_EQ(sentCount("WatchAndWin.php"), 1u) << "the screen fetches its turns";
    answerAll("WatchAndWin.php", "3");
    watch->onClickWinButton();
    // The amount is set at the press, before any video has loaded, and the turn request goes out
    // at the same time.
    EXPECT_EQ(web->WatchWinPoint, "10");
    EXPECT_EQ(sentCount("WatchWinDecrease.php"), 1u);
    EXPECT_TRUE(web->watchwinLoading->activeSelf());
    answerAll("WatchWinDecrease.php", "2");
    EXPECT_EQ(gm->WatchAndWin, 2);
    // Loading and validation take 1 + 5 = 6 s, so 8 s leaves 2 s for the close and the payout.
    runFor(8); // loaded after 1 s, validated after 5 more, then closed
    answerCoinSyncs("10");
    const auto syncs = coinSyncs();
    // Must stop the test on failure, since end() - 2 below is invalid with fewer than two syncs.
    ASSERT_GE(syncs.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(syncs.end() - 2, syncs.end()), (std::vector<std::string> { "10", "0" }));
    EXPECT_TRUE(web->WatchwinPanel->activeSelf());
    EXPECT_FALSE(web->watchwinLoading->activeSelf());
}

TEST_F(RewardsTest, WithNoWatchTurnsTheErrorPanelShowsAndNothingPlays)
{
    buildRewards();
    load();
    answerAll("WatchAndWin.php", "0");
    watch->onClickWinButton();
    EXPECT_TRUE(watch->errPanel->activeSelf());
    EXPECT_EQ(web->WatchWinPoint, "0");
    EXPECT_EQ(sentCount("WatchWinDecrease.php"), 0u);
    // No ad object was even created, so the refusal comes before loading.
    EXPECT_EQ(rewarded->rewardedVideoAd, nullptr);
}

TEST_F(RewardsTest, AFailedVideoThenAPressPlaysAgainWithoutASecondTurnForOneReward)
{
    // Every load fails. This is read at build time; further down the live settings of the built
    // ads object are changed instead.
    adSettings.failureRate = 1;
    buildRewards();
    load();
    answerCoinSyncs("0");
    answerAll("WatchAndWin.php", "1");
    watch->onClickWinButton();
    answerAll("WatchWinDecrease.php", "0");
    // Just past the 1 s load time, so the failure has arrived.
    runFor(1.1);
    EXPECT_FALSE(web->watchwinLoading->activeSelf()) << "the failed load takes the panel down";
    // The pending 10 outlives the failed load, while the only turn is already spent.
    EXPECT_EQ(web->WatchWinPoint, "10");

    ads->settings().failureRate = 0; // the network comes back
    ads->stage().setClosesItself(true);

    watch->onClickWinButton();
    EXPECT_FALSE(watch->errPanel->activeSelf()) << "no turn left, but the reward is owed";
    // Still the one request from the first press: the retry must not use a second turn.
    EXPECT_EQ(sentCount("WatchWinDecrease.php"), 1u);
    EXPECT_TRUE(web->watchwinLoading->activeSelf());
    runFor(8);
    answerCoinSyncs("10");
    // Syncs of 0 pay nothing and are dropped, so a single 10 must remain from the whole test, both
    // presses included.
    std::vector<std::string> paid;
    for (const auto& amount : coinSyncs()) {
        if (amount != "0")
            paid.push_back(amount);
    }
    EXPECT_EQ(paid, (std::vector<std::string> { "10" }));
}

TEST_F(RewardsTest, TheShareScreenShowsTheDerivedCodeAndRefusesCodesWithoutARequest)
{
    buildRewards();
    load();
    const std::string own = protocol::referralCodeFor(device.identifier);
    EXPECT_EQ(share->myCode->text, own);
    EXPECT_EQ(own.find(device.identifier), std::string::npos);
    // Puts an already accepted code in the store for the refusals below.
    store->setString("share", ",Accepted ABCDEFGHJKLM");

    // The own code and the stored one are refused, and so is GHJK, which is merely a piece of
    // ABCDEFGHJKLM. Its length is not the reason: ZZZZ below also has four characters and is sent.
    for (const std::string& code : { std::string("ABC"), own, std::string("ABCDEFGHJKLM"), std::string("GHJK") }) {
        SCOPED_TRACE(code);
        // Hidden before each try, or the banner left from the previous code would satisfy the
        // check.
        share->WrongInfoBanner->setActive(false);
        share->enteredCode->text = code;
        share->onClickSubmit();
        EXPECT_TRUE(share->WrongInfoBanner->activeSelf());
    }
    EXPECT_EQ(sentCount("ShareandWin.php"), 0u);

    share->WrongInfoBanner->setActive(false);
    share->enteredCode->text = "ZZZZ";
    share->onClickSubmit();
    EXPECT_FALSE(share->WrongInfoBanner->activeSelf());
    EXPECT_EQ(lastBody("ShareandWin.php"), "Email=" + device.identifier + "&Code=ZZZZ");
}

TEST_F(RewardsTest, WithoutAnIdentifierTheShareScreenShowsNoCodeAndSendsNothing)
{
    // Cleared before the build, so the scene never starts with an identifier.
    device.identifier.clear(); // no device identifier to register with
    buildRewards(false);
    load();
    frame();
    EXPECT_EQ(share->myCode->text, "");
    // This test stores no accepted code, so the refusal can't come from a match in the store as it
    // could above.
    share->enteredCode->text = "ABCDEFGHJKLM";
    share->onClickSubmit();
    EXPECT_TRUE(share->WrongInfoBanner->activeSelf());
    EXPECT_EQ(sentCount("ShareandWin.php"), 0u);
}

} // namespace
} // namespace reward_test
