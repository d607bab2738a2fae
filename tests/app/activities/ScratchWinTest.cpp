#include "tests/app/activities/ActivityFixture.h"

#include "app/activities/Eraser.h"
#include "app/activities/ScratchWin.h"

#include "engine/Input.h"
#include "engine/ui/EventSystem.h"

#include <set>

namespace {

class ScratchWinTest : public ActivityFixture {
protected:
    static constexpr double kDt = 0.02;

    ScratchWin& card() { return *screens.scratchWin; }

    void openScratch(float balance, int turns)
    {
        gm->MyGameCoin = balance;
        gm->ScratchTurnLeft = turns;
        scene.input().setScreenSize(540, 960);
        open("OpenScratchCardButton");
    }
    // A card, ready for rubbing.
    void readyCard()
    {
        card().makeCardReadyForScratch();
        scene.runFor(ScratchWin::kCoverSeconds + ScratchWin::kReadySeconds, kDt);
        ASSERT_TRUE(card().canScratch);
    }
    // Holds the pointer down for that many frames, then lets go.
    void rub(int frames, float x = 270, float y = 480, double dt = kDt)
    {
        scene.input().pointerEvent(x, y, true);
        for (int i = 0; i < frames; ++i)
            scene.frame(dt);
        scene.input().pointerEvent(x, y, false);
        scene.frame(dt);
    }
    // Eraser copies in the scene, the hidden template left out.
    int erasersInScene()
    {
        int n = 0;
        scene.visit([&](engine::GameObject& object) {
            if (object.getComponent<Eraser>() && &object != card().eraserTemplate)
                ++n;
            return true;
        });
        return n;
    }
    bool prizeWaitRunning() { return card().isRunning(card().waittoReady); }
};

TEST_F(ScratchWinTest, CardGetsReadyInTwoPlusOneSeconds)
{
    openScratch(100, 3);
    EXPECT_EQ(card().chanceLeft->text, "3 Chances Left");
    EXPECT_EQ(card().TotalCoin->text, "100");

    card().makeCardReadyForScratch();
    EXPECT_TRUE(shown(card().WaitPanel));
    EXPECT_TRUE(shown(card().ScratchPanel));
    EXPECT_EQ(card().winLabel->text, std::to_string(card().Prize));

    scene.runFor(ScratchWin::kCoverSeconds - kDt, kDt);
    EXPECT_TRUE(shown(card().WaitPanel));
    scene.frame(kDt);
    EXPECT_FALSE(shown(card().WaitPanel));
    scene.runFor(ScratchWin::kReadySeconds - kDt, kDt);
    EXPECT_FALSE(card().canScratch);
    scene.frame(kDt);
    EXPECT_TRUE(card().canScratch);
    EXPECT_FALSE(prizeWaitRunning());
}

TEST_F(ScratchWinTest, TheThreeHundredAndFirstEraserStartsTheSixSecondWait)
{
    openScratch(100, 3);
    readyCard();

    // Erasers are counted per frame held, wherever the pointer is.
    rub(300);
    EXPECT_EQ(card().Erasers.size(), 300u);
    EXPECT_FALSE(prizeWaitRunning());
    scene.runFor(10, kDt);
    EXPECT_EQ(sentCount("ScratchStore.php"), 0u);

    rub(1);
    EXPECT_EQ(card().Erasers.size(), 301u);
    ASSERT_TRUE(prizeWaitRunning());
    // Rubbing goes on placing erasers during the wait.
    rub(5);
    EXPECT_EQ(card().Erasers.size(), 306u);

    // 6 s from the frame of the 301st eraser; 7 frames of it have passed.
    scene.runFor(ScratchWin::kPrizeWaitSeconds - 8 * kDt, kDt);
    EXPECT_FALSE(shown(card().WinPanel));
    EXPECT_EQ(sentCount("ScratchStore.php"), 0u);
    scene.frame(kDt);
    EXPECT_TRUE(shown(card().WinPanel));
    EXPECT_FALSE(shown(card().ScratchPanel));
    EXPECT_FALSE(card().canScratch);
    EXPECT_EQ(card().winPanelLabel->text, std::to_string(card().Prize));

    auto coins = sent("SyncCoin.php");
    auto turns = sent("ScratchStore.php");
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_LT(coins.back(), turns.back());
    EXPECT_EQ(http.request(coins.back()).body, "Email=test-device&CoinA=" + std::to_string(card().Prize));

    // A paid card takes no more erasers; the next card needs its own 301.
    rub(3);
    EXPECT_EQ(card().Erasers.size(), 306u);
    answerAll("ScratchStore.php", "2");
    scene.frame(kDt);
    readyCard();
    EXPECT_TRUE(card().Erasers.empty());
    rub(300);
    EXPECT_FALSE(prizeWaitRunning());
    rub(1);
    EXPECT_TRUE(prizeWaitRunning());
}

TEST_F(ScratchWinTest, ErasersAreTopLevelCopiesAtThePointer)
{
    openScratch(100, 3);
    readyCard();
    // A 540 x 960 window shows the canvas at half size.
    rub(1, 540, 0);
    ASSERT_EQ(card().Erasers.size(), 1u);
    engine::GameObject& eraser = *card().Erasers.front();
    EXPECT_EQ(eraser.parent(), nullptr);
    EXPECT_TRUE(eraser.activeSelf());
    EXPECT_EQ(eraser.layout.position, (engine::Vec2 { 540, 960 }));
    EXPECT_EQ(eraser.layout.rotationZ, 0);
    ASSERT_NE(eraser.getComponent<Eraser>(), nullptr);
    EXPECT_EQ(eraser.getComponent<Eraser>()->depth, ScratchWin::kEraserDepth);
    EXPECT_FALSE(card().eraserTemplate->activeSelf());

    // They follow the screen: hidden when it is left, shown when it returns.
    click(*screens.scratchScreen, "ScratchCardScreenBackButton");
    EXPECT_FALSE(eraser.activeSelf());
    click(*screens.home, "OpenScratchCardButton");
    EXPECT_TRUE(eraser.activeSelf());
}

// One eraser a frame, as before; each but the first of a stroke is joined to
// the one before it, however far the pointer went in between.
TEST_F(ScratchWinTest, AStrokesErasersAreJoinedFrameToFrame)
{
    openScratch(100, 3);
    readyCard();
    scene.input().pointerEvent(100, 300, true);
    scene.frame(kDt);
    scene.input().pointerMove(440, 700);
    scene.frame(kDt);
    scene.input().pointerEvent(440, 700, false);
    scene.frame(kDt);
    ASSERT_EQ(card().Erasers.size(), 2u);
    const auto* first = card().Erasers[0]->getComponent<engine::Cutter>();
    const auto* second = card().Erasers[1]->getComponent<engine::Cutter>();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->from, std::nullopt) << "a stroke starts with a lone rub";
    EXPECT_EQ(second->from, card().Erasers[0]->layout.position);

    // A new press starts a new stroke.
    scene.input().pointerEvent(270, 480, true);
    scene.frame(kDt);
    scene.input().pointerEvent(270, 480, false);
    scene.frame(kDt);
    ASSERT_EQ(card().Erasers.size(), 3u);
    EXPECT_EQ(card().Erasers[2]->getComponent<engine::Cutter>()->from, std::nullopt);
}

TEST_F(ScratchWinTest, ANewCardDuringThePrizeWaitCancelsThePrize)
{
    openScratch(100, 3);
    readyCard();
    rub(301);
    ASSERT_TRUE(prizeWaitRunning());
    EXPECT_EQ(erasersInScene(), 301);

    scene.runFor(3, kDt);
    card().makeCardReadyForScratch();
    EXPECT_TRUE(card().Erasers.empty());
    scene.frame(kDt);
    EXPECT_EQ(erasersInScene(), 0);
    scene.runFor(20, kDt);
    EXPECT_EQ(sentCount("ScratchStore.php"), 0u);
    EXPECT_EQ(sentCount("SyncCoin.php"), 2u); // the start-up sync and the opening's read only
    EXPECT_FALSE(shown(card().WinPanel));
}

TEST_F(ScratchWinTest, ThresholdsDecideThePrize)
{
    struct Case {
        float balance;
        std::set<int> prizes;
    };
    const std::set<int> all { 10, 11, 12, 13, 14, 15, 1 };
    const Case cases[] = { { 0, all }, { 18000, all }, { 18001, { 1 } }, { 19099, { 1 } }, { 19100, all },
        { 19101, { 0 } } };
    openScratch(0, 3);
    for (const Case& c : cases) {
        gm->MyGameCoin = c.balance;
        std::set<int> seen;
        for (int i = 0; i < 300; ++i) {
            card().makeCardReadyForScratch();
            seen.insert(card().Prize);
        }
        EXPECT_EQ(seen, c.prizes) << c.balance;
    }

    // Nothing to win is still paid out as 0 and uses a turn.
    gm->MyGameCoin = 19101;
    readyCard();
    rub(301);
    scene.runFor(ScratchWin::kPrizeWaitSeconds, kDt);
    EXPECT_EQ(card().winPanelLabel->text, "0");
    EXPECT_EQ(lastBody("SyncCoin.php"), "Email=test-device&CoinA=0");
    EXPECT_EQ(sentCount("ScratchStore.php"), 1u);
}

TEST_F(ScratchWinTest, WithoutTurnsACardNeverBecomesScratchable)
{
    openScratch(100, 1);
    readyCard();
    rub(10);
    ASSERT_EQ(card().Erasers.size(), 10u);

    gm->ScratchTurnLeft = 0; // an answer took the last turn
    scene.frame(kDt);
    EXPECT_TRUE(shown(card().limitPanel));
    EXPECT_FALSE(card().canScratch);
    EXPECT_TRUE(card().Erasers.empty());

    card().makeCardReadyForScratch();
    scene.runFor(5, kDt);
    EXPECT_FALSE(card().canScratch);
    rub(400);
    EXPECT_TRUE(card().Erasers.empty());
    EXPECT_EQ(sentCount("ScratchStore.php"), 0u);
}

TEST_F(ScratchWinTest, ScratchOffStopsRubbingWithoutEndingTheCard)
{
    openScratch(100, 3);
    readyCard();
    rub(100);
    card().ScratchOff();
    rub(300);
    EXPECT_EQ(card().Erasers.size(), 100u);
    EXPECT_TRUE(shown(card().ScratchPanel));
    EXPECT_EQ(sentCount("ScratchStore.php"), 0u);

    // Rubbing is possible again only once a new card's 3-second wait is over.
    card().makeCardReadyForScratch();
    rub(100);
    EXPECT_TRUE(card().Erasers.empty());
    scene.runFor(ScratchWin::kCoverSeconds + ScratchWin::kReadySeconds, kDt);
    rub(10);
    EXPECT_EQ(card().Erasers.size(), 10u);
}

// A card prepared while rubbing is possible takes erasers at once, but its
// prize wait cannot start before its card-ready wait has ended.
TEST_F(ScratchWinTest, ANewCardTakesErasersAtOnceButPaysOnlyAfterItIsReady)
{
    constexpr double dt = 0.005;
    openScratch(100, 3);
    readyCard();
    card().makeCardReadyForScratch();
    ASSERT_TRUE(card().canScratch);

    scene.input().pointerEvent(270, 480, true);
    scene.runFor(2, dt);
    EXPECT_EQ(card().Erasers.size(), 400u);
    scene.runFor(1.5, dt); // the card is ready at 3 s; the next frame starts the wait
    scene.input().pointerEvent(270, 480, false);
    scene.runFor(9 - 3.5, dt);
    EXPECT_FALSE(shown(card().WinPanel));
    scene.frame(dt);
    EXPECT_TRUE(shown(card().WinPanel));
    EXPECT_EQ(sentCount("ScratchStore.php"), 1u);
}

// Pressing a button while the card takes erasers lays erasers under the
// finger; the release must still reach the button, not the eraser.
TEST_F(ScratchWinTest, ButtonsStillClickWhileRubbingLaysErasersUnderThem)
{
    engine::ui::EventSystem::install(scene);
    openScratch(100, 3);
    readyCard();
    press(220, -520, 5); // the Stop button, held for 5 frames
    EXPECT_EQ(card().Erasers.size(), 5u);
    EXPECT_FALSE(card().canScratch);

    readyCard();
    press(-220, -520, 5); // New Card
    EXPECT_TRUE(card().Erasers.empty());
    EXPECT_TRUE(shown(card().WaitPanel));
}

} // namespace
