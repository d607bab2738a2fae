// The earn-more panel's cards, their taps and the task reward, and the
// picture downloads of the cards and the top banner.

#include "tests/app/home/PromotionFixture.h"

#include "app/home/EarnMorePanel.h"
#include "app/home/TaskCard.h"
#include "app/home/loadRawImage.h"

#include <algorithm>

namespace promotion_test {
namespace {

// Drives the earn-more panel and the top banner on hand-built scenes, with each test supplying the
// server's answers. The banner list arrives first, opening the screen turns its picture and link
// pairs into copies of a hidden template card, and a tap asks fetchValues.php about that card's
// task. A positive answer opens the link and, five seconds later, sends the reward through
// SyncCoin.php. The card tests therefore call open() before any tap, since without it there are no
// cards. TopBannerTest needs none of this: it hands loadRawImage an address and answers the
// download.
class EarnMoreTest : public ::testing::Test, public PromotionScene {
protected:
    void SetUp() override
    {
        screen = &scene.createObject("EarnMoreScreen");
        panel = &screen->addComponent<EarnMorePanel>();
        engine::GameObject& cards = screen->createChild("Cards");
        engine::GameObject& card = cards.createChild("CardTemplate");
        card.addComponent<engine::Button>();
        auto& taskCard = card.addComponent<TaskCard>();
        templatePicture = &card.createChild("Picture").addComponent<engine::RawImage>();
        taskCard.myImage = templatePicture;
        card.setActive(false);
        panel->cardTemplate = &card;
        panel->parent = &cards;
        panel->winPanel = &screen->createChild("WinPanel");
        panel->limitPanel = &screen->createChild("LimitPanel");
        panel->winPanel->setActive(false);
        panel->limitPanel->setActive(false);
        // Hidden before the load, so that the panel does not open until a test shows the screen.
        screen->setActive(false);
        scene.load();
    }

    // The banner answer arrives, then the player opens the panel.
    void open(const std::string& banners)
    {
        // Has to come before the screen is shown: the cards are built at the first opening from
        // the list that has arrived by then, and a later list is not picked up.
        answer("bannersRefer.php", banners);
        // The start-up coin sync, so that a reward's sync leaves at once.
        answer("SyncCoin.php", "1000");
        screen->setActive(true);
        frame();
    }

    engine::RawImage* picture(TaskCard* card) { return card->myImage; }

    engine::GameObject* screen = nullptr;
    EarnMorePanel* panel = nullptr;
    engine::RawImage* templatePicture = nullptr;
};

TEST_F(EarnMoreTest, TwoPairsMakeCardsOneAndTwoAndTheSecondSendsT2)
{
    // Four fields make two pairs: the first picture and link go to card 1, the next two to card 2.
    open("https://img.test/1.png|https://site.test/one|https://img.test/2.png|https://site.test/two");

    ASSERT_EQ(panel->cards().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        TaskCard* card = panel->cards()[i];
        // The index counts from 1, not 0, because it ends up in the task name: the card at
        // position 1 has index 2 and sends TName=t2.
        EXPECT_EQ(card->myIndex, static_cast<int>(i) + 1);
        EXPECT_TRUE(card->gameObject().activeInHierarchy());
        EXPECT_EQ(card->gameObject().parent(), panel->parent);
        // Each copy has a picture of its own, not the template's.
        EXPECT_NE(picture(card), templatePicture);
        // SetUp pointed myImage at the template's child, so copying a card has to redirect it to
        // the child of the same copy. Otherwise the downloads would land in a picture that is not
        // on this card.
        EXPECT_EQ(&picture(card)->gameObject(), card->gameObject().findChild("Picture"));
    }
    EXPECT_EQ(panel->cards()[0]->openLink, "https://site.test/one");
    EXPECT_EQ(panel->cards()[1]->openLink, "https://site.test/two");
    // The local variable hides the method of the same name even in its own initializer, so the
    // call needs "this->".
    auto downloads = this->downloads();
    ASSERT_EQ(downloads.size(), 2u);
    EXPECT_EQ(http.request(downloads[0]).url, "https://img.test/1.png");
    EXPECT_EQ(http.request(downloads[1]).url, "https://img.test/2.png");

    const auto mark = logMark();
    panel->cards()[1]->getComponent<engine::Button>()->click();
    ASSERT_EQ(requestsTo("fetchValues.php").size(), 1u);
    EXPECT_EQ(http.request(last("fetchValues.php")).body,
        "Email=" + device.identifier + "&ACoin=0&TName=t2");
    EXPECT_EQ(logSince(mark).front(), "2");

    // Through the script's operation: the first card, as a player taps it.
    panel->tapCard(1);
    EXPECT_EQ(http.request(last("fetchValues.php")).body, "Email=" + device.identifier + "&ACoin=0&TName=t1");
}

TEST_F(EarnMoreTest, OddOrShortBannerListsBuildTheWholePairsAndSayWhatWasLeft)
{
    // Three fields hold one whole pair and a picture without a link, so one card is built and
    // "b.png" is left over. A lone picture builds nothing, and neither does an empty list; each of
    // the three cases must still log a line about it.
    struct Case {
        const char* banners;
        std::size_t cards;
    } cases[] = { { "a.png|one|b.png", 1 }, { "a.png", 0 }, { "", 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.banners);
        // Each row gets a scene of its own, because a panel that has opened once does not rebuild
        // its cards for the next list.
        PromotionScene fresh;
        engine::GameObject& screenObject = fresh.scene.createObject("EarnMoreScreen");
        auto& freshPanel = screenObject.addComponent<EarnMorePanel>();
        engine::GameObject& card = screenObject.createChild("CardTemplate");
        card.addComponent<TaskCard>();
        card.setActive(false);
        freshPanel.cardTemplate = &card;
        freshPanel.parent = &screenObject;
        screenObject.setActive(false);
        fresh.scene.load();
        fresh.answer("bannersRefer.php", c.banners);
        // Taken after the answer, so that only lines logged by the opening can satisfy the search
        // below.
        const auto mark = fresh.logMark();
        screenObject.setActive(true);
        fresh.frame();
        EXPECT_EQ(freshPanel.cards().size(), c.cards);
        auto lines = fresh.logSince(mark);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
            [](const std::string& line) { return line.find("no card") != std::string::npos; }));
    }
}

TEST_F(EarnMoreTest, NoBannerAnswerYetMakesNoCardsAndALaterAnswerDoesNotRebuild)
{
    screen->setActive(true);
    frame();
    EXPECT_TRUE(panel->cards().empty());
    answer("bannersRefer.php", "a.png|one");
    // Closing and opening again gives the panel a second chance with the list now present. It
    // still builds nothing, as the first opening was the one that counted.
    screen->setActive(false);
    screen->setActive(true);
    frame();
    EXPECT_TRUE(panel->cards().empty());
}

TEST_F(EarnMoreTest, ANonPositiveAnswerShowsTheLimitPanelAndOpensNothing)
{
    open("a.png|https://site.test/one");
    for (const char* body : { "0", "-1" }) {
        SCOPED_TRACE(body);
        // Without this reset the panel left showing by "0" would satisfy the check for "-1".
        panel->limitPanel->setActive(false);
        panel->tapCard(1);
        answer("fetchValues.php", body);
        EXPECT_TRUE(panel->limitPanel->activeSelf());
        // Six seconds is longer than the wait before a reward, so a link or payment started by
        // mistake would have shown by now.
        runFor(6);
        EXPECT_TRUE(device.opened.empty());
        EXPECT_FALSE(panel->winPanel->activeSelf());
    }
    // Only the start-up's own balance read: no reward was paid.
    EXPECT_EQ(requestsTo("SyncCoin.php").size(), 1u);
}

TEST_F(EarnMoreTest, AnUnreadableAnswerDoesNothing)
{
    open("a.png|https://site.test/one");
    panel->tapCard(1);
    // Text that is not a number must not be read as 0, which would show the limit panel, nor as a
    // positive answer, which would pay.
    answer("fetchValues.php", "x");
    runFor(6);
    EXPECT_FALSE(panel->limitPanel->activeSelf());
    EXPECT_FALSE(panel->winPanel->activeSelf());
    EXPECT_TRUE(device.opened.empty());
    EXPECT_EQ(requestsTo("SyncCoin.php").size(), 1u);
}

TEST_F(EarnMoreTest, APositiveAnswerOpensTheLinkAndPaysFiftyFiveSecondsLater)
{
    open("a.png|https://site.test/one");
    panel->tapCard(1);
    answer("fetchValues.php", "1");
    EXPECT_EQ(device.opened, std::vector<std::string> { "https://site.test/one" });

    // The two runs bracket the five seconds: nothing is sent at 4.9, and the reward has left by
    // 5.1. The count of 1 is the sync answered in open(); the reward makes it 2.
    runFor(4.9);
    EXPECT_EQ(requestsTo("SyncCoin.php").size(), 1u);
    EXPECT_FALSE(panel->winPanel->activeSelf());
    runFor(0.2);
    ASSERT_EQ(requestsTo("SyncCoin.php").size(), 2u);
    EXPECT_EQ(http.request(last("SyncCoin.php")).body, "Email=" + device.identifier + "&CoinA=50");
    EXPECT_TRUE(panel->winPanel->activeSelf());
    // The answer is the new total, 1000 + 50, not the amount added.
    answer("SyncCoin.php", "1050");
    EXPECT_EQ(gm->MyGameCoin, 1050.f);
}

TEST_F(EarnMoreTest, TheRewardIsPaidOnceAlsoWhenThePanelIsClosedDuringTheWait)
{
    open("a.png|https://site.test/one");
    panel->tapCard(1);
    answer("fetchValues.php", "1");
    runFor(3);
    // Three seconds open and 2.1 closed add up to 5.1, so the wait has to keep running while the
    // screen is inactive. If it stopped with the panel, the player would lose a reward already
    // granted.
    screen->setActive(false);
    runFor(2.1);
    EXPECT_EQ(requestsTo("SyncCoin.php").size(), 2u);
    EXPECT_EQ(http.request(last("SyncCoin.php")).body, "Email=" + device.identifier + "&CoinA=50");
    // Closed: no win panel waiting for the next opening.
    EXPECT_FALSE(panel->winPanel->activeSelf());
    screen->setActive(true);
    // Opening the screen again must not restart the wait or pay a second time, so the count stays
    // at 2.
    runFor(10);
    EXPECT_EQ(requestsTo("SyncCoin.php").size(), 2u);
}

TEST_F(EarnMoreTest, TwoPositiveAnswersPayTwice)
{
    open("a.png|https://site.test/one");
    panel->tapCard(1);
    panel->tapCard(1);
    auto checks = requestsTo("fetchValues.php");
    ASSERT_EQ(checks.size(), 2u);
    // Both answers arrive before either reward is due, so two waits run side by side. The number
    // itself does not matter as long as it is positive: "2" and "1" pay one reward each.
    http.answer(checks[0], "2");
    http.answer(checks[1], "1");
    frame();
    runFor(5.1);
    answer("SyncCoin.php", "1050"); // the first reward's, letting the second out
    // One start-up sync and two rewards.
    EXPECT_EQ(requestsTo("SyncCoin.php").size(), 3u);
}

TEST_F(EarnMoreTest, ADownloadedPictureShowsAndAFailedOneLeavesThePictureAndLogsWhy)
{
    open("https://img.test/1.png|one|https://img.test/2.png|two|https://img.test/3.png|three|"
         "https://img.test/4.png|four|https://img.test/5.png|five");
    ASSERT_EQ(panel->cards().size(), 5u);
    auto downloads = this->downloads();
    ASSERT_EQ(downloads.size(), 5u);

    const auto mark = logMark();
    http.answer(downloads[0], pngBytes(3, 2));
    http.answer(downloads[1], "<html>Not Found</html>", 404);
    http.fail(downloads[2], "Could not resolve host: img.test");
    // Over the byte limit, and a header that claims too many pixels: both
    // refused before anything is decoded.
    http.answer(downloads[3], pngHeaderClaiming(16, 16) + std::string(5 * 1024 * 1024, '\0'));
    // This body is short, so only the size claimed in its header can get it refused: 5000 is over
    // 4096 on both sides.
    http.answer(downloads[4], pngHeaderClaiming(5000, 5000));
    frame();

    const auto& first = picture(panel->cards()[0])->texture;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width, 3);
    EXPECT_EQ(first->height, 2);
    // The template's picture has no texture, so the copies start without one, and null here means
    // that the failed download changed nothing.
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_EQ(picture(panel->cards()[i])->texture, nullptr) << "card " << i + 1;
    auto lines = logSince(mark);
    auto logged = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); };
    EXPECT_TRUE(logged("The requested URL returned error: 404"));
    EXPECT_TRUE(logged("Could not resolve host: img.test"));
    // The fourth body claims only 16 x 16 pixels, well within the pixel limit, so its 5 MB length
    // is what gets it refused.
    EXPECT_TRUE(logged("Image refused: larger than 4 MB"));
    EXPECT_TRUE(logged("Image refused: 5000 x 5000 pixels is more than 4096 x 4096"));

    // A failed card can still be tapped.
    panel->tapCard(2);
    EXPECT_EQ(http.request(last("fetchValues.php")).body, "Email=" + device.identifier + "&ACoin=0&TName=t2");
}

TEST_F(EarnMoreTest, ClosingThePanelBeforeAPictureArrivesKeepsTheTemplatesPicture)
{
    open("https://img.test/1.png|one");
    // The request is already under way when the screen closes, so its answer finds an inactive
    // card and must not be applied, even though the picture itself is valid.
    screen->setActive(false);
    http.answer(downloads()[0], pngBytes(2, 2));
    frame();
    EXPECT_EQ(picture(panel->cards()[0])->texture, nullptr);
}

class TopBannerTest : public ::testing::Test, public PromotionScene {
protected:
    void SetUp() override
    {
        engine::GameObject& object = scene.createObject("TopBanner");
        raw = &object.addComponent<engine::RawImage>();
        // Nothing here assigns myImage: the banner has to find the RawImage on its own object,
        // which the test checks after the load.
        banner = &object.addComponent<loadRawImage>();
        scene.load();
    }
    engine::RawImage* raw = nullptr;
    loadRawImage* banner = nullptr;
};

TEST_F(TopBannerTest, TheBannerShowsItsPictureAndKeepsItWhenALaterOneFails)
{
    EXPECT_EQ(loadRawImage::l, banner);
    EXPECT_EQ(banner->myImage, raw);
    banner->loadImageNow("https://img.test/top.png");
    http.answer(downloads().back(), pngBytes(4, 1));
    frame();
    ASSERT_NE(raw->texture, nullptr);
    EXPECT_EQ(raw->texture->width, 4);
    auto shown = raw->texture;

    const auto mark = logMark();
    banner->loadImageNow("https://img.test/missing.png");
    http.answer(downloads().back(), "Server Error", 500);
    frame();
    // Compares with the texture kept from before, so a blank or replaced picture would fail here.
    EXPECT_EQ(raw->texture, shown);
    EXPECT_EQ(logSince(mark), std::vector<std::string> { "The requested URL returned error: 500" });
}

} // namespace
} // namespace promotion_test
