// The push set-up against the simulated push SDK: the calls in their order,
// the permission prompt (at once without a window, as a card in one), and a
// test notification reaching the opened-notification handler.

#include "app/ads/AdServices.h"
#include "app/ads/PushSetup.h"
#include "app/config/AppConfig.h"

#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Widgets.h"
#include "platform/ads/SimulatedAds.h"
#include "platform/push/PermissionCard.h"
#include "platform/push/SimulatedPush.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

// Runs the push set-up component in a small scene against a simulated push SDK that keeps a list
// of the calls it receives, so their order can be checked as well as their effect. Loading the
// scene starts the set-up, which ends by asking for permission. With a presenter, the prompt goes
// to it together with a handler, and calling that handler settles the permission; without one, the
// answer comes at once. Some tests leave the scene out and call the SDK directly, and one adds an
// ad stage that competes with the prompt for the screen.
struct PushScene {
    explicit PushScene(platform::SimulatedPush::Presenter presenter = {}, std::filesystem::path state = {})
        : push(std::move(presenter), std::move(state))
    {
        config.pushAppId = "zorvane-push-test";
        scene.provide<AppConfig>(&config);
        scene.provide<platform::PushService>(&push);
        scene.createObject("PushSetup").addComponent<PushSetup>();
    }
    // Members are destroyed in reverse order, so the scene goes first, while the config and push
    // service it holds pointers to still exist.
    AppConfig config;
    platform::SimulatedPush push;
    engine::Scene scene;
};

TEST(PushSetupTest, TheSetUpCallsRunInOrderAndTheHeadlessPromptSaysNotNowAtOnce)
{
    PushScene s;
    s.scene.load();
    EXPECT_EQ(s.push.calls(),
        (std::vector<std::string> {
            "beginInit zorvane-push-test",
            "setNotificationOpenedHandler",
            "setSettings auto_permission_prompt=false open_urls_in_app=false",
            "endInit",
            "setInFocusDisplay system_notification",
            "promptForPermission",
            "permission not now",
        }));
    EXPECT_TRUE(s.push.initialised());
    // The permission is optional, and an empty one does not equal false, so this also proves that
    // an answer was given.
    EXPECT_EQ(s.push.permission(), false);
    EXPECT_EQ(s.push.inFocusDisplay(), platform::InFocusDisplay::SystemNotification);

    // Once only: later frames call nothing more.
    s.scene.runFor(1);
    // The seven calls listed above; a second of further frames adds none.
    EXPECT_EQ(s.push.calls().size(), 7u);

    EXPECT_TRUE(s.push.deliverTestNotification({ "Coins waiting", "Spin today", "https://zorvane.test/spin" }));
    EXPECT_EQ(s.push.calls().back(), "delivered \"Coins waiting\"");
}

TEST(PushSetupTest, WithoutASetUpATestNotificationReachesNoHandler)
{
    platform::SimulatedPush push;
    // With no handler registered the delivery returns false, yet it is still recorded.
    EXPECT_FALSE(push.deliverTestNotification({ "Hello", "", "" }));
    push.setInFocusDisplay(platform::InFocusDisplay::SystemNotification);
    EXPECT_EQ(push.calls(), (std::vector<std::string> { "delivered \"Hello\" (no handler)",
                                "setInFocusDisplay system_notification (out of order)" }));
}

TEST(PushSetupTest, TheOpenedHandlerGetsTheNotification)
{
    platform::SimulatedPush push;
    std::vector<std::string> opened;
    push.beginInit("id");
    // Joining the URL and the action id into one string lets a single comparison prove that both
    // reached the handler.
    push.setNotificationOpenedHandler(
        [&](const platform::PushOpenedResult& result) { opened.push_back(result.notification.url + result.actionId); });
    push.endInit();
    EXPECT_TRUE(push.deliverTestNotification({ "t", "b", "https://a.test/" }, "#open"));
    EXPECT_EQ(opened, std::vector<std::string> { "https://a.test/#open" });
}

TEST(PushSetupTest, InAWindowThePromptIsACardAndItsButtonsGiveTheAnswer)
{
    for (bool allow : { true, false }) {
        SCOPED_TRACE(allow);
        // The presenter has to exist before the scene it draws in, so it captures this pointer by
        // reference. The pointer is filled in before load(), which is when the prompt is raised.
        engine::Scene* sceneOf = nullptr;
        PushScene s([&sceneOf](platform::PushService::PromptHandler answer) {
            platform::showPermissionCard(*sceneOf, std::move(answer));
        });
        sceneOf = &s.scene;
        s.scene.load();
        engine::GameObject* card = s.scene.find(platform::kPermissionCardName);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(s.push.calls().back(), "promptForPermission");
        // Empty, not false: the card is up and the question stays open until a button answers it.
        EXPECT_FALSE(s.push.permission().has_value());

        if (allow) {
            engine::GameObject* button = card->findChild("PushAllowButton");
            ASSERT_NE(button, nullptr);
            button->getComponent<engine::Button>()->click();
        } else {
            // As a script presses it.
            const auto* op = s.scene.commands().operation(platform::kPermissionCardName, "NotNow");
            ASSERT_NE(op, nullptr);
            (*op)(std::nullopt);
        }
        EXPECT_EQ(s.push.permission(), allow);
        EXPECT_EQ(s.push.calls().back(), allow ? "permission allowed" : "permission not now");
        // The card is looked for one frame after the answer, so it need not vanish within the
        // click itself.
        s.scene.frame(1.0 / 60);
        EXPECT_EQ(s.scene.find(platform::kPermissionCardName), nullptr);
    }
}

TEST(PushSetupTest, AnAnswerGivenInTheWindowIsRememberedForTheNextRun)
{
    // The process id keeps test runs in parallel from sharing a file, and the removal below clears
    // one left by an earlier process with the same id.
    const auto state = std::filesystem::temp_directory_path() / ("zorvane-push-" + std::to_string(::getpid()));
    std::filesystem::remove(state);
    {
        // Headless: nobody was asked, so nothing is kept.
        PushScene headless({}, state);
        headless.scene.load();
        EXPECT_FALSE(std::filesystem::exists(state));
    }
    {
        // Each run has its own block, so its push service is gone before the next one starts and
        // the answer can only travel through the state file.
        engine::Scene* sceneOf = nullptr;
        PushScene windowed(
            [&sceneOf](platform::PushService::PromptHandler answer) {
                platform::showPermissionCard(*sceneOf, std::move(answer));
            },
            state);
        sceneOf = &windowed.scene;
        windowed.scene.load();
        (*windowed.scene.commands().operation(platform::kPermissionCardName, "Allow"))(std::nullopt);
        EXPECT_EQ(windowed.push.permission(), true);
    }
    // The mask leaves the permission bits only; the file must be readable and writable by its
    // owner and closed to everyone else.
    EXPECT_EQ(std::filesystem::status(state).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // This presenter never answers, so the permission below can only come from the remembered one.
    int shown = 0;
    PushScene next([&shown](platform::PushService::PromptHandler) { ++shown; }, state);
    next.scene.load();
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(next.push.permission(), true);
    EXPECT_EQ(next.push.calls().back(), "permission allowed (remembered)");
    std::filesystem::remove(state);
}

TEST(PushSetupTest, ThePromptWaitsForTheAdOnScreenAndNoAdGoesUpOverIt)
{
    // Keeping the handlers instead of calling them holds the prompt open for as long as the test
    // needs.
    std::vector<platform::PushService::PromptHandler> prompts;
    PushScene s([&prompts](platform::PushService::PromptHandler answer) { prompts.push_back(std::move(answer)); });
    platform::ads::SimulatedAdSettings settings;
    // With pacing off, only the prompt can be what keeps an ad from going up later.
    settings.pacing = platform::ads::AdPacing::none();
    platform::ads::SimulatedAds ads(s.scene.clock(), settings, 1);
    ads.stage().setClosesItself(true);
    s.scene.addHandOver([&ads] { ads.pump(); });
    shareScreenWithPush(s.scene, ads, s.push);
    platform::ads::FullScreenAd ad;
    ad.pace = platform::ads::AdPace::PlayerAsked;
    ad.seconds = 5;
    ads.stage().present(ad);
    // Pumped by hand, since no frame has run yet and the ad must be up before the set-up asks for
    // permission.
    ads.stage().pump();
    ASSERT_TRUE(ads.stage().current());

    s.scene.load(); // the set-up asks for permission
    s.scene.runFor(4.9);
    EXPECT_TRUE(prompts.empty()) << "not over the ad";
    // The request is pending although the presenter has not been called.
    EXPECT_TRUE(s.push.prompting());
    // 4.9 + 0.2 = 5.1 s, just past the 5 s ad, which closes by itself and frees the screen.
    s.scene.runFor(0.2);
    ASSERT_EQ(prompts.size(), 1u) << "its turn came when the ad closed";

    ads.stage().present(ad);
    s.scene.runFor(3);
    EXPECT_FALSE(ads.stage().current()) << "no ad over the prompt, not even one the player asked for";
    // Any answer, even a refusal, gives the screen back. The ad presented during the prompt was
    // held, not dropped, so it goes up within the next frames.
    prompts[0](false);
    s.scene.runFor(0.1);
    EXPECT_TRUE(ads.stage().current());
    EXPECT_EQ(s.push.permission(), false);
}

TEST(PushSetupTest, WithoutAPushServiceTheSetUpIsSkipped)
{
    engine::Scene scene;
    AppConfig config;
    scene.provide<AppConfig>(&config);
    scene.createObject("PushSetup").addComponent<PushSetup>();
    scene.load();
    // Stops the test here if the log is empty, since back() on an empty container is undefined.
    ASSERT_FALSE(scene.log().entries().empty());
    EXPECT_EQ(scene.log().entries().back().text, "PushSetup: no push service in this run; notifications are not set up");
}

} // namespace
