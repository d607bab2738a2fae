// The promotion screens inside the app's own scene, on the fake HTTP client:
// reached from the home screen and from scripts, the copies of the card and
// row templates wired to their own parts, and the content links' buttons.

#include "tests/app/home/PromotionFixture.h"

#include "app/home/EarnMorePanel.h"
#include "app/home/TaskCard.h"
#include "app/scene/AppScene.h"
#include "app/wallet/Transaction.h"
#include "app/wallet/WinnerRow.h"

#include "engine/Commands.h"

namespace promotion_test {
namespace {

// The base is built without its own client because buildAppScene makes the whole app, so web and
// gm stay null here. Tests reach objects through scene.find and the classes' static pointers
// instead.
class PromotionScreensTest : public ::testing::Test, public PromotionScene {
protected:
    PromotionScreensTest() : PromotionScene(false) { }

    void SetUp() override
    {
        // The seed has to be in the config before buildAppScene receives it. Load and one frame
        // then send the start-up requests; tests answer some of these at once, and answer() throws
        // when the file was not yet requested.
        config.seed = 7;
        buildAppScene(scene, config);
        scene.load();
        frame();
        home = scene.find("HomeScreen");
        ASSERT_NE(home, nullptr);
    }

    // Calls click() directly instead of sending a pointer event, so the active check stands in for
    // the player being able to reach the button. A failed ASSERT leaves only this helper, and the
    // test itself goes on.
    void press(const std::string& buttonName)
    {
        engine::GameObject* object = scene.find(buttonName);
        ASSERT_NE(object, nullptr) << buttonName;
        ASSERT_TRUE(object->activeInHierarchy()) << buttonName;
        object->getComponent<engine::Button>()->click();
        frame();
    }
    void escape()
    {
        scene.input().keyEvent(engine::Key::Escape, true);
        scene.input().keyEvent(engine::Key::Escape, false);
        frame();
    }

    engine::GameObject* home = nullptr;
};

TEST_F(PromotionScreensTest, TheEarnMorePanelOpensFromHomeAndItsCardsAreCopiesWithTheirOwnParts)
{
    // The fields are picture and link in turn. The fifth is a picture with no link after it, so
    // five fields make two cards and two downloads.
    answer("bannersRefer.php", "https://img.test/a.png|https://site.test/a|https://img.test/b.png|https://site.test/b|"
                               "https://img.test/c.png");
    press("OpenEarnMorePanelButton");
    EXPECT_FALSE(home->activeSelf());
    EarnMorePanel& panel = *EarnMorePanel::e;
    ASSERT_TRUE(panel.gameObject().activeInHierarchy());
    ASSERT_EQ(panel.cards().size(), 2u);

    auto downloads = this->downloads();
    ASSERT_EQ(downloads.size(), 2u);
    // The widths differ so that each picture can be traced to its card: 30 for card 0, 30 + 10 * 1
    // = 40 for card 1. Two cards wired to one image, or swapped, would fail.
    http.answer(downloads[0], pngBytes(30, 10));
    http.answer(downloads[1], pngBytes(40, 10));
    frame();
    for (std::size_t i = 0; i < 2; ++i) {
        TaskCard* card = panel.cards()[i];
        // A copy must point at its own child. A pointer still aimed at the template's picture
        // would show nothing on the card.
        ASSERT_EQ(&card->myImage->gameObject(), card->gameObject().findChild("TaskCardPicture"));
        ASSERT_NE(card->myImage->texture, nullptr);
        EXPECT_EQ(card->myImage->texture->width, 30 + 10 * static_cast<int>(i));
    }
    // The template stays blank, which shows that no download landed on it through a shared
    // pointer.
    EXPECT_EQ(panel.cardTemplate->getComponent<TaskCard>()->myImage->texture, nullptr);

    // A tap on the card's picture reaches the card's own button.
    panel.cards()[1]->getComponent<engine::Button>()->click();
    // Card names count from 1, so the card at index 1 asks for t2, and tapCard with 1 below asks
    // for t1.
    EXPECT_EQ(http.request(last("fetchValues.php")).body, "Email=" + device.identifier + "&ACoin=0&TName=t2");
    // The answer decides the visit: "1" opens the link and leads to the reward, "0" shows the
    // limit panel.
    answer("fetchValues.php", "1");
    EXPECT_EQ(device.opened.back(), "https://site.test/b");
    answerCoinSyncs("1000"); // the start-up sync and the screen's read of the balance
    // The reward is sent only after a wait, so the run goes just past five seconds before the
    // newest sync is read.
    runFor(5.1);
    EXPECT_EQ(http.request(last("SyncCoin.php")).body, "Email=" + device.identifier + "&CoinA=50");
    EXPECT_TRUE(panel.winPanel->activeInHierarchy());
    press("EarnMoreWinPanelOkButton");
    EXPECT_FALSE(panel.winPanel->activeSelf());

    call("EarnMorePanel", "tapCard", 1);
    EXPECT_EQ(http.request(last("fetchValues.php")).body, "Email=" + device.identifier + "&ACoin=0&TName=t1");
    answer("fetchValues.php", "0");
    EXPECT_TRUE(panel.limitPanel->activeInHierarchy());

    // One Escape goes all the way home, even with the limit panel still open.
    escape();
    EXPECT_TRUE(home->activeSelf());
    EXPECT_FALSE(panel.gameObject().activeSelf());
}

TEST_F(PromotionScreensTest, TheHistoryAndTheWinnersListOpenFromScriptsAndShowTheirRows)
{
    call("ActivityScreens", "OpenTransaction");
    Transaction& history = *Transaction::T;
    // The five rows exist before the server has answered; the answer only fills and shows them.
    ASSERT_EQ(history.TransPanel.size(), 5u);
    // The fields pair up as points and date, so four fields fill two rows. Row 1 takes the third
    // and fourth fields, and row 2 stays hidden.
    answer("Trans.php", "20000 pending|2026-12-25|45000 paid|2026-12-20");
    EXPECT_TRUE(history.TransPanel[0]->activeInHierarchy());
    EXPECT_EQ(history.TransPanel[0]->name(), "TransRow0");
    EXPECT_EQ(history.PointLabel[1]->text, "45000 paid");
    EXPECT_EQ(history.DateLabel[1]->text, "2026-12-20");
    EXPECT_FALSE(history.TransPanel[2]->activeSelf());
    press("TransactionBackButton");
    EXPECT_TRUE(home->activeSelf());

    // Opened over another screen, it takes that screen's place.
    call("ActivityScreens", "OpenActivities");
    call("ActivityScreens", "OpenWinnerList");
    frame();
    // Comparing each active flag with the name test catches both a screen left open underneath and
    // a winners list that did not open.
    for (engine::GameObject* other : GameManager::GM->backBtn)
        EXPECT_EQ(other->activeSelf(), other->name() == "WinnerListScreen") << other->name();
    engine::GameObject* rows = scene.find("WinnerRows");
    ASSERT_NE(rows, nullptr);
    int shown = 0;
    for (engine::GameObject* row : rows->children()) {
        // Inactive children are left out, so the count below is of rows a player would see.
        if (!row->activeSelf())
            continue;
        ++shown;
        auto* winner = row->getComponent<WinnerRow>();
        ASSERT_NE(winner, nullptr);
        // As with the cards, each row's pointer must lead to its own label and not to another
        // row's.
        EXPECT_EQ(winner->Name, row->findChild("Name")->getComponent<engine::Label>());
        EXPECT_FALSE(winner->Name->text.empty());
        EXPECT_EQ(winner->Number->text.size(), 10u);
    }
    EXPECT_EQ(shown, 10);
}

TEST_F(PromotionScreensTest, TheContentLinksOpenWhatTheOperatorsSet)
{
    answer("PrivacyLink.php", "https://zorvane.test/privacy");
    answer("homeBannerLink.php", "https://zorvane.test/banner");
    // Daily links are separated by commas, and the second button takes the second one. The home
    // links' answer below holds a single link, which leaves the second home button without a
    // target.
    answer("dailylinks.php", "https://zorvane.test/task1,https://zorvane.test/task2");
    answer("gamedailybanner.php", "https://zorvane.test/home1");
    press("PrivacyPolicyButton");
    press("TopBanner");
    press("DailyTask2Button");
    press("HomeLink1Button");
    // The second home link has not been given: nothing opens.
    press("HomeLink2Button");
    // Comparing the whole list checks the order of the links and also that the last press added
    // nothing.
    EXPECT_EQ(device.opened, (std::vector<std::string> { "https://zorvane.test/privacy", "https://zorvane.test/banner",
                                 "https://zorvane.test/task2", "https://zorvane.test/home1" }));
}

TEST_F(PromotionScreensTest, EveryOperationOfTheNewClassesIsRegistered)
{
    // Operations are looked up by text, so a renamed or unregistered one would show only when a
    // script calls it. EXPECT is used so that one run lists every missing name.
    const engine::Commands& commands = scene.commands();
    const std::pair<const char*, const char*> operations[] = {
        { "ActivityScreens", "OpenTransaction" },
        { "ActivityScreens", "OpenEarnMorePanel" },
        { "ActivityScreens", "OpenWinnerList" },
        { "EarnMorePanel", "tapCard" },
        { "EarnMorePanel", "CheckWAitTimer" },
        { "TaskCard", "ontap" },
        { "TransactionScreen", "Leave" },
        { "EarnMoreScreen", "Leave" },
        { "WinnerListScreen", "Leave" },
        { "PushSetup", "OnPushPromptResponse" },
        { "PushSetup", "OnPushNotificationOpened" },
        { "GameManager", "OpenPrivacyPolicy" },
        { "GameManager", "OpenQureka" },
        { "GameManager", "OpenHomeBanner" },
        { "GameManager", "openLinkDailyTask" },
        { "GameManager", "LaunchNewLinks" },
    };
    for (const auto& [className, name] : operations)
        EXPECT_NE(commands.operation(className, name), nullptr) << className << "." << name;
    // These are looked up through textOperation, separately from the operations above.
    const std::pair<const char*, const char*> textOperations[] = {
        { "Transaction", "ShowTransactions" },
        { "EarnMorePanel", "getDataAfterFetch" },
        { "loadRawImage", "loadImageNow" },
    };
    for (const auto& [className, name] : textOperations)
        EXPECT_NE(commands.textOperation(className, name), nullptr) << className << "." << name;
}

} // namespace
} // namespace promotion_test
