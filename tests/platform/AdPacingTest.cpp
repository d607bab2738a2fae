// The pacing of full-screen ads on the shared stage, on the virtual clock: the
// quiet start of a first and of a later run, one ad per gap whatever its
// kind, interstitials only in a break between activities, a result's video
// only once the result has been readable, nothing over a system prompt, and
// the player's own video at once. The data folder remembers its first run.

#include "platform/ads/AdStage.h"
#include "platform/ads/SimulatedAds.h"

#include "engine/Clock.h"
#include "tests/platform/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::ads {
namespace {

// Each test builds a stage with make, or a whole SimulatedAds, then asks for ads and moves the
// clock by hand. What went up is noted as "name@second" and what was turned down by name, so an
// expectation covers both order and time.
class AdPacingTest : public ::testing::Test {
protected:
    // The tests' own numbers; the times they expect are worked out from these.
    static AdPacing pacing()
    {
        AdPacing p;
        p.firstRunQuietSeconds = 180;
        p.startQuietSeconds = 30;
        p.minSecondsBetweenAds = 45;
        p.resultReadableSeconds = 2;
        return p;
    }
    void make(bool firstRun = true, AdPacing p = pacing())
    {
        stage = std::make_unique<AdStage>(clock, p, firstRun);
        // Ads end after their 5 s without a click, which lets the gap to the next one start.
        stage->setClosesItself(true);
    }
    // Frames of 0.1 s until that time on the clock.
    void until(double seconds)
    {
        // The small margin keeps rounding in the summed 0.1 s steps from adding a frame.
        while (clock.time() < seconds - 1e-9) {
            clock.advance(engine::Clock::toMicros(0.1));
            stage->pump();
            // An ad stays up for many frames but is noted only when it first appears.
            if (auto current = stage->current(); current && current->placement != lastUp) {
                lastUp = current->placement;
                // Cut to whole seconds: an ad that goes up at 50.1 is noted as "@50". The small
                // addition keeps a time just under a whole second from losing one.
                up.push_back(lastUp + "@" + std::to_string(static_cast<int>(clock.time() + 1e-6)));
            }
            // Forgetting the name when the stage is empty lets the same placement be noted again
            // later.
            if (!stage->current())
                lastUp.clear();
        }
    }
    AdStage::Id present(const std::string& name, AdPace pace)
    {
        FullScreenAd ad;
        ad.placement = name;
        ad.pace = pace;
        ad.seconds = 5;
        ad.onRefused = [this, name] { refused.push_back(name); };
        return stage->present(std::move(ad));
    }

    engine::Clock clock;
    std::unique_ptr<AdStage> stage;
    std::vector<std::string> up;
    std::vector<std::string> refused;
    std::string lastUp;
};

TEST_F(AdPacingTest, TheQuietStartHoldsUnaskedAdsAndTurnsResultVideosDownButNotThePlayersOwn)
{
    struct Case {
        bool firstRun;
        int quietEnds;
    } cases[] = { { true, 180 }, { false, 30 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstRun ? "first run" : "later run");
        // Time starts at 0 again for the second case, and make then replaces the stage of the
        // first.
        clock = engine::Clock();
        up.clear();
        refused.clear();
        // With no gap between ads, only the quiet start can hold anything back.
        AdPacing noGap = pacing();
        noGap.minSecondsBetweenAds = 0;
        make(c.firstRun, noGap);
        present("interstitial", AdPace::BetweenScreens);
        present("result video", AdPace::AfterResult);
        // The result is readable at 2 s, inside both quiet times, so its video has been decided on
        // by now.
        until(3);
        EXPECT_TRUE(up.empty());
        EXPECT_EQ(refused, (std::vector<std::string> { "result video" })) << "once readable, not later";
        // Asked for at 3 s and up on the next frame, long before the quiet start ends.
        present("watch video", AdPace::PlayerAsked);
        until(c.quietEnds - 1);
        EXPECT_EQ(up, (std::vector<std::string> { "watch video@3" }));
        // The held interstitial goes up when the quiet start ends.
        until(c.quietEnds + 1);
        EXPECT_EQ(up.size(), 2u);
        EXPECT_EQ(up.back(), "interstitial@" + std::to_string(c.quietEnds));
    }
}

TEST_F(AdPacingTest, OneFullScreenAdPerGapWhateverItsKindCountedFromTheLastOnesEnd)
{
    // Without the quiet start, only the 45 s gap is tested.
    make(true, [] {
        AdPacing p = pacing();
        p.firstRunQuietSeconds = 0;
        return p;
    }());
    // Goes up on the first frame, at 0.1, and ends at 5.1, so the next unasked ad may come at
    // 50.1.
    present("watch video", AdPace::PlayerAsked);
    until(1);
    // Closes itself at 5.1; after that the next ones wait 45 s.
    present("interstitial", AdPace::BetweenScreens);
    until(6);
    // The two unasked kinds differ here: the result video is turned down for good, while the
    // interstitial waits for the gap to end.
    present("result video", AdPace::AfterResult); // readable at 8: still in the gap
    until(50);
    EXPECT_EQ(up, (std::vector<std::string> { "watch video@0" }));
    EXPECT_EQ(refused, (std::vector<std::string> { "result video" }));
    until(52);
    EXPECT_EQ(up.back(), "interstitial@50");
    // The interstitial ran from 50.1 to 55.1, so the gap now lasts until 100.1. A video due at 58
    // is too early; one at exactly 100.1 is allowed.
    until(56);
    EXPECT_FALSE(stage->mayShowUnasked(clock.time() + 2)) << "a video asked for now would be too soon";
    EXPECT_TRUE(stage->mayShowUnasked(55.1 + 45));
}

TEST_F(AdPacingTest, InterstitialsWaitForABreakBetweenActivitiesAndResultVideosForTheResultToBeRead)
{
    // Only the 2 s of reading time are left in force.
    make(true, AdPacing { 0, 0, 0, 2 });
    bool inActivity = true;
    // The flag is captured by reference, so changing it later changes what the stage is told.
    stage->setActivityOnScreen([&inActivity] { return inActivity; });
    present("interstitial", AdPace::BetweenScreens);
    until(1);
    present("result video", AdPace::AfterResult);
    // Asked for at 1 s, so the result video is due at 3 s.
    until(2.9);
    EXPECT_TRUE(up.empty()) << "the result is being read";
    until(3.1);
    EXPECT_EQ(up, (std::vector<std::string> { "result video@3" })) << "over the activity's result";
    until(20);
    EXPECT_EQ(up.size(), 1u) << "the interstitial waits while the activity is on screen";
    // The interstitial asked for at the start was kept, not refused, and goes up on the next
    // frame.
    inActivity = false;
    until(20.2);
    EXPECT_EQ(up.back(), "interstitial@20");
}

TEST_F(AdPacingTest, AResultVideoCountsItsReadableTimeFromWhenTheResultIsDrawn)
{
    make(true, AdPacing { 0, 0, 0, 2 });
    bool coming = true; // a wheel still turning to its prize, its card not yet drawn
    stage->setResultComing([&coming] { return coming; });
    present("result video", AdPace::AfterResult);
    // Counted from the request the video would have been due at 2 s, so an empty stage at 4 s
    // shows that the count has not begun.
    until(4);
    EXPECT_TRUE(up.empty()) << "the result is not drawn yet";
    coming = false;
    until(5.9);
    EXPECT_TRUE(up.empty()) << "drawn at 4, readable until 6";
    until(6.2);
    EXPECT_EQ(up, (std::vector<std::string> { "result video@6" }));
}

TEST_F(AdPacingTest, NothingGoesUpOverASystemPromptNotEvenThePlayersOwnVideo)
{
    // With no pacing at all, the prompt is the only thing that can hold the video.
    make(true, AdPacing::none());
    bool prompt = true;
    stage->setHeldBy([&prompt] { return prompt; });
    present("watch video", AdPace::PlayerAsked);
    until(5);
    EXPECT_TRUE(up.empty());
    prompt = false;
    until(5.2);
    EXPECT_EQ(up, (std::vector<std::string> { "watch video@5" }));
}

// The state file outlasts the object, so a second one on the same file uses the 30 s start instead
// of 180 s.
TEST_F(AdPacingTest, TheDataFolderRemembersThatItsFirstRunIsOver)
{
    testing_support::TempDir dir;
    SimulatedAdSettings settings;
    settings.stateFile = dir.path() / "ads-first-run";
    settings.pacing = pacing();
    SimulatedAds first(clock, settings, 1);
    EXPECT_TRUE(first.firstRun());
    EXPECT_FALSE(first.stage().mayShowUnasked(179));
    // The first object still exists, so the run was recorded without waiting for its end.
    SimulatedAds second(clock, settings, 1);
    EXPECT_FALSE(second.firstRun());
    EXPECT_FALSE(second.stage().mayShowUnasked(29));
    // The limit itself counts as allowed: 29 is too early, 30 is not.
    EXPECT_TRUE(second.stage().mayShowUnasked(30));
    EXPECT_TRUE(SimulatedAds(clock, SimulatedAdSettings {}, 1).firstRun()) << "without a state file";
}

TEST_F(AdPacingTest, AClickOpensTheAdvertisersPageAndTheCloseButtonDoesNot)
{
    SimulatedAdSettings settings;
    settings.pacing = AdPacing::none();
    settings.loadDelaySeconds = 1;
    SimulatedAds ads(clock, settings, 1);
    std::vector<std::string> opened;
    ads.stage().setOpener([&opened](const std::string& address) { opened.push_back(address); });
    ads.adNetwork().initialize();
    auto ad = ads.adNetwork().createInterstitial("placement-id");
    int clicks = 0;
    // The ad shows itself as soon as it is loaded; the handlers are set before load is called.
    ad->handlers.loaded = [&] { ad->show(); };
    ad->handlers.clicked = [&] { ++clicks; };
    ad->registerWith("AdsManager");
    ad->load();
    // 12 frames make 1.2 s, just past the loading delay of 1 s.
    for (int i = 0; i < 12; ++i) {
        clock.advance(engine::Clock::toMicros(0.1));
        ads.pump();
    }
    const auto shown = ads.stage().current();
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->advertiser.name.empty());
    EXPECT_FALSE(shown->advertiser.callToAction.empty());
    // One click must both reach the ad's handler and open the address of the advertiser on screen.
    ads.stage().click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(opened, (std::vector<std::string> { shown->advertiser.address }));
    EXPECT_TRUE(opened[0].starts_with("https://"));
    // Another 6 s pass before the close button is tried.
    for (int i = 0; i < 60; ++i) {
        clock.advance(engine::Clock::toMicros(0.1));
        ads.pump();
    }
    EXPECT_TRUE(ads.stage().close());
    // Still the one page from the click: closing opened nothing.
    EXPECT_EQ(opened.size(), 1u);
}

} // namespace
} // namespace platform::ads
