// The home screen's balance and share flow, the notices and the visibility
// switch, on the fake HTTP client and the virtual clock.

#include "tests/app/ads/RewardFixture.h"

#include "app/home/Home.h"
#include "app/home/Notification.h"
#include "app/home/ShareBtn.h"
#include "app/home/loadRawImage.h"
#include "platform/share/FakeShare.h"
#include "protocol/ReferralCode.h"

namespace reward_test {
namespace {

// Runs the home screen's balance, share flow, notices and visibility switch against answers given
// by the test. HomeScene::buildHome() creates and wires the objects, load() starts them, and the
// test then answers the requests by file name, with frame() and runFor() moving the clock.
// buildHome() has to come before load(), and the tests that try several start-up answers make a
// new HomeScene for each. RecordingBanner runs the base hook first and sets its own handler last,
// so that the banner addresses it receives can be compared.
struct RecordingBanner : loadRawImage {
    std::vector<std::string> urls;

protected:
    void awake() override
    {
        loadRawImage::awake();
        Web::screens.topBannerImage.set(this, [this](const std::string& url) { urls.push_back(url); });
    }
};

// Kept apart from ::testing::Test so that a test can create further scenes as plain local objects.
class HomeScene : public RewardScene {
public:
    // The home screen with its balance labels, share button and note, six
    // notice slots (slot 5 shown by the scene, the others hidden), the
    // switch's objects and the top banner.
    void buildHome()
    {
        scene.provide<platform::Share>(&share);
        build();
        homeObject = &scene.createObject("Home");
        home = &homeObject->addComponent<Home>();
        home->myTotalCoin = &homeObject->createChild("Coins").addComponent<engine::Label>();
        home->myTotalRupees = &homeObject->createChild("Rupees").addComponent<engine::Label>();
        home->shareNote = &homeObject->createChild("Note").addComponent<engine::Label>();
        home->shareNote->gameObject().setActive(false);
        shareButton = &homeObject->createChild("ShareButton").addComponent<engine::Button>();
        home->shareButton = shareButton;
        // On an object outside Home, so this button stays active when a test hides the home
        // screen.
        otherShare = &scene.createObject("OtherScreen").addComponent<ShareBtn>();

        notices = &homeObject->createChild("Notices").addComponent<Notification>();
        // Panel and text are added in the same pass because slot k is found by the same index in
        // both lists.
        for (std::size_t k = 0; k < Notification::kSlots; ++k) {
            engine::GameObject& slot = notices->gameObject().createChild("Slot" + std::to_string(k));
            notices->NotificationPanel.push_back(&slot);
            auto& text = slot.createChild("Text").addComponent<engine::Label>();
            // A marker: a slot that still reads "scene" has not been written by an answer.
            text.text = "scene";
            notices->NotificationMsg.push_back(&text);
            slot.setActive(k == 5);
        }

        // The entries start as they are with reward mode off, this one hidden and the snake one
        // shown, so switching it on has to flip both.
        earning = &scene.createObject("EarnCoinsEntry");
        earning->setActive(false);
        snake = &scene.createObject("SnakeEntry");
        visibility->objLists = { earning };
        visibility->Snake = snake;
        visibility->rupee = &scene.createObject("Caption").addComponent<engine::Label>();
        visibility->rupee->text = "Rupees";
        banner = &scene.createObject("TopBanner").addComponent<RecordingBanner>();
    }

    // Gives one string per slot, "+" for shown or "-" for hidden followed by its text, so a hidden
    // slot that was never written reads "-scene".
    std::vector<std::string> slotTexts()
    {
        std::vector<std::string> texts;
        for (std::size_t k = 0; k < Notification::kSlots; ++k)
            texts.push_back((notices->NotificationPanel[k]->activeSelf() ? "+" : "-") + notices->NotificationMsg[k]->text);
        return texts;
    }

    platform::FakeShare share;
    engine::GameObject* homeObject = nullptr;
    Home* home = nullptr;
    engine::Button* shareButton = nullptr;
    ShareBtn* otherShare = nullptr;
    Notification* notices = nullptr;
    engine::GameObject* earning = nullptr;
    engine::GameObject* snake = nullptr;
    RecordingBanner* banner = nullptr;
};

class HomeTest : public ::testing::Test, public HomeScene { };

TEST_F(HomeTest, TheBalanceShowsInCoinsAndRupeesInTheFloatsPlainForm)
{
    buildHome();
    load();
    // A hundred coins make one rupee, written without padding zeros: 1250 gives 12.5 and 20000
    // gives 200. The last row needs seven significant digits; a stream's default of six would
    // print 12345.7.
    struct Case {
        const char* answer;
        const char* coins;
        const char* rupees;
    } cases[] = {
        { "1250", "1250", "12.5" },
        { "20000", "20000", "200" },
        { "1", "1", "0.01" },
        { "0", "0", "0" },
        { "1234567", "1234567", "12345.67" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Adds nothing, but sends a sync whose answer carries the next balance.
        web->StoreCoin(0);
        answerAll("SyncCoin.php", c.answer);
        frame();
        EXPECT_EQ(home->myTotalCoin->text, c.coins);
        EXPECT_EQ(home->myTotalRupees->text, c.rupees);
    }
}

TEST_F(HomeTest, ASharePressWhileSharingDoesNothingAndTheFlowEndsWhenTheFocusIsBack)
{
    buildHome();
    load();
    answerAll("ShareLink.php", "Join me! Code inside.");
    scene.setFocus(false); // as a phone's share sheet takes it
    shareButton->click();
    ASSERT_EQ(share.shared.size(), 1u);
    EXPECT_EQ(share.shared[0].subject, "Zorvane");
    // The backend's text, then the player's own code for a friend to enter.
    const std::string code = protocol::referralCodeFor(device.identifier);
    EXPECT_EQ(share.shared[0].text, "Join me! Code inside.\nMy code: " + code + " (enter it on the Share & Win screen)");
    EXPECT_EQ(share.shared[0].text.find(device.identifier), std::string::npos) << "the code, never the identifier";
    EXPECT_EQ(share.shared[0].chooserTitle, "Share your high score");
    EXPECT_TRUE(home->shareNote->gameObject().activeSelf());
    EXPECT_EQ(home->shareNote->text, "Share text copied: paste it to a friend");
    EXPECT_TRUE(home->sharing());

    // Both presses come while the focus is still away, one on the home button and one through the
    // other screen's. The second that follows shows that time alone does not end the flow: only
    // the focus coming back does.
    shareButton->click();
    otherShare->Share();
    runFor(1);
    EXPECT_EQ(share.shared.size(), 1u) << "one flow at a time";
    scene.setFocus(true);
    frame();
    EXPECT_FALSE(home->sharing());
    otherShare->Share();
    EXPECT_EQ(share.shared.size(), 2u) << "any share button starts the same flow";
    // Counted from the second share, the latest to show the note; the extra 0.1 keeps the check
    // off the exact moment it goes.
    runFor(Home::kNoteSeconds + 0.1);
    EXPECT_FALSE(home->shareNote->gameObject().activeSelf());
}

TEST_F(HomeTest, WithTheFocusKeptTheFlowEndsAtItsFirstTestAndAnEmptyTextIsStillShared)
{
    buildHome();
    load();
    shareButton->click();
    // The press itself does not test the focus, so the flow is still running here. The first test
    // comes with the next frame, finds the focus never left, and ends it.
    EXPECT_TRUE(home->sharing());
    frame();
    EXPECT_FALSE(home->sharing());
    ASSERT_EQ(share.shared.size(), 1u);
    EXPECT_EQ(share.shared[0].text,
        "My code: " + protocol::referralCodeFor(device.identifier) + " (enter it on the Share & Win screen)")
        << "the share text has not arrived: the code alone";
}

// The share screen's "Invite Friends": the home screen is hidden, so its
// note would go unseen; the word comes on the screen the player is on.
TEST_F(HomeTest, AnInviteFromAnotherScreenSaysOnThatScreenThatItWasCopied)
{
    buildHome();
    engine::GameObject& notePanel = otherShare->gameObject().createChild("NotePanel");
    otherShare->notePanel = &notePanel;
    otherShare->note = &notePanel.createChild("Note").addComponent<engine::Label>();
    notePanel.setActive(false);
    load();
    // Hidden only after load(), so Home has started. The other button must still be able to share
    // through it while its object is inactive.
    homeObject->setActive(false);

    otherShare->Share();
    ASSERT_EQ(share.shared.size(), 1u);
    EXPECT_NE(share.shared[0].text.find(protocol::referralCodeFor(device.identifier)), std::string::npos);
    EXPECT_TRUE(notePanel.activeSelf());
    EXPECT_EQ(otherShare->note->text, "Share text copied: paste it to a friend");
    EXPECT_FALSE(home->shareNote->gameObject().activeSelf());
    runFor(ShareBtn::kNoteSeconds + 0.1);
    EXPECT_FALSE(notePanel.activeSelf());

    // Leaving the screen takes the note with it.
    otherShare->Share();
    ASSERT_TRUE(notePanel.activeSelf());
    // No time passes between hiding and showing, so the note can only be gone because the screen
    // was left, not because its seconds ran out.
    otherShare->gameObject().setActive(false);
    otherShare->gameObject().setActive(true);
    EXPECT_FALSE(notePanel.activeSelf());
}

TEST_F(HomeTest, HidingTheHomeScreenWhileItWaitsForTheFocusEndsTheFlow)
{
    buildHome();
    load();
    scene.setFocus(false);
    shareButton->click();
    // The focus is still away, so hiding is what ends the flow. If it did not, sharing() would
    // stay true and the next press would be dropped.
    homeObject->setActive(false);
    homeObject->setActive(true);
    EXPECT_FALSE(home->sharing());
    shareButton->click();
    EXPECT_EQ(share.shared.size(), 2u);
}

TEST_F(HomeTest, NoticesFillTheirSlotsAlsoWhenTheAnswerComesAfterTheStartHook)
{
    // Notices fill the slots from the front, and a slot beyond the last notice keeps its state and
    // text, which is why slot 5 stays "+scene" after "A,B,C". A seventh notice has no slot and is
    // dropped. An empty answer counts as one empty notice, and so does the gap in "x,,y": each
    // shows a slot with no text.
    struct Case {
        const char* answer;
        std::vector<std::string> slots;
    } cases[] = {
        { "A,B,C", { "+A", "+B", "+C", "-scene", "-scene", "+scene" } },
        { "1,2,3,4,5,6,7", { "+1", "+2", "+3", "+4", "+5", "+6" } },
        { "", { "+", "-scene", "-scene", "-scene", "-scene", "+scene" } },
        { "x,,y", { "+x", "+", "+y", "-scene", "-scene", "+scene" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        HomeScene run;
        run.buildHome();
        run.load();
        // The start hook found nothing to show.
        EXPECT_EQ(run.slotTexts(), (std::vector<std::string> { "-scene", "-scene", "-scene", "-scene", "-scene", "+scene" }));
        run.answerAll("Notification.php", c.answer);
        EXPECT_EQ(run.slotTexts(), c.slots);
    }
}

TEST_F(HomeTest, OnlyAVisibilityAnswerOfExactlyOneSwitchesRewardModeOnAndEveryAnswerLoadsTheBanner)
{
    // The answer is compared as it stands: "1 " with its trailing space is not trimmed into a
    // match.
    struct Case {
        const char* answer;
        bool rewardMode;
    } cases[] = { { "1", true }, { "0", false }, { "", false }, { "1 ", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.answer + "\"");
        HomeScene run;
        run.buildHome();
        run.load();
        ASSERT_EQ(run.sentCount("hidez.php"), 1u);
        EXPECT_EQ(run.http.request(run.sent("hidez.php").front()).method, "POST");
        run.answerAll("hidez.php", c.answer);
        EXPECT_EQ(run.visibility->isshow, c.rewardMode);
        // The two entries always end up opposite to each other. For an answer that leaves the mode
        // off, the expected values are those buildHome() set, caption included.
        EXPECT_EQ(run.earning->activeSelf(), c.rewardMode);
        EXPECT_EQ(run.snake->activeSelf(), !c.rewardMode);
        EXPECT_EQ(run.visibility->rupee->text, c.rewardMode ? "Total Rupees" : "Rupees");
        // Expected in the off cases too: the banner does not depend on the mode.
        ASSERT_EQ(run.sentCount("TopBannerImage.php"), 1u);
        run.answerAll("TopBannerImage.php", "https://backend.test/static/top.png");
        EXPECT_EQ(run.banner->urls, (std::vector<std::string> { "https://backend.test/static/top.png" }));
    }
}

} // namespace
} // namespace reward_test
