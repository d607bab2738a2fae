// The ad network's banner reaches the screen once it has loaded, across the
// bottom of the app's home screen, and leaves the row of task, offer and
// privacy links above it uncovered.

#include "tests/app/backend/CoreFixture.h"

#include "app/ads/AdServices.h"
#include "app/ads/AdViewScene.h"
#include "app/scene/AppScene.h"

#include "engine/GameObject.h"
#include "engine/ui/Layout.h"
#include "platform/ads/SimulatedAds.h"

namespace core_test {
namespace {

class BannerLayoutTest : public app_test::SimulatedAdSdks, public CoreTest {
protected:
    // The app's scene with the simulated ads, a banner asked for, loading
    // for 1 s.
    void loadBannerOnHome()
    {
        config.adLoadDelaySeconds = 1;
        ads = provideSimulatedAds(scene, config, true, 1);
        buildAppScene(scene, config);
        load();
        ASSERT_NE(AdViewScene::a, nullptr);
        AdViewScene::a->LoadBanner();
    }
};

float canvasBottom(const engine::GameObject& object)
{
    const auto rect = engine::ui::localRect(object);
    return engine::ui::objectToCanvas(object).apply({ rect.left, rect.bottom }).y;
}
float canvasTop(const engine::GameObject& object)
{
    const auto rect = engine::ui::localRect(object);
    return engine::ui::objectToCanvas(object).apply({ rect.left, rect.top() }).y;
}

TEST_F(BannerLayoutTest, TheBannerNeverCoversTheTaskOfferAndPrivacyRow)
{
    ASSERT_NO_FATAL_FAILURE(loadBannerOnHome());
    scene.runFor(1.5, 1.0 / 60.0);
    engine::GameObject* banner = scene.find("AdBanner");
    ASSERT_NE(banner, nullptr);
    ASSERT_TRUE(banner->activeInHierarchy());
    EXPECT_FLOAT_EQ(canvasBottom(*banner), -960) << "across the bottom of the canvas";
    for (const char* name :
        { "DailyTask1Button", "DailyTask2Button", "HomeLink1Button", "HomeLink2Button", "PrivacyPolicyButton" }) {
        SCOPED_TRACE(name);
        engine::GameObject* link = scene.find(name);
        ASSERT_NE(link, nullptr);
        EXPECT_TRUE(link->activeInHierarchy());
        EXPECT_GE(canvasBottom(*link), canvasTop(*banner));
    }
    // Nor does the row run into the entries above it.
    engine::GameObject* lowest = scene.find("ShareButton");
    ASSERT_NE(lowest, nullptr);
    EXPECT_GE(canvasBottom(*lowest), canvasTop(*scene.find("PrivacyPolicyButton")));
}

TEST_F(BannerLayoutTest, ALoadedBannerGoesOnScreenAcrossTheBottomOnce)
{
    ASSERT_NO_FATAL_FAILURE(loadBannerOnHome());
    scene.runFor(0.9, 1.0 / 60.0);
    EXPECT_TRUE(ads->stage().banners().empty()) << "nothing to show before it has loaded";
    scene.runFor(0.2, 1.0 / 60.0);
    auto onScreen = ads->stage().banners();
    ASSERT_EQ(onScreen.size(), 1u);
    EXPECT_EQ(onScreen[0].placement, config.adBannerPlacementId);
    EXPECT_FALSE(onScreen[0].at) << "across the bottom";

    // A new banner takes the old one's place.
    AdViewScene::a->LoadBanner();
    scene.runFor(1.1, 1.0 / 60.0);
    onScreen = ads->stage().banners();
    ASSERT_EQ(onScreen.size(), 1u);
    EXPECT_FALSE(onScreen[0].at);
}

} // namespace
} // namespace core_test
