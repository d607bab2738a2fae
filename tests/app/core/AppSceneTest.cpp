// The app's scene as the program builds it: every singleton the answers go
// through is set at load, the wiring the backend client relies on is there,
// and the login panel is gone before the first frame is drawn.

#include "tests/app/backend/CoreFixture.h"

#include "app/core/Login.h"
#include "app/scene/AppScene.h"

#include "engine/Sounds.h"

#include <algorithm>
#include <optional>
#include <set>

namespace core_test {
namespace {

class AppSceneTest : public CoreTest { };

// A clip with no sound would play silence, and only in a window.
TEST_F(AppSceneTest, EveryClipTheScreensNameHasAShortAudibleSound)
{
    buildAppScene(scene, config);
    load();
    std::set<std::string> clips;
    scene.visit([&](engine::GameObject& object) {
        for (auto& component : object.components())
            if (auto* source = dynamic_cast<engine::AudioSource*>(component.get()))
                clips.insert(source->clip);
        return true;
    });
    for (const char* clip : { "snake/apple", "snake/bonus", "snake/gameover", "coin" })
        EXPECT_TRUE(clips.count(clip)) << clip;
    for (const std::string& clip : clips) {
        SCOPED_TRACE(clip);
        const engine::SoundRegistry::Samples* samples = scene.sounds().find(clip);
        ASSERT_NE(samples, nullptr);
        EXPECT_GT(samples->size(), 1000u);
        EXPECT_LT(samples->size(), static_cast<std::size_t>(engine::SoundRegistry::kRate));
        EXPECT_GT(*std::max_element(samples->begin(), samples->end()), 5000);
    }
}

TEST_F(AppSceneTest, SingletonsAndWiringAreInPlaceAtLoad)
{
    buildAppScene(scene, config);
    load();
    ASSERT_NE(Web::w, nullptr);
    ASSERT_NE(GameManager::GM, nullptr);
    ASSERT_NE(Login::l, nullptr);
    EXPECT_NE(Home::h, nullptr);
    EXPECT_NE(objHideManager::o, nullptr);
    EXPECT_NE(loadRawImage::l, nullptr);
    EXPECT_NE(EarnMorePanel::e, nullptr);
    EXPECT_NE(Transaction::T, nullptr);
    EXPECT_NE(ShareWin::s, nullptr);
    EXPECT_NE(AlternatingVideoAds::u, nullptr);
    EXPECT_NE(Withdraw::w, nullptr);

    ASSERT_NE(Web::w->AdsManager, nullptr);
    EXPECT_NE(Web::w->AdsManager->getComponent<RewardedVideoAdScene>(), nullptr);
    EXPECT_FALSE(Web::w->AdsManager->activeSelf()) << "shown by the ad-unit answer";
    EXPECT_NE(Web::w->watchwinLoading, nullptr);
    EXPECT_NE(Web::w->WatchwinPanel, nullptr);
    EXPECT_NE(Web::w->QurekaBanner, nullptr);
    EXPECT_NE(Home::h->TopTextLabel, nullptr);
    ASSERT_NE(ShareWin::s->enteredCode, nullptr);
    EXPECT_NE(ShareWin::s->WinBanner, nullptr);
    EXPECT_NE(ShareWin::s->WrongInfoBanner, nullptr);

    ASSERT_GE(GameManager::GM->backBtn.size(), 7u);
    EXPECT_TRUE(GameManager::GM->backBtn[0]->activeSelf()) << "the home screen";
    for (std::size_t i = 1; i < GameManager::GM->backBtn.size(); ++i)
        EXPECT_FALSE(GameManager::GM->backBtn[i]->activeSelf()) << GameManager::GM->backBtn[i]->name();

    EXPECT_FALSE(Login::l->gameObject().activeSelf()) << "hidden before the first frame";
    EXPECT_EQ(requestsTo("FetchProfile.php"), 1u) << "a first run";
    frame();
}

} // namespace
} // namespace core_test

namespace {

// The first spin segment of a fresh start, drawn from the scene's random
// numbers as the spin wheel draws it.
int firstDrawOfAStart(std::optional<std::uint64_t> seed)
{
    AppConfig config;
    config.headless = true;
    config.seed = seed;
    engine::Scene scene;
    scene.log().toStandardError(false);
    buildAppScene(scene, config);
    return scene.random().intRange(0, 10);
}

TEST(AppSceneSeed, StartsWithoutASeedDrawDifferentlyAndASeedRepeats)
{
    std::set<int> unseeded;
    std::set<int> seeded;
    for (int start = 0; start < 20; ++start) {
        unseeded.insert(firstDrawOfAStart(std::nullopt));
        seeded.insert(firstDrawOfAStart(7));
    }
    EXPECT_GT(unseeded.size(), 1u) << "20 fresh installs all drew the same first prize";
    EXPECT_EQ(seeded.size(), 1u) << "--seed 7 must draw the same first prize every time";
}

} // namespace
