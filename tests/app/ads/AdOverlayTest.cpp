// The ad as the player meets it, through the app's own wiring of the
// simulated SDKs: the card says only "Ad", the advertiser and its call to
// action (the SDK and placement go to the log), a tap on it opens the
// advertiser's page on the device, the back key goes to the ad and never to
// the screen behind it, and interstitials wait until no activity is on screen.

#include "app/ads/AdBreaks.h"
#include "app/ads/AdOverlay.h"
#include "app/ads/AdServices.h"
#include "app/config/AppConfig.h"
#include "app/core/GameManager.h"
#include "app/scene/BackKeyLeaves.h"

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Widgets.h"
#include "platform/ads/SimulatedAds.h"
#include "platform/device/FakeDevice.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Builds a small scene by hand: a home screen, one activity and one screen that the back key
// leaves, with the simulated ads and the overlay on top. Tests request an ad through
// interstitial(), move time on with runFor() and then read the stage, the device and the log.
class AdOverlayTest : public ::testing::Test {
protected:
    static constexpr double kFrame = 1.0 / 60.0;

    AdOverlayTest()
    {
        // A load takes one second and the ad five, so runFor(1.1) ends about 0.1 s into the ad and
        // a further runFor(5) ends just past its close time. The zeros below add no wait to that.
        config.adLoadDelaySeconds = 1;
        config.adSeconds = 5;
        config.adFirstRunQuietMinutes = 0;
        config.adStartQuietSeconds = 0;
        config.adMinSecondsBetween = 0;
        config.adResultReadableSeconds = 0;
        scene.provide<platform::Device>(&device);
        scene.provide<AppConfig>(&config);
        ads = provideSimulatedAds(scene, config, false, 1);

        home = &scene.createObject("HomeScreen");
        activity = &scene.createObject("SpinWheelScreen");
        activity->setActive(false);
        leftByBackKey = &scene.createObject("HistoryScreen");
        leftByBackKey->setActive(false);
        // Leaving hides the screen, so its activeSelf() tells a test whether the back key got
        // through to it.
        leftByBackKey->addComponent<BackKeyLeaves>().leave = [this] { leftByBackKey->setActive(false); };
        gm = &scene.createObject("GameManager").addComponent<GameManager>();
        gm->backBtn = { home, activity };
        // The same activity is in the back list and in the list that holds interstitials, so one
        // back press can both leave it and let a waiting ad through.
        keepInterstitialsForBreaks(scene, { activity });
        overlay = &buildAdOverlay(scene);
        scene.load();
    }

    void runFor(double seconds) { scene.runFor(seconds, kFrame); }
    void pressBack()
    {
        // Press and release each get a frame of their own, so the scene steps once with the key
        // down and once with it up.
        scene.input().keyEvent(engine::Key::Escape, true);
        scene.frame(kFrame);
        scene.input().keyEvent(engine::Key::Escape, false);
        scene.frame(kFrame);
    }
    // An interstitial of the ad network, shown as soon as it has loaded.
    void interstitial()
    {
        ads->adNetwork().initialize();
        network = ads->adNetwork().createInterstitial("Interstitial_Android");
        // The handlers are in place before load(), so a finished load finds the one that shows the
        // ad.
        network->handlers.loaded = [this] { network->show(); };
        network->handlers.clicked = [this] { ++clicks; };
        network->registerWith("AdsManager");
        network->load();
    }
    std::vector<std::string> textsOn(engine::GameObject& root)
    {
        // Walks depth first in child order, leaving out inactive branches and empty labels, so the
        // expected lists check order as well as wording.
        std::vector<std::string> texts;
        std::function<void(engine::GameObject&)> visit = [&](engine::GameObject& object) {
            if (!object.activeInHierarchy())
                return;
            if (auto* label = object.getComponent<engine::Label>(); label && !label->text.empty())
                texts.push_back(label->text);
            for (engine::GameObject* child : object.children())
                visit(*child);
        };
        visit(root);
        return texts;
    }
    bool adUp() { return ads->stage().current().has_value(); }

    // Members are destroyed in reverse order, so the scene goes before the device, the config and
    // the ads it was given pointers to.
    platform::FakeDevice device;
    AppConfig config;
    std::unique_ptr<platform::ads::SimulatedAds> ads;
    std::shared_ptr<platform::ads::InterstitialAd> network;
    int clicks = 0;
    engine::Scene scene;
    engine::GameObject* home = nullptr;
    engine::GameObject* activity = nullptr;
    engine::GameObject* leftByBackKey = nullptr;
    GameManager* gm = nullptr;
    AdOverlay* overlay = nullptr;
};

TEST_F(AdOverlayTest, TheCardShowsTheAdvertiserAndItsCallToActionAndTheLogTheSdksPlacement)
{
    interstitial();
    runFor(1.1);
    ASSERT_TRUE(adUp());
    // A copy, because it is compared again five seconds later.
    const auto shown = *ads->stage().current();
    const auto texts = textsOn(*scene.find("AdScreen"));
    EXPECT_EQ(texts, (std::vector<std::string> { "Ad", shown.advertiser.name, shown.advertiser.callToAction, "5" }))
        << "the countdown beside the card";
    EXPECT_FALSE(shown.advertiser.name.empty());
    EXPECT_EQ(scene.log().count("Ad on screen: Ad network \"Interstitial_Android\""), 1u);
    runFor(5);
    EXPECT_EQ(textsOn(*scene.find("AdScreen")),
        (std::vector<std::string> { "Ad", shown.advertiser.name, shown.advertiser.callToAction, "Close" }));
}

TEST_F(AdOverlayTest, ATapOnTheCardOpensTheAdvertisersPageAndTheCloseButtonOnlyCloses)
{
    interstitial();
    runFor(1.1);
    ASSERT_TRUE(adUp());
    const std::string address = ads->stage().current()->advertiser.address;
    overlay->Click();
    EXPECT_EQ(clicks, 1) << "the network hears of the click";
    EXPECT_EQ(device.opened, (std::vector<std::string> { address }));
    runFor(5);
    overlay->Close();
    runFor(0.1);
    EXPECT_FALSE(adUp());
    EXPECT_EQ(device.opened.size(), 1u);
}

TEST_F(AdOverlayTest, TheBackKeyGoesToTheAdNeverToTheScreenBehindIt)
{
    leftByBackKey->setActive(true);
    interstitial();
    runFor(1.1);
    ASSERT_TRUE(adUp());
    // Only about 0.1 s of the ad's five has passed, so the key must neither close it nor reach the
    // screen behind.
    pressBack();
    EXPECT_TRUE(adUp()) << "not closable yet";
    EXPECT_TRUE(leftByBackKey->activeSelf());
    runFor(5);
    // Held across the close: the screen behind still does not hear it.
    scene.input().keyEvent(engine::Key::Escape, true);
    // The ad closes early in this half second, and the remaining frames run with the key still
    // down and no ad up.
    runFor(0.5);
    EXPECT_FALSE(adUp()) << "closed by the back key";
    EXPECT_TRUE(leftByBackKey->activeSelf());
    scene.input().keyEvent(engine::Key::Escape, false);
    runFor(0.1);
    EXPECT_TRUE(leftByBackKey->activeSelf());

    // With no ad up the back key works as ever.
    pressBack();
    EXPECT_FALSE(leftByBackKey->activeSelf());
    // The count covers the whole test, so the two earlier presses, both taken by the ad, logged
    // nothing.
    EXPECT_EQ(scene.log().count("BackButtonPressed"), 1u);
}

TEST_F(AdOverlayTest, AnInterstitialWaitsWhileAnActivityIsOnScreenAndComesAtTheBreak)
{
    home->setActive(false);
    activity->setActive(true);
    interstitial();
    // Ten seconds is far beyond the one-second load, so show() has already been called and is
    // being held. Nothing calls it again after the back press.
    runFor(10);
    EXPECT_FALSE(adUp());
    pressBack(); // home
    EXPECT_FALSE(activity->activeSelf());
    runFor(0.1);
    EXPECT_TRUE(adUp());
}

} // namespace
