// The ad placements on this desktop's simulated SDKs and the virtual clock:
// the coin-sync video ads of reward mode, the mediation interstitial loop
// with its frequency cap, and the ad network's rewarded video that pays the
// pending watch reward.

#include "tests/app/ads/RewardFixture.h"

#include "app/ads/VideoAdsComponent.h"

#include <cmath>

namespace reward_test {
namespace {

// Runs the ad components in a headless scene where nothing moves unless a test steps the virtual
// clock or answers a fake request. A typical test sets its options, builds and loads the scene,
// triggers a coin sync or a rewarded load, then steps frames so that the simulated SDKs can load,
// show and close ads. Results are read from the stage, the log and the bodies of the coin-sync
// requests. Options such as pacing, failure rate and self-closing must be set before the build,
// because the SDKs are created from them there.
class AdsScene : public RewardScene {
public:
    // Loaded, the visibility answered, and the start-up coin sync answered.
    void start(const char* visibilityAnswer)
    {
        build();
        load();
        answerAll("SyncCoin.php", "100");
        answerAll("hidez.php", visibilityAnswer);
    }
    // Every ad the stage puts up from now on, for that long.
    std::vector<std::string> adsShownWithin(double seconds)
    {
        std::vector<std::string> shown;
        std::uint64_t last = 0;
        const double end = scene.clock().time() + seconds;
        while (scene.clock().time() < end) {
            frame();
            // Ads are told apart by id, so one that stays up for many frames is recorded once,
            // while the same placement shown again is recorded again.
            if (auto current = stage().current(); current && current->id != last) {
                last = current->id;
                shown.push_back(current->network + ":" + current->placement);
            }
        }
        return shown;
    }
};

class AdsTest : public ::testing::Test, public AdsScene { };

TEST_F(AdsTest, OutsideRewardModeACoinSyncShowsNoVideoAndTheCounterStays)
{
    for (const char* answer : { "0", "" }) {
        SCOPED_TRACE(answer);
        // A fresh scene for each answer keeps the counter and the log of one case out of the next.
        AdsScene run;
        run.start(answer);
        run.runFor(2);
        for (int i = 0; i < 3; ++i) {
            run.web->StoreCoin(5);
            run.answerAll("SyncCoin.php", "105");
        }
        EXPECT_FALSE(run.visibility->isshow);
        EXPECT_EQ(run.videoAds->showCounter, 1);
        // Ten seconds is well past the 1 s load delay, so a show that was merely late would still
        // be caught.
        EXPECT_TRUE(run.adsShownWithin(10).empty());
        EXPECT_EQ(run.logCount(VideoAdsComponent::kNotReady), 0u);
    }
}

TEST_F(AdsTest, InRewardModeCoinSyncsAlternateRewardedAndInterstitialPlacements)
{
    // Must come before start(), since build() copies the flag to the stage.
    closesItself = true;
    start("1");
    runFor(2); // the video placements have loaded
    // The start-up sync came before reward mode; from here five in a row.
    std::vector<std::string> shown;
    for (int i = 0; i < 5; ++i) {
        web->StoreCoin(1);
        answerAll("SyncCoin.php", std::to_string(101 + i));
        // Seven seconds lets the 5 s ad open and close by itself, so the stage is free before the
        // next sync asks for a video.
        auto more = adsShownWithin(7);
        shown.insert(shown.end(), more.begin(), more.end());
    }
    // Noon: an even hour.
    EXPECT_EQ(shown, (std::vector<std::string> { "Video ads:Rewarded_Android", "Video ads:Interstitial_Android",
                         "Video ads:Rewarded_Android", "Video ads:Interstitial_Android", "Video ads:Rewarded_Android" }));
    // The counter starts at 1 and each of the five syncs adds one: 1 + 5 = 6.
    EXPECT_EQ(videoAds->showCounter, 6);
    EXPECT_EQ(sentCount("impression.php"), 3u) << "the rewarded placement only";
}

TEST_F(AdsTest, TheLocalHourAtStartChoosesTheGameIdAndTheRewardedPlacement)
{
    struct Case {
        int hour;
        const char* gameId;
        const char* placement;
        const char* line;
    } cases[] = {
        { 14, "secondary", "Rewarded_Android", "its equal to 0" },
        { 15, "primary", "rewardedVideoNew", "its not equal to 0" },
    };
    // The parity of the hour decides: 14 % 2 is 0 and gives the secondary id, 15 % 2 is 1 and
    // gives the primary one. The hour and both ids are set before start(), as the choice is made
    // while the scene starts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hour);
        AdsScene run;
        run.config.videoAdGameIdPrimary = "primary";
        run.config.videoAdGameIdSecondary = "secondary";
        run.device.time.hour = c.hour;
        run.start("1");
        EXPECT_EQ(run.videoAds->gameId, c.gameId);
        EXPECT_EQ(run.videoAds->mySurfacingId, c.placement);
        EXPECT_EQ(run.logCount(std::to_string(c.hour)), 1u);
        EXPECT_EQ(run.logCount(c.line), 1u);
    }
}

TEST_F(AdsTest, TheInterstitialLoopShowsWhenAvailableAndTheCapSpacesItOut)
{
    withMediation = true;
    closesItself = true;
    adSettings.pacing.minSecondsBetweenAds = 90;
    start("0");
    // Configuration after 1 s, the interstitial after another; it closes
    // after 5 s and the next one loads at once, but waits for the cap.
    auto shown = adsShownWithin(200);
    // The first ad comes at about 2 s and the cap keeps starts at least 90 s apart, so a second
    // and a third fit within 200 s, but a fourth could not start before about 272 s.
    EXPECT_EQ(shown, (std::vector<std::string>(3, "Ad mediation:interstial")));
    EXPECT_EQ(logCount("ads Availablee"), 3u);
}

TEST_F(AdsTest, TheWatchRewardPaysOnceAtTheFirstPayingEvent)
{
    build();
    load();
    answerCoinSyncs();
    web->WatchWinPoint = "10";
    web->watchwinLoading->setActive(true);
    rewarded->LoadRewardedVideo();
    EXPECT_EQ(rewarded->statusLabel->text, "Loading rewardedVideo ad...");
    runFor(1.1);
    EXPECT_EQ(logCount("RewardedVideo ad loaded."), 1u);
    EXPECT_EQ(sentCount("impression.php"), 1u) << "reported as it is shown";
    EXPECT_EQ(rewarded->statusLabel->text, "");
    // Showing the ad only hands it to the stage, which puts it up when it is next pumped, hence
    // one more frame before looking.
    frame();
    EXPECT_EQ(onStage(), "Ad network:" + config.adRewardedPlacementId);
    EXPECT_EQ(logCount("RewardedVideo ad logged impression."), 1u);

    // Syncs sent before the click are counted so that the comparison below sees only what this ad
    // pays.
    const auto before = coinSyncs().size();
    // The click is the first paying event: it sends the pending 10 and sets the reward to 0, which
    // leaves nothing for the later events to pay.
    stage().click();
    EXPECT_EQ(logCount("RewardedVideo ad clicked."), 1u);
    EXPECT_EQ(lastBody("SyncCoin.php"), "Email=" + device.identifier + "&CoinA=10");
    EXPECT_TRUE(web->WatchwinPanel->activeSelf());
    EXPECT_FALSE(web->watchwinLoading->activeSelf());
    EXPECT_EQ(web->WatchWinPoint, "0");

    // Hidden by hand, so that the panel check at the end shows whether the later zero payments
    // opened it again.
    web->WatchwinPanel->setActive(false);
    runFor(5); // the countdown runs out: the network validates the reward
    EXPECT_EQ(logCount("Rewarded video ad validated by server"), 1u);
    ASSERT_TRUE(stage().close());
    EXPECT_EQ(logCount("Rewarded video ad did close."), 1u);
    answerCoinSyncs();
    const auto syncs = coinSyncs();
    // The three amounts are the click's 10, then 0 for the validation and 0 for the close.
    EXPECT_EQ(std::vector<std::string>(syncs.begin() + static_cast<long>(before), syncs.end()),
        (std::vector<std::string> { "10", "0", "0" }));
    EXPECT_FALSE(web->WatchwinPanel->activeSelf()) << "a 0 shows no panel";
    EXPECT_TRUE(rewarded->didClose);
    EXPECT_TRUE(rewarded->rewardedVideoAd->disposed());
    EXPECT_EQ(logCount("Rewarded video activity destroyed without being closed first."), 0u);
}

TEST_F(AdsTest, AVideoWhoseActivityIsDestroyedBeforeAClosePaysNothing)
{
    build();
    load();
    web->WatchWinPoint = "10";
    rewarded->LoadRewardedVideo();
    // The ad is up after its 1 s load but its 5 s countdown is still running, so no paying event
    // has happened yet.
    runFor(1.2);
    ASSERT_FALSE(onStage().empty());
    // The start-up sync has already been sent, so the check compares counts instead of expecting
    // none.
    const auto before = sentCount("SyncCoin.php");
    stage().destroyCurrent();
    EXPECT_EQ(logCount("Rewarded video activity destroyed without being closed first."), 1u);
    EXPECT_EQ(logCount("Game should resume. User should not get a reward."), 1u);
    EXPECT_EQ(sentCount("SyncCoin.php"), before);
    EXPECT_EQ(web->WatchWinPoint, "10");
}

TEST_F(AdsTest, AFailedLoadTakesTheLoadingPanelDownAndKeepsTheRewardPending)
{
    // A rate of 1 makes every load fail; it is set before build() because the SDKs take their
    // settings there.
    adSettings.failureRate = 1;
    build();
    load();
    web->WatchWinPoint = "10";
    web->watchwinLoading->setActive(true);
    rewarded->LoadRewardedVideo();
    runFor(1.1);
    EXPECT_EQ(logCount("RewardedVideo ad failed to load with error: Network error"), 1u);
    EXPECT_EQ(rewarded->statusLabel->text, "RewardedVideo ad failed to load. Check console for details.");
    EXPECT_FALSE(web->watchwinLoading->activeSelf());
    EXPECT_EQ(web->WatchWinPoint, "10");
    // Showing after a failed load must only change the status text, as there is no ad to put up.
    rewarded->ShowRewardedVideo();
    EXPECT_EQ(rewarded->statusLabel->text, "Ad not loaded. Click load to request an ad.");
}

TEST_F(AdsTest, AReloadDisposesOfTheOldAdWhoseHandlersLeaveTheNewOneAlone)
{
    build();
    load();
    rewarded->LoadRewardedVideo();
    runFor(1.2);
    auto first = rewarded->rewardedVideoAd;
    ASSERT_FALSE(onStage().empty());
    // Set while the first ad is on screen, so a payment triggered by its disposal would use up the
    // reward.
    web->WatchWinPoint = "10";
    rewarded->LoadRewardedVideo();
    EXPECT_TRUE(first->disposed());
    EXPECT_TRUE(onStage().empty()) << "the old ad is taken off the screen";
    auto second = rewarded->rewardedVideoAd;
    ASSERT_NE(second, first);
    runFor(1.2);
    EXPECT_FALSE(second->disposed());
    // The countdown ends and the validation pays the 10, so the close that follows has only 0 left
    // to send.
    runFor(5);
    ASSERT_TRUE(stage().close());
    EXPECT_TRUE(second->disposed());
    EXPECT_EQ(coinSyncs().back(), "0") << "paid at the validation, 0 at the close";
    EXPECT_EQ(logCount("Rewarded video ad did close."), 1u) << "the old ad closed nothing";
}

TEST_F(AdsTest, TheRewardedVideoLoadedAfterTheAdUnitsPaysZeroAndShowsNoPanel)
{
    closesItself = true;
    build();
    load();
    answerCoinSyncs();
    const auto before = coinSyncs().size();
    answerAll("FacebookAdUnits.php", "a|b|c");
    EXPECT_TRUE(web->AdsManager->activeSelf());
    // The load starts only after a delay: 2.9 s after the ad-unit answer no ad object exists yet.
    runFor(2.9);
    EXPECT_EQ(rewarded->rewardedVideoAd, nullptr);
    // Long enough for the rest of the delay, the 1 s load and the 5 s ad, which then closes by
    // itself.
    runFor(10);
    EXPECT_EQ(logCount("RewardedVideo ad loaded."), 1u);
    answerCoinSyncs();
    const auto syncs = coinSyncs();
    // The ad-unit answer's two syncs, then the video's validation and close.
    EXPECT_EQ(std::vector<std::string>(syncs.begin() + static_cast<long>(before), syncs.end()),
        (std::vector<std::string> { "0", "0", "0", "0" }));
    EXPECT_FALSE(web->WatchwinPanel->activeSelf());
}


TEST_F(AdsTest, ThePlayersWatchVideoShowsAtOnceAndTheCoinSyncVideoAfterItWaitsForTheGap)
{
    closesItself = true;
    adSettings.pacing = platform::ads::AdPacing {}; // 3 min quiet, 45 s gap, 2 s to read
    start("1");
    web->WatchWinPoint = "10";
    rewarded->LoadRewardedVideo();
    EXPECT_EQ(adsShownWithin(7), (std::vector<std::string> { "Ad network:" + config.adRewardedPlacementId }))
        << "in the quiet start: the player asked for it";
    answerCoinSyncs("110");
    const auto syncs = coinSyncs();
    ASSERT_GE(syncs.size(), 2u);
    EXPECT_EQ((std::vector<std::string>(syncs.end() - 2, syncs.end())), (std::vector<std::string> { "10", "0" }))
        << "10 at the validation, 0 at the close";

    // Another 180 s puts the clock past the 3 min quiet start, so from here only the 45 s gap can
    // hold a video back.
    runFor(180);
    web->WatchWinPoint = "10";
    rewarded->LoadRewardedVideo();
    ASSERT_EQ(adsShownWithin(7).size(), 1u);
    // Each paying answer asks for the coin-sync video: none comes in the gap.
    answerCoinSyncs("120");
    // Both watches send two syncs, and each answer raises the counter: 1 + 2 + 2 = 5. It rises
    // even though no video comes up.
    EXPECT_EQ(videoAds->showCounter, 5);
    // 44 s stays just inside the 45 s gap.
    EXPECT_TRUE(adsShownWithin(44).empty());
    web->StoreCoin(1);
    answerCoinSyncs("121");
    EXPECT_EQ(adsShownWithin(5), (std::vector<std::string> { "Video ads:Rewarded_Android" }))
        << "past the gap, once the result was readable";
}

TEST_F(AdsTest, TheVideoNobodyAskedForAfterTheAdUnitsWaitsForTheQuietStartToEnd)
{
    closesItself = true;
    adSettings.pacing = platform::ads::AdPacing {};
    build();
    load();
    answerAll("FacebookAdUnits.php", "a|b|c");
    runFor(10);
    EXPECT_EQ(logCount("RewardedVideo ad loaded."), 1u);
    // 10 + 165 = 175 s, still short of the 180 s quiet start, though the video has long been
    // loaded.
    EXPECT_TRUE(adsShownWithin(165).empty());
    EXPECT_EQ(adsShownWithin(10), (std::vector<std::string> { "Ad network:" + config.adRewardedPlacementId }));
    // The last window ran from 175 s to 185 s, so the video came up around the 180 s mark.
    // Rounding absorbs the few extra frames stepped on the way.
    EXPECT_EQ(std::lround(scene.clock().time()), 185);
}

} // namespace
} // namespace reward_test
