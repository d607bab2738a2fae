// The app's own scene on the fake HTTP client: every screen shows numbers as
// fresh as the server's each time it opens, an overlay's words never lie on
// top of the words beneath it, and the buttons lead where they say.

#include "tests/app/home/PromotionFixture.h"

#include "app/backend/Web.h"
#include "app/core/GameManager.h"
#include "app/scene/AppScene.h"
#include "app/scene/BalanceDisplay.h"
#include "app/wallet/Transaction.h"

#include "engine/Commands.h"
#include "engine/Input.h"
#include "engine/ui/Layout.h"

#include <cctype>

namespace promotion_test {
namespace {

class AppScreensTest : public ::testing::Test, public PromotionScene {
protected:
    AppScreensTest() : PromotionScene(false) { }

    void SetUp() override
    {
        config.seed = 7;
        buildAppScene(scene, config);
        scene.load();
        frame();
        answerCoinSyncs("300"); // the start-up syncs
        gm = GameManager::GM;
    }

    std::size_t sentTo(const std::string& file) const { return requestsTo(file).size(); }

    // The rectangle of an object on the canvas (none of these is rotated).
    static engine::ui::Rect canvasRect(const engine::GameObject& of)
    {
        const engine::ui::Rect local = engine::ui::localRect(of);
        const engine::Vec2 corner = engine::ui::objectToCanvas(of).apply({ local.left, local.bottom });
        return { corner.x, corner.y, local.width, local.height };
    }
    static bool covers(const engine::ui::Rect& over, const engine::ui::Rect& under)
    {
        return over.left <= under.left && over.bottom <= under.bottom && over.right() >= under.right()
            && over.top() >= under.top();
    }

    GameManager* gm = nullptr;
};

TEST_F(AppScreensTest, EveryScreenReadsTheBalanceAndItsTurnsEachTimeItOpens)
{
    struct Case {
        const char* open;
        const char* screen;
        const char* turns; // the file its turns or list come from, if any
    } cases[] = {
        { "OpenActivities", "ActivityHome", nullptr },
        { "OpenSpinWheel", "SpinWheelScreen", "Spin.php" },
        { "OpenLuckySpin", "LuckySpinScreen", "LuckyFetch.php" },
        { "OpenScratchWin", "ScratchCardScreen", "Scratch.php" },
        { "OpenCalculatorScreen", "MathQuizScreen", "Math.php" },
        { "OpenWithdraw", "WithdrawScreen", nullptr },
        { "OpenDailyWin", "DailyWinScreen", "Daily.php" },
        { "OpenWatchandWin", "WatchandWinScreen", "WatchAndWin.php" },
        { "OpenShareWin", "ShareWinScreen", nullptr },
        { "OpenTransaction", "TransactionScreen", "Trans.php" },
        { "OpenEarnMorePanel", "EarnMoreScreen", nullptr },
    };
    int credit = 300;
    for (const Case& c : cases) {
        for (int visit = 1; visit <= 2; ++visit) {
            SCOPED_TRACE(std::string(c.open) + " visit " + std::to_string(visit));
            const std::size_t syncs = sentTo("SyncCoin.php");
            const std::size_t turns = c.turns ? sentTo(c.turns) : 0;
            call("ActivityScreens", c.open);
            ASSERT_TRUE(object(c.screen).activeInHierarchy());
            // An operator credited the player meanwhile: the screen shows it.
            credit += 100;
            answerCoinSyncs(std::to_string(credit));
            EXPECT_EQ(sentTo("SyncCoin.php"), syncs + 1);
            EXPECT_EQ(http.request(last("SyncCoin.php")).body, "Email=" + device.identifier + "&CoinA=0");
            EXPECT_EQ(gm->MyGameCoin, static_cast<float>(credit));
            if (c.turns) {
                EXPECT_EQ(sentTo(c.turns), turns + 1);
            }
            object(c.screen).setActive(false);
            frame();
        }
    }

    // And the home screen, when the player comes back to it.
    const std::size_t syncs = sentTo("SyncCoin.php");
    object("HomeScreen").setActive(false);
    object("HomeScreen").setActive(true);
    answerCoinSyncs("2000");
    EXPECT_EQ(sentTo("SyncCoin.php"), syncs + 1);
    EXPECT_EQ(gm->MyGameCoin, 2000.f);
}

TEST_F(AppScreensTest, TheHistoryShowsAWithdrawalMadeSinceItWasLastOpened)
{
    call("ActivityScreens", "OpenTransaction");
    answer("Trans.php", "Failed: no transactions");
    EXPECT_FALSE(object("TransRow0").activeSelf());
    call("TransactionScreen", "Leave");
    call("ActivityScreens", "OpenTransaction");
    answer("Trans.php", "20000|2027-01-02");
    EXPECT_TRUE(object("TransRow0").activeSelf());
    EXPECT_EQ(Transaction::T->PointLabel[0]->text, "20000");
}

TEST_F(AppScreensTest, AnAcceptedReferralReadsTheBalanceTheServerPaidIt)
{
    call("ActivityScreens", "OpenShareWin");
    answerCoinSyncs("363");
    scene.commands().inputField("ShareWin", "enteredCode")->text = "ABCDEFGH2345";
    call("ShareWin", "onClickSubmit");
    const std::size_t syncs = sentTo("SyncCoin.php");
    answer("ShareandWin.php", "Accepted ABCDEFGH2345");
    ASSERT_EQ(sentTo("SyncCoin.php"), syncs + 1);
    answerCoinSyncs("463");
    EXPECT_EQ(gm->MyGameCoin, 463.f);
}

// The number beside the coin is what the player reads. A balance the server
// raised with no result on screen (a referral, an operator's credit) counts
// up to it with the coin sound; one that fell (a withdrawal) shows at once.
TEST_F(AppScreensTest, TheBalanceBesideTheCoinCountsUpToARaisedBalanceAndDropsAtOnce)
{
    const engine::Label& drawn = *object("HomeBalance").getComponent<engine::Label>();
    const auto& sound = *object("HomeBalance").getComponent<engine::AudioSource>();
    runFor(1);
    ASSERT_EQ(drawn.text, "300");
    const int sounds = sound.playCount();

    Web::w->RefreshBalance();
    answerCoinSyncs("463");
    const int between = std::stoi(drawn.text);
    EXPECT_GT(between, 300) << "did not start counting";
    EXPECT_LT(between, 463) << "jumped without counting";
    EXPECT_EQ(sound.playCount(), sounds + 1);
    runFor(BalanceDisplay::kCountSeconds);
    EXPECT_EQ(drawn.text, "463");
    runFor(1);
    EXPECT_EQ(drawn.text, "463");

    Web::w->RefreshBalance();
    answerCoinSyncs("63");
    EXPECT_EQ(drawn.text, "63");
    EXPECT_EQ(sound.playCount(), sounds + 1);
}

// Words on an overlay over other words: the overlay must hide what lies
// beneath it with an opaque part that covers it whole.
TEST_F(AppScreensTest, AnOverlayHidesTheWordsBeneathItWhole)
{
    struct Case {
        const char* open;
        const char* overlay;
        const char* opaquePart;
        const char* beneath;
    } cases[] = {
        { "OpenScratchWin", "ScratchWaitPanel", "ScratchWaitPanel", "ScratchCardCover" },
        { "OpenWatchandWin", "WatchWinLoading", "WatchWinLoadingCard", "WatchandWinAmount" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.overlay);
        call("ActivityScreens", c.open);
        object(c.overlay).setActive(true);
        const engine::GameObject& part = object(c.opaquePart);
        const auto* panel = part.getComponent<engine::Panel>();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->color.a, 1.0f) << "see-through";
        EXPECT_TRUE(covers(canvasRect(part), canvasRect(object(c.beneath))));
        object(c.overlay).setActive(false);
    }
}

// A message card's sentence is body text under a larger heading: a number's
// size would make it larger than its heading and wrap it over lines.
TEST_F(AppScreensTest, EveryMessageCardsSentenceIsSmallerThanItsHeading)
{
    std::size_t sentences = 0;
    scene.visit([&](engine::GameObject& card) {
        const std::string& name = card.name();
        if (name.size() < 4 || name.compare(name.size() - 4, 4, "Card") != 0 || !card.parent())
            return true;
        const engine::GameObject* heading = card.findChild(card.parent()->name() + "Heading");
        const engine::GameObject* text = card.findChild(card.parent()->name() + "Text");
        if (!heading || !text)
            return true;
        const auto* body = text->getComponent<engine::Label>();
        if (body->text.find(' ') == std::string::npos || std::isdigit(static_cast<unsigned char>(body->text[0])))
            return true; // a prize, shown large on purpose
        ++sentences;
        EXPECT_LT(body->fontSize, heading->getComponent<engine::Label>()->fontSize) << name << ": " << body->text;
        return true;
    });
    EXPECT_GE(sentences, 8u);
}

TEST_F(AppScreensTest, TheLimitPanelsHomeGoesToTheHomeScreen)
{
    for (const char* prefix : { "SpinWheel", "LuckySpin", "Scratch", "Quiz" }) {
        SCOPED_TRACE(prefix);
        call("ActivityScreens", "OpenActivities");
        engine::GameObject& panel = object(std::string(prefix) + "LimitPanel");
        panel.parent()->setActive(true);
        object("ActivityHome").setActive(false);
        panel.setActive(true);
        object(std::string(prefix) + "LimitPanelOkButton").getComponent<engine::Button>()->click();
        frame();
        EXPECT_TRUE(object("HomeScreen").activeSelf());
        EXPECT_FALSE(object("ActivityHome").activeSelf()) << "not the list of activities";
        EXPECT_FALSE(panel.parent()->activeSelf());
    }
}

// The back key leads home from every screen a player can open from it: the
// activities through the back key's list of panels, the rest by their own.
TEST_F(AppScreensTest, TheBackKeyLeavesEveryScreenForHome)
{
    struct Case {
        const char* open;
        const char* screen;
    } cases[] = {
        { "OpenActivities", "ActivityHome" },
        { "OpenSpinWheel", "SpinWheelScreen" },
        { "OpenLuckySpin", "LuckySpinScreen" },
        { "OpenScratchWin", "ScratchCardScreen" },
        { "OpenCalculatorScreen", "MathQuizScreen" },
        { "OpenWithdraw", "WithdrawScreen" },
        { "OpenDailyWin", "DailyWinScreen" },
        { "OpenWatchandWin", "WatchandWinScreen" },
        { "OpenShareWin", "ShareWinScreen" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        call("ActivityScreens", c.open);
        ASSERT_TRUE(object(c.screen).activeSelf());
        scene.input().keyEvent(engine::Key::Escape, true);
        frame();
        scene.input().keyEvent(engine::Key::Escape, false);
        frame();
        EXPECT_FALSE(object(c.screen).activeSelf());
        EXPECT_TRUE(object("HomeScreen").activeSelf());
    }
}

} // namespace
} // namespace promotion_test
