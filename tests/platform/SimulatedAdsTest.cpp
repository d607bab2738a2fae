// This desktop's simulated ad SDKs on the virtual clock: ads load after their
// delay as the rates say, one full-screen ad is up at a time, it can be closed
// only once its countdown has run out, and a network ad calls back only while
// registered and not disposed.

#include "platform/ads/SimulatedAds.h"

#include "engine/Clock.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::ads {
namespace {

class SimulatedAdsTest : public ::testing::Test {
protected:
    SimulatedAdsTest()
    {
        settings.loadDelaySeconds = 2;
        settings.adSeconds = 5;
        settings.videoPlacements = { "rewardedVideo", "video" };
        // Without pacing no test has to wait between ads; the mediation test sets its own gap.
        settings.pacing = AdPacing::none();
    }
    // Builds the service from the settings as they stand, so a test changes them before this call.
    // The pointer is null until then, so advance() must come later too.
    void make() { ads = std::make_unique<SimulatedAds>(clock, settings, 3); }
    // The added half rounds to the nearest tenth: 1.9 gives 19.5, cut to 19 frames. Without it a
    // product that lands just under a whole number would lose a frame.
    void advance(double seconds)
    {
        // Frames of 0.1 s, each followed by a pump, as the app's loop does.
        for (int i = 0; i < static_cast<int>(seconds * 10 + 0.5); ++i) {
            clock.advance(engine::Clock::toMicros(0.1));
            ads->pump();
        }
    }

    // Keeps the calls as text in the order they came, so one comparison checks content, order and
    // the absence of extra calls.
    struct Listener final : VideoAdListener {
        std::vector<std::string> heard;
        void OnVideoAdsReady(const std::string& p) override { heard.push_back("ready " + p); }
        void OnVideoAdsDidStart(const std::string& p) override { heard.push_back("start " + p); }
        void OnVideoAdsDidError(const std::string&) override { heard.push_back("error"); }
        void OnVideoAdsDidFinish(const std::string& p, ShowResult r) override
        {
            heard.push_back("finish " + p + (r == ShowResult::Finished ? " finished" : r == ShowResult::Skipped ? " skipped" : " failed"));
        }
    };

    engine::Clock clock;
    SimulatedAdSettings settings;
    std::unique_ptr<SimulatedAds> ads;
};

TEST_F(SimulatedAdsTest, VideoPlacementsLoadAfterTheDelayAndFinishOnlyAfterTheCountdown)
{
    make();
    Listener listener;
    VideoAdService& video = ads->videoAds();
    video.addListener(&listener);
    video.initialize("game", false);
    // Stops at 1.9 s, short of the 2 s load delay; the next 0.2 s takes the clock to 2.1 s, just
    // past it.
    advance(1.9);
    EXPECT_FALSE(video.isReady("rewardedVideo"));
    advance(0.2);
    EXPECT_TRUE(video.isReady("rewardedVideo"));
    EXPECT_FALSE(video.isReady("unknown"));

    video.show("rewardedVideo");
    // Asked for while the first video has the stage, so it waits in the queue and is not refused.
    video.show("video");
    advance(0.1);
    ASSERT_TRUE(ads->stage().current());
    EXPECT_EQ(ads->stage().current()->placement, "rewardedVideo");
    EXPECT_EQ(ads->stage().waiting(), 1u) << "one full-screen ad at a time";
    EXPECT_FALSE(ads->stage().close()) << "not before the countdown";
    // The countdown is the 5 s of adSeconds. It started with the ad, so a further 5 s is enough
    // for it to run out.
    advance(5);
    EXPECT_TRUE(ads->stage().current()->closable);
    EXPECT_TRUE(ads->stage().close());
    // Closing frees the stage, and one more frame is enough for the waiting video to take it.
    advance(0.1);
    EXPECT_EQ(ads->stage().current()->placement, "video");
    EXPECT_EQ(listener.heard, (std::vector<std::string> { "ready rewardedVideo", "ready video", "start rewardedVideo",
                                  "finish rewardedVideo finished", "start video" }));
    // The listener is a local while the service lives on in the fixture, so it is taken off before
    // it goes out of scope.
    video.removeListener(&listener);
}

TEST_F(SimulatedAdsTest, ANotReadyShowFailsAndRatesOfZeroFillNothing)
{
    // Has to be set before make(), which hands the settings to the service.
    settings.fillRate = 0;
    make();
    Listener listener;
    ads->videoAds().addListener(&listener);
    ads->videoAds().initialize("game", false);
    advance(3);
    ads->videoAds().show("video");
    advance(0.1);
    // There is no ready or start entry: showing a placement that never filled gives just a finish
    // with the failed result.
    EXPECT_EQ(listener.heard, (std::vector<std::string> { "finish video failed" }));
    EXPECT_FALSE(ads->stage().current());

    std::vector<std::string> errors;
    ads->adNetwork().initialize();
    auto ad = ads->adNetwork().createRewardedVideo("placement");
    ad->handlers.failedToLoad = [&](const std::string& error) { errors.push_back(error); };
    ad->registerWith("AdsManager");
    ad->load();
    // The network ad has its own 2 s delay, counted from load(), and reports the missing fill when
    // that is over.
    advance(2.1);
    EXPECT_EQ(errors, (std::vector<std::string> { "No fill" }));
    EXPECT_FALSE(ad->isValid());
    ads->videoAds().removeListener(&listener);
}

TEST_F(SimulatedAdsTest, ANetworkAdCallsBackOnlyWhileRegisteredAndUntilDisposed)
{
    settings.failureRate = 0;
    make();
    ads->adNetwork().initialize();
    std::vector<std::string> calls;
    // Has a handler and loads like the other ad but never calls registerWith(), so its text must
    // be missing from the calls at the end.
    auto unregistered = ads->adNetwork().createInterstitial("i");
    unregistered->handlers.loaded = [&] { calls.push_back("unregistered loaded"); };
    unregistered->load();

    auto ad = ads->adNetwork().createRewardedVideo("r");
    ad->handlers.loaded = [&] { calls.push_back("loaded"); };
    ad->handlers.impression = [&] { calls.push_back("impression"); };
    ad->handlers.closed = [&] { calls.push_back("closed"); };
    ad->registerWith("AdsManager");
    ad->load();
    advance(2.1);
    ASSERT_TRUE(ad->isValid());
    ASSERT_TRUE(ad->show());
    EXPECT_FALSE(ad->isValid()) << "shown once";
    // One frame lets the impression be reported. The ad is then disposed of long before its 5 s
    // countdown is over.
    advance(0.1);
    ad->dispose();
    EXPECT_FALSE(ads->stage().current()) << "taken off the screen";
    // Longer than the whole countdown, so a closed call from the disposed ad would have shown up
    // by now.
    advance(6);
    EXPECT_EQ(calls, (std::vector<std::string> { "loaded", "impression" }));
}

// A banner asked to show while it loads goes on screen with its fill, where it
// was asked to go, and leaves it when disposed of.
TEST_F(SimulatedAdsTest, ABannerShownBeforeItLoadsGoesOnScreenWithItsFill)
{
    settings.failureRate = 0;
    make();
    ads->adNetwork().initialize();
    auto view = ads->adNetwork().createAdView("banner", 60);
    int loaded = 0;
    view->handlers.loaded = [&] { ++loaded; };
    view->registerWith("AdsManager");
    view->load();
    // Accepted while the banner is still loading; the position is remembered until the fill
    // arrives at 2 s.
    ASSERT_TRUE(view->show(AdPosition::custom(0, 100)));
    advance(1.9);
    EXPECT_TRUE(ads->stage().banners().empty());
    advance(0.2);
    EXPECT_EQ(loaded, 1);
    auto onScreen = ads->stage().banners();
    ASSERT_EQ(onScreen.size(), 1u);
    EXPECT_EQ(onScreen[0].placement, "banner");
    EXPECT_FLOAT_EQ(onScreen[0].height, 60);
    EXPECT_EQ(onScreen[0].at, std::make_optional(std::make_pair(0.0f, 100.0f)));

    // A second show of a loaded banner moves it at once, without a frame in between. The preset
    // bottom position leaves the custom point empty.
    view->show(AdPosition::bottom());
    onScreen = ads->stage().banners();
    ASSERT_EQ(onScreen.size(), 1u) << "moved, not shown twice";
    EXPECT_FALSE(onScreen[0].at);
    view->dispose();
    EXPECT_TRUE(ads->stage().banners().empty());
}

TEST_F(SimulatedAdsTest, MediationSpacesInterstitialsButNotTheRewardedVideosAskedFor)
{
    settings.pacing.minSecondsBetweenAds = 90;
    make();
    MediationSdk& mediation = ads->mediation();
    std::vector<std::string> available;
    mediation.onConfigurationLoaded([&] { available.push_back("configured"); });
    mediation.onAdAvailable([&](const MediationAdEvent& e) { available.push_back(e.tag); });
    // Nobody calls close() in this test, so the stage has to end each ad by itself.
    ads->stage().setClosesItself(true);
    mediation.initialize();
    advance(2.1);
    mediation.loadInterstitial("i");
    mediation.loadRewardedVideo("r");
    advance(2.1);
    ASSERT_TRUE(mediation.isInterstitialReady("i"));
    mediation.showInterstitial("i");
    // The ad is up for about 5 s, so about 1 s of these 6 already counts towards the 90 s gap.
    advance(6);
    mediation.loadInterstitial("i");
    advance(2.1);
    EXPECT_FALSE(mediation.isInterstitialReady("i")) << "capped";
    // This show comes inside the gap and must not use up the loaded ad: the same ad is ready later
    // without another load.
    mediation.showInterstitial("i");
    EXPECT_TRUE(mediation.isRewardedVideoReady("r"));
    // About 1 s after the ad closed, 2.1 s of loading and these 88 s make roughly 91 s, just over
    // the gap of 90.
    advance(88);
    EXPECT_TRUE(mediation.isInterstitialReady("i")) << "90 s after the first one closed";
    EXPECT_EQ(available, (std::vector<std::string> { "configured", "i", "r", "i" }));
}

} // namespace
} // namespace platform::ads
