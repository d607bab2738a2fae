#include "ActivityFixture.h"

#include "app/activities/CalculatorScreen.h"
#include "app/activities/LuckySpin.h"
#include "app/activities/SpinWheel.h"
#include "app/scene/BalanceDisplay.h"
#include "app/scene/CoinFlight.h"
#include "app/scene/ResultReveal.h"
#include "app/scene/WheelMotion.h"
#include "app/scene/WheelView.h"

#include "engine/ui/Layout.h"

#include <cmath>
#include <set>

namespace {

// How far an angle turned from one reading to the next, across 360.
double turned(double from, double to)
{
    return std::fmod(to - from + 720.0, 360.0);
}

engine::Vec2 canvasCentre(const engine::GameObject& object)
{
    return engine::ui::objectToCanvas(object).apply(engine::ui::localRect(object).centre());
}

// From any angle, at the cruise speed, to any rest angle: the curve never
// turns back, slows down all the way, and rests exactly there.
TEST(WheelMotionTest, LandingFromFullSpeedSlowsAllTheWayAndRestsExactlyOnItsAngle)
{
    for (double start : { 0.0, 18.0, 187.5, 359.0 }) {
        for (int rest = 0; rest < 360; rest += 9) {
            WheelMotion motion;
            motion.rest(start);
            motion.spin(0);
            const double landAt = 2.0;
            motion.land(landAt, rest);
            double before = motion.angleAt(landAt);
            double speed = motion.speedAt(landAt);
            EXPECT_DOUBLE_EQ(speed, WheelMotion::kCruiseDegreesPerSecond);
            for (double t = landAt + 0.01; t < landAt + WheelMotion::kLandingSeconds + 0.1; t += 0.01) {
                const double angle = motion.angleAt(t);
                ASSERT_GE(angle, before) << start << " -> " << rest << " at " << t;
                ASSERT_LE(motion.speedAt(t), speed + 1e-9) << start << " -> " << rest << " at " << t;
                before = angle;
                speed = motion.speedAt(t);
            }
            EXPECT_FALSE(motion.turning(landAt + WheelMotion::kLandingSeconds));
            EXPECT_EQ(std::fmod(motion.angleAt(landAt + 5), 360.0), rest) << start << " -> " << rest;
        }
    }
}

// Stopped before it is up to speed, or from rest, it still never turns back
// and rests on its angle.
TEST(WheelMotionTest, LandingEarlyOrFromRestNeverTurnsBack)
{
    for (double stopAt : { 0.0, 0.05, 0.2 }) {
        WheelMotion motion;
        motion.rest(100);
        if (stopAt > 0)
            motion.spin(0);
        motion.land(stopAt, 40);
        double before = motion.angleAt(stopAt);
        for (double t = stopAt; t < stopAt + 1.5; t += 0.01) {
            ASSERT_GE(motion.angleAt(t), before - 1e-9) << stopAt << " at " << t;
            before = motion.angleAt(t);
        }
        EXPECT_EQ(std::fmod(motion.angleAt(10), 360.0), 40);
    }
}

class WheelLandingTest : public ActivityFixture {
protected:
    struct Spin {
        std::vector<double> drawn; // the face's angle, one a frame from the press
        std::vector<double> times;
        double stepsEnded = -1;    // when the controller's spin ended
        double cardDrawn = -1;     // when the result card began to show
    };

    engine::GameObject& face(const std::string& prefix) { return *scene.find(prefix + "DiscFace"); }
    WheelView& view(const std::string& prefix) { return *face(prefix).getComponent<WheelView>(); }

    // Presses spin, then records every frame until the card is drawn whole.
    Spin spinAndWatch(WheelScreen& wheel, const std::string& prefix)
    {
        Spin out;
        engine::Label& heading = *wheel.winPanel->findChild(prefix + "WinPanelHeading")->getComponent<engine::Label>();
        wheel.SpinWheelNow();
        EXPECT_TRUE(wheel.spinning());
        const double begin = scene.clock().time();
        for (int frame = 0; frame < 6 * 60; ++frame) {
            scene.frame(kFrame);
            const double t = scene.clock().time() - begin;
            out.drawn.push_back(view(prefix).drawnAngle());
            out.times.push_back(t);
            if (out.stepsEnded < 0 && !wheel.spinning())
                out.stepsEnded = t;
            if (out.cardDrawn < 0 && shown(wheel.winPanel) && heading.color.a > 0)
                out.cardDrawn = t;
            if (shown(wheel.winPanel) && heading.color.a >= 1)
                break;
        }
        return out;
    }

    // The segment text under the pointer: straight above the wheel's centre.
    std::string segmentUnderPointer(const std::string& prefix)
    {
        const engine::Vec2 centre = canvasCentre(face(prefix));
        for (engine::GameObject* child : face(prefix).children()) {
            const engine::Vec2 at = canvasCentre(*child);
            if (std::abs(at.x - centre.x) < 1 && at.y > centre.y)
                return child->getComponent<engine::Label>()->text;
        }
        return "(none)";
    }

    void checkMotion(const Spin& spin, float finalAngle)
    {
        ASSERT_GT(spin.stepsEnded, 0);
        ASSERT_GT(spin.cardDrawn, spin.stepsEnded);
        double cruise = 0, lastLandingStep = 1e9;
        for (std::size_t i = 1; i < spin.drawn.size(); ++i) {
            const double step = turned(spin.drawn[i - 1], spin.drawn[i]);
            // Never backwards, never a jump (a turn of 18 degrees a frame at most).
            ASSERT_LE(step, 18.5) << "frame " << i;
            if (spin.times[i] < spin.stepsEnded)
                cruise = std::max(cruise, step);
            else if (spin.times[i] < spin.cardDrawn)
                lastLandingStep = step;
        }
        // It slowed down to a crawl before it stopped, and the card waited.
        EXPECT_GT(cruise, 10);
        EXPECT_LT(lastLandingStep, cruise / 10);
        EXPECT_GE(spin.cardDrawn - spin.stepsEnded, WheelMotion::kLandingSeconds - 2 * kFrame);
        EXPECT_EQ(static_cast<float>(spin.drawn.back()), finalAngle);
    }
};

TEST_F(WheelLandingTest, TheSpinWheelLandsOnEverySegmentItPaysFor)
{
    gm->MyGameCoin = 100;
    gm->SpinTurnLeft = 60;
    open("OpenSpinWheelButton");
    SpinWheel& wheel = *screens.spinWheel;
    std::set<int> segments;
    for (int spin = 0; spin < 60 && segments.size() < 10; ++spin) {
        const Spin watched = spinAndWatch(wheel, "SpinWheel");
        const int segment = static_cast<int>(std::find(wheel.SpinAngles.begin(), wheel.SpinAngles.end(),
                                                 static_cast<int>(wheel.angle))
            - wheel.SpinAngles.begin());
        ASSERT_LT(segment, 10);
        segments.insert(segment);
        SCOPED_TRACE("segment " + std::to_string(segment));
        checkMotion(watched, wheel.angle);
        // What it pays is the controller's own: the table's prize at its angle.
        EXPECT_EQ(wheel.winptGame, SpinWheel::kPrizes[static_cast<std::size_t>(segment)]);
        EXPECT_EQ(wheel.Wheel->layout.rotationZ, wheel.angle);
        EXPECT_EQ(segmentUnderPointer("SpinWheel"), std::to_string(wheel.winptGame));
        EXPECT_EQ(lastBody("SyncCoin.php"), "Email=test-device&CoinA=" + std::to_string(wheel.winptGame));
        answerAll("SpinStore.php", "50");
        answerAll("SyncCoin.php", "100");
        wheel.winPanel->setActive(false);
        scene.frame(kFrame);
    }
    EXPECT_EQ(segments.size(), 10u);
}

TEST_F(WheelLandingTest, TheLuckyWheelLandsWhereItStopped)
{
    gm->LuckySpinTurn = 5;
    open("OpenLuckySpinButton");
    LuckySpin& wheel = *screens.luckySpin;
    for (int spin = 0; spin < 3; ++spin) {
        const Spin watched = spinAndWatch(wheel, "LuckySpin");
        checkMotion(watched, wheel.angle);
        EXPECT_EQ(wheel.winptGame, spin == 2 ? LuckySpin::kLuckyPrize : 0);
        answerAll("LuckySpin.php", "5");
        answerAll("SyncCoin.php", "0");
        wheel.winPanel->setActive(false);
        scene.frame(kFrame);
    }
}

TEST_F(WheelLandingTest, AWheelStoppedMidSpinComesToRestWhereItWasLeftAndShowsNoCard)
{
    gm->SpinTurnLeft = 3;
    open("OpenSpinWheelButton");
    SpinWheel& wheel = *screens.spinWheel;
    wheel.SpinWheelNow();
    scene.runFor(0.5, kFrame);
    wheel.ResetWheel();
    scene.runFor(WheelMotion::kLandingSeconds + 0.1, kFrame);
    EXPECT_FALSE(view("SpinWheel").turning());
    EXPECT_EQ(view("SpinWheel").drawnAngle(), wheel.Wheel->layout.rotationZ);
    EXPECT_FALSE(shown(wheel.winPanel));
}

// The prize flies as coins from the card to the balance, which waits for
// them and then counts up with the coin sound; a big prize bursts first.
TEST_F(WheelLandingTest, CoinsFlyToTheBalanceWhichCountsUpAsTheyLand)
{
    struct Case {
        int prize;
        int coins;
        bool burst;
    };
    for (const Case& c : { Case { 0, 0, false }, Case { 10, 4, false }, Case { 30, 8, true }, Case { 50, 10, true } }) {
        SCOPED_TRACE("prize " + std::to_string(c.prize));
        gm->MyGameCoin = 100;
        gm->SpinTurnLeft = 3;
        open("OpenSpinWheelButton");
        SpinWheel& wheel = *screens.spinWheel;
        engine::GameObject& shownBalance = *screens.spinWheelScreen->findChild("SpinWheelScreenBalance");
        // What the player reads beside the coin, not the controller's label.
        const engine::Label& drawn = *shownBalance.getComponent<engine::Label>();
        auto& sound = *shownBalance.getComponent<engine::AudioSource>();
        auto& flight = *screens.spinWheelScreen->findChild("SpinWheelScreenEffects")->getComponent<CoinFlight>();
        auto& reveal = *wheel.winPanel->getComponent<ResultReveal>();
        const int soundsBefore = sound.playCount();

        wheel.SpinWheelNow();
        scene.runFor(WheelScreen::kSteps * WheelScreen::kStepSeconds * 2, kFrame);
        ASSERT_TRUE(shown(wheel.winPanel));
        // The card says what the prize is; the backend answers at once.
        wheel.winptLabel->text = std::to_string(c.prize);
        answerAll("SpinStore.php", "2");
        answerAll("SyncCoin.php", std::to_string(100 + c.prize));
        scene.frame(kFrame);
        EXPECT_EQ(wheel.TotalCoin->text, std::to_string(100 + c.prize));
        EXPECT_EQ(drawn.text, "100") << "counted before the card showed";

        std::set<engine::GameObject*> flown;
        bool sparked = false;
        // Numbers on the way from the old balance to the new one.
        std::set<int> between;
        auto frame = [&] {
            scene.frame(kFrame);
            const int number = std::stoi(drawn.text);
            if (number > 100 && number < 100 + c.prize)
                between.insert(number);
        };
        while (reveal.pending() || flight.busy()) {
            frame();
            for (engine::GameObject* coin : flight.coins)
                if (coin->activeSelf())
                    flown.insert(coin);
            for (engine::GameObject* spark : flight.sparks)
                sparked |= spark->activeSelf();
            if (flight.holding()) {
                EXPECT_EQ(drawn.text, "100") << "counted before a coin arrived";
            }
            ASSERT_LT(scene.clock().time(), 60);
        }
        EXPECT_EQ(static_cast<int>(flown.size()), c.coins);
        EXPECT_EQ(sparked, c.burst);
        for (double t = 0; t < BalanceDisplay::kCountSeconds + 0.1; t += kFrame)
            frame();
        EXPECT_EQ(drawn.text, std::to_string(100 + c.prize));
        EXPECT_EQ(between.empty(), c.prize == 0) << "the number jumped rather than counted";
        EXPECT_EQ(sound.playCount() - soundsBefore, c.prize > 0 ? 1 : 0);
        wheel.winPanel->setActive(false);
        click(*screens.spinWheelScreen, "SpinWheelScreenBackButton");
        scene.frame(kFrame);
    }
}

} // namespace

namespace {

// A result card with no wheel before it (the quiz's) shows at once and sends
// the coins it shows to the balance.
TEST_F(WheelLandingTest, AQuizResultShowsAtOnceAndItsCoinsFly)
{
    gm->MyGameCoin = 40;
    open("OpenMathQuizButton");
    CalculatorScreen& quiz = *screens.calculator;
    auto& flight = *screens.quizScreen->findChild("MathQuizScreenEffects")->getComponent<CoinFlight>();
    const engine::Label& drawn = *screens.quizScreen->findChild("MathQuizScreenBalance")->getComponent<engine::Label>();
    quiz.winText->text = "10";
    quiz.winpanel->setActive(true);
    gm->MyGameCoin = 50;
    scene.frame(kFrame);
    EXPECT_TRUE(flight.holding());
    EXPECT_EQ(drawn.text, "40");
    scene.runFor(CoinFlight::kFlightSeconds + 3 * CoinFlight::kCoinGapSeconds + BalanceDisplay::kCountSeconds, kFrame);
    EXPECT_FALSE(flight.busy());
    EXPECT_EQ(drawn.text, "50");
}

} // namespace
