#include "tests/app/activities/ActivityFixture.h"

#include "app/activities/LuckySpin.h"
#include "app/activities/RotationScirpt.h"
#include "app/activities/SpinWheel.h"

#include "engine/Log.h"

#include <cmath>
#include <map>
#include <set>

namespace {

// How far an angle turned from one reading to the next, across 360.
float turned(float from, float to)
{
    return std::fmod(to - from + 720.0f, 360.0f);
}

class SpinWheelTest : public ActivityFixture {
protected:
    static constexpr double kStep = WheelScreen::kStepSeconds;

    SpinWheel& wheel() { return *screens.spinWheel; }
    LuckySpin& lucky() { return *screens.luckySpin; }

    void openSpin(float balance, int turns)
    {
        gm->MyGameCoin = balance;
        gm->SpinTurnLeft = turns;
        open("OpenSpinWheelButton");
    }
    void openLucky(float balance, int turns)
    {
        gm->MyGameCoin = balance;
        gm->LuckySpinTurn = turns;
        open("OpenLuckySpinButton");
    }

    // One whole spin with its answers: the backend keeps the balance and the
    // turns where they were.
    int spinOnce(WheelScreen& screen, const std::string& storeFile, const std::string& turnsAnswer = "5")
    {
        const std::string balance = std::to_string(static_cast<long>(gm->MyGameCoin));
        screen.SpinWheelNow();
        EXPECT_TRUE(screen.spinning());
        scene.runFor(WheelScreen::kSteps * kStep, kStep);
        EXPECT_FALSE(screen.spinning());
        answerAll(storeFile, turnsAnswer);
        answerAll("SyncCoin.php", balance);
        scene.frame(kStep);
        return screen.winptGame;
    }
};

TEST_F(SpinWheelTest, ASpinTurnsEightyStepsThenPaysAndReportsPrizeAndTurn)
{
    openSpin(100, 3);
    ASSERT_TRUE(wheel().canspin);
    EXPECT_EQ(wheel().turnleftText->text, "3 Chances Left");
    EXPECT_EQ(wheel().TotalCoin->text, "100");

    wheel().SpinWheelNow();
    // The first step is taken inside the call.
    EXPECT_FLOAT_EQ(wheel().Wheel->layout.rotationZ, 30);
    scene.runFor((WheelScreen::kSteps - 1) * kStep, kStep);
    EXPECT_TRUE(wheel().spinning());
    EXPECT_FALSE(shown(wheel().winPanel));
    EXPECT_EQ(sentCount("SyncCoin.php"), 2u); // only the start-up sync and the opening's read so far

    scene.log().clear();
    scene.frame(kStep);
    EXPECT_FALSE(wheel().spinning());
    const int prize = wheel().winptGame;
    EXPECT_EQ(SpinWheel::prizeAtAngle(wheel().angle), prize);
    EXPECT_FLOAT_EQ(wheel().Wheel->layout.rotationZ, wheel().angle);
    EXPECT_TRUE(shown(wheel().winPanel));
    EXPECT_EQ(wheel().winptLabel->text, std::to_string(prize));
    ASSERT_FALSE(scene.log().entries().empty());
    EXPECT_EQ(scene.log().entries().front().text, std::to_string(prize));

    // The prize, then the used turn; nothing changes until the answers come.
    auto coins = sent("SyncCoin.php");
    auto turns = sent("SpinStore.php");
    ASSERT_EQ(coins.size(), 3u);
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_LT(coins.back(), turns.back());
    EXPECT_EQ(http.request(coins.back()).body, "Email=test-device&CoinA=" + std::to_string(prize));
    EXPECT_EQ(http.request(turns.back()).body, "Email=test-device");
    EXPECT_EQ(gm->SpinTurnLeft, 3);

    http.answer(turns.back(), "2");
    http.answer(coins.back(), std::to_string(100 + prize));
    scene.frame(kStep);
    EXPECT_EQ(gm->SpinTurnLeft, 2);
    EXPECT_EQ(wheel().turnleftText->text, "2 Chances Left");
    EXPECT_EQ(wheel().TotalCoin->text, std::to_string(100 + prize));
}

TEST_F(SpinWheelTest, PrizeTableMatchesTheSegmentAngles)
{
    const std::map<int, int> table { { 18, 5 }, { 54, 10 }, { 90, 15 }, { 126, 18 }, { 162, 20 }, { 198, 22 },
        { 234, 25 }, { 270, 30 }, { 306, 5 }, { 342, 0 } };
    for (const auto& [degrees, prize] : table)
        EXPECT_EQ(SpinWheel::prizeAtAngle(static_cast<float>(degrees)), prize) << degrees;
    EXPECT_EQ(SpinWheel::prizeAtAngle(0), 0);
    EXPECT_EQ(SpinWheel::prizeAtAngle(30), 0);
}

// Which prizes a balance allows, and what they average, over many seeded
// draws through the whole spin.
TEST_F(SpinWheelTest, ThresholdsDecideTheSegments)
{
    struct Case {
        float balance;
        std::set<int> prizes;
        double mean;
        double tolerance;
    };
    const std::set<int> all { 0, 5, 10, 15, 18, 20, 22, 25, 30 };
    const Case cases[] = {
        { 18000, all, 15.0, 1.5 },
        { 18001, { 0, 5 }, 2.5, 0.5 },
        { 19099, { 0, 5 }, 2.5, 0.5 },
        { 19100, all, 15.0, 1.5 },
        { 19101, { 0 }, 0.0, 0.0 },
    };
    openSpin(0, 5);
    for (const Case& c : cases) {
        gm->MyGameCoin = c.balance;
        std::set<int> seen;
        std::set<float> angles;
        double sum = 0;
        const int spins = 400;
        for (int i = 0; i < spins; ++i) {
            const int prize = spinOnce(wheel(), "SpinStore.php");
            seen.insert(prize);
            angles.insert(wheel().angle);
            sum += prize;
        }
        EXPECT_EQ(seen, c.prizes) << c.balance;
        EXPECT_NEAR(sum / spins, c.mean, c.tolerance) << c.balance;
        if (c.balance == 19101) {
            EXPECT_EQ(angles, std::set<float> { 342 });
        }
    }
}

TEST_F(SpinWheelTest, PressWhileSpinningOrWithoutTurnsChangesNothing)
{
    openSpin(100, 1);
    wheel().SpinWheelNow();
    scene.runFor(10 * kStep, kStep);
    const float angleMidSpin = wheel().Wheel->layout.rotationZ;
    wheel().SpinWheelNow(); // pressed again while it spins
    EXPECT_FLOAT_EQ(wheel().Wheel->layout.rotationZ, angleMidSpin);

    // The last turn is used up by an answer while the wheel turns: the
    // running spin still ends and pays, once.
    gm->SpinTurnLeft = 0;
    scene.runFor(70 * kStep, kStep);
    EXPECT_FALSE(wheel().spinning());
    EXPECT_EQ(sentCount("SpinStore.php"), 1u);
    EXPECT_EQ(sentCount("SyncCoin.php"), 3u); // with the start-up sync and the opening's read
    EXPECT_TRUE(shown(wheel().LimitPanel));
    EXPECT_FALSE(wheel().canspin);

    answerAll("SpinStore.php", "0");
    scene.frame(kStep);
    const float stopped = wheel().Wheel->layout.rotationZ;
    wheel().SpinWheelNow(); // no turns left
    scene.runFor(2, kStep);
    EXPECT_FALSE(wheel().spinning());
    EXPECT_FLOAT_EQ(wheel().Wheel->layout.rotationZ, stopped);
    EXPECT_EQ(sentCount("SpinStore.php"), 1u);

    // A later answer raises the turns: the panel goes and spinning is possible.
    gm->SpinTurnLeft = 4;
    scene.frame(kStep);
    EXPECT_FALSE(shown(wheel().LimitPanel));
    EXPECT_TRUE(wheel().canspin);
}

TEST_F(SpinWheelTest, ResetWheelDuringASpinReportsNothing)
{
    openSpin(100, 3);
    wheel().SpinWheelNow();
    scene.runFor(40 * kStep, kStep);
    const float angleAtReset = wheel().Wheel->layout.rotationZ;
    wheel().ResetWheel();
    EXPECT_FALSE(wheel().spinning());
    EXPECT_FALSE(static_cast<bool>(wheel().spin));
    scene.runFor(3, kStep);
    EXPECT_FLOAT_EQ(wheel().Wheel->layout.rotationZ, angleAtReset);
    EXPECT_FALSE(shown(wheel().winPanel));
    EXPECT_EQ(sentCount("SpinStore.php"), 0u);
    EXPECT_EQ(sentCount("SyncCoin.php"), 2u); // the start-up sync and the opening's read only

    // And the wheel spins again at once.
    wheel().SpinWheelNow();
    EXPECT_TRUE(wheel().spinning());
}

TEST_F(SpinWheelTest, AZeroPrizeIsStillReported)
{
    openSpin(19500, 2);
    EXPECT_EQ(spinOnce(wheel(), "SpinStore.php"), 0);
    EXPECT_EQ(lastBody("SyncCoin.php"), "Email=test-device&CoinA=0");
    EXPECT_EQ(sentCount("SpinStore.php"), 1u);
    EXPECT_EQ(wheel().winptLabel->text, "0");
}

// Spins 3, 6, 7, 18 and 20 since the screen was made pay; the amount follows
// the balance; every spin reports its prize and its turn.
TEST_F(SpinWheelTest, LuckySpinSchedule)
{
    const std::set<int> luckySpins { 3, 6, 7, 18, 20 };
    struct Case {
        float balance;
        int luckyPrize;
    };
    const Case cases[] = { { 100, 50 }, { 18000, 50 }, { 18001, 1 }, { 19100, 50 }, { 19101, 0 } };
    openLucky(0, 5);
    for (const Case& c : cases) {
        lucky().count = 0; // as for a freshly made screen
        gm->MyGameCoin = c.balance;
        for (int spin = 1; spin <= 25; ++spin) {
            const std::size_t syncsBefore = sentCount("SyncCoin.php");
            const std::size_t storesBefore = sentCount("LuckySpin.php");
            const int prize = spinOnce(lucky(), "LuckySpin.php");
            const int expected = luckySpins.count(spin) ? c.luckyPrize : 0;
            EXPECT_EQ(prize, expected) << "balance " << c.balance << ", spin " << spin;
            EXPECT_EQ(lucky().winptLabel->text, std::to_string(expected));
            EXPECT_EQ(sentCount("SyncCoin.php"), syncsBefore + 1);
            EXPECT_EQ(sentCount("LuckySpin.php"), storesBefore + 1);
            EXPECT_EQ(lastBody("SyncCoin.php"), "Email=test-device&CoinA=" + std::to_string(expected));
        }
        EXPECT_EQ(lucky().count, 25);
    }
    EXPECT_EQ(sentCount("SpinStore.php"), 0u);
}

TEST_F(SpinWheelTest, LuckySpinStopsOnEverySegment)
{
    openLucky(100, 3);
    std::set<float> angles;
    for (int i = 0; i < 200; ++i) {
        spinOnce(lucky(), "LuckySpin.php");
        angles.insert(lucky().angle);
    }
    EXPECT_EQ(angles.size(), 10u);
}

TEST_F(SpinWheelTest, DecorationTurnsTwoDegreesPerStepAndMovewheelAddsAChain)
{
    openLucky(100, 1);
    RotationScirpt& ring = *screens.luckyRing;
    auto& layout = ring.gameObject().layout;
    const float before = layout.rotationZ;
    scene.runFor(10 * RotationScirpt::kStepSeconds, RotationScirpt::kStepSeconds);
    EXPECT_NEAR(turned(before, layout.rotationZ), 20, 1e-3);

    ring.movewheel();
    const float doubled = layout.rotationZ;
    scene.runFor(10 * RotationScirpt::kStepSeconds, RotationScirpt::kStepSeconds);
    EXPECT_NEAR(turned(doubled, layout.rotationZ), 40, 1e-3);

    // Leaving the screen ends every chain; coming back starts one again.
    click(*screens.luckySpinScreen, "LuckySpinScreenBackButton");
    click(*screens.home, "OpenLuckySpinButton");
    const float reopened = layout.rotationZ;
    scene.runFor(10 * RotationScirpt::kStepSeconds, RotationScirpt::kStepSeconds);
    EXPECT_NEAR(turned(reopened, layout.rotationZ), 20, 1e-3);
}

} // namespace
