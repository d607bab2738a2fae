/*
 * Plays the maths quiz on the fake HTTP client and checks its questions, its prizes and what it
 * shows. A test opens the quiz with a set balance and number of turns, finds a right or wrong
 * button by comparing the labels with the quiz's answer, and taps it. A tap that counts sends the
 * used turn to Math.php and then the prize to SyncCoin.php, and the result panel follows after a
 * wait on the scene's clock. Math.php requests stay open until a test answers them, which the
 * tests do before they go on to another question.
 */
#include "tests/app/activities/ActivityFixture.h"

#include "app/activities/CalculatorScreen.h"

#include "engine/Log.h"

#include <algorithm>
#include <array>
#include <set>
#include <sstream>

namespace {

// Helpers that find buttons by what they show, because the place of the right answer changes from
// question to question. labels() and tints() use the same index, 0 to 3, as tap().
class CalculatorScreenTest : public ActivityFixture {
protected:
    CalculatorScreen& quiz() { return *screens.calculator; }

    // Opening the quiz asks its first question.
    void openQuiz(float balance, int turns)
    {
        // Both values must be set before the screen opens: the opening asks a question only if a
        // turn is left, and the coin syncs it makes are answered with this balance.
        gm->MyGameCoin = balance;
        gm->MathTurnLeft = turns;
        open("OpenMathQuizButton");
    }
    std::array<engine::Label*, 4> labels() { return { quiz().a1, quiz().a2, quiz().a3, quiz().a4 }; }
    std::array<engine::Image*, 4> tints() { return { quiz().i1, quiz().i2, quiz().i3, quiz().i4 }; }
    // The button (0 to 3) that shows the right answer, and one that does not.
    int rightButton()
    {
        for (int i = 0; i < 4; ++i) {
            if (labels()[static_cast<std::size_t>(i)]->text == std::to_string(quiz().ans))
                return i;
        }
        // No label matched. Callers that use the result as an index check for this first, since -1
        // cast to an unsigned index would be far out of range.
        return -1;
    }
    int wrongButton()
    {
        for (int i = 0; i < 4; ++i) {
            // The right answer stands on one button only, so this returns 0, or 1 when button 0 is
            // the right one.
            if (labels()[static_cast<std::size_t>(i)]->text != std::to_string(quiz().ans))
                return i;
        }
        return -1;
    }
    void tap(int button)
    {
        // The button objects are numbered from 1, so tap(0) clicks QuizAnswer1.
        click(*screens.quizScreen, "QuizAnswer" + std::to_string(button + 1));
    }
};

TEST_F(CalculatorScreenTest, QuestionsFollowTheirRules)
{
    openQuiz(100, 5);
    std::set<std::string> operators;
    // Tallies of the rare cases. They are checked after the loop, so the test fails if the 3000
    // questions never reached one of them; the fixture's fixed seed keeps the run repeatable.
    int negatives = 0, zeroDivisions = 0, duplicates = 0;
    for (int n = 0; n < 3000; ++n) {
        quiz().setQuestion();
        std::istringstream question(quiz().myQuestion->text);
        int p = 0, q = 0;
        std::string op;
        ASSERT_TRUE(question >> p >> op >> q) << quiz().myQuestion->text;
        // Reading with >> skips any amount of white space, so the text is put together again to
        // pin the single spaces.
        ASSERT_EQ(quiz().myQuestion->text, std::to_string(p) + " " + op + " " + std::to_string(q));
        ASSERT_GE(p, 21);
        ASSERT_LE(p, 9998);
        ASSERT_GE(q, 21);
        ASSERT_LE(q, 9998);
        operators.insert(op);
        // Division is whole-number division, so 100 / 21 gives 4 and 50 / 100 gives 0. The largest
        // product, 9998 * 9998, is 99960004 and still fits an int.
        const int ans = op == "+" ? p + q : op == "-" ? p - q : op == "*" ? p * q : p / q;
        ASSERT_EQ(quiz().ans, ans) << quiz().myQuestion->text;

        // The four buttons show the right answer once and three wrong ones
        // near it: two above by 1 to 98, one below by 1 to 8.
        std::vector<int> shown;
        for (engine::Label* label : labels())
            shown.push_back(std::stoi(label->text));
        ASSERT_EQ(std::count(shown.begin(), shown.end(), ans), 1);
        std::vector<int> above, below;
        for (int value : shown) {
            if (value > ans)
                above.push_back(value - ans);
            else if (value < ans)
                below.push_back(ans - value);
        }
        ASSERT_EQ(above.size(), 2u);
        ASSERT_EQ(below.size(), 1u);
        for (int d : above)
            ASSERT_TRUE(d >= 1 && d <= 98) << d;
        ASSERT_TRUE(below[0] >= 1 && below[0] <= 8);

        // Shown in plain decimal, negative ones with a leading minus.
        ASSERT_GE(rightButton(), 0) << quiz().myQuestion->text;
        if (ans < 0) {
            ++negatives;
            ASSERT_EQ(labels()[static_cast<std::size_t>(rightButton())]->text.front(), '-');
        }
        if (op == "/" && p < q) {
            ++zeroDivisions;
            ASSERT_EQ(ans, 0);
        }
        // The two answers above may be the same number, for instance both 5 over the right one.
        // That is allowed, and must turn up at least once.
        if (above[0] == above[1])
            ++duplicates;
    }
    EXPECT_EQ(operators, (std::set<std::string> { "+", "-", "*", "/" }));
    EXPECT_GT(negatives, 0);
    EXPECT_GT(zeroDivisions, 0);
    EXPECT_GT(duplicates, 0);
    EXPECT_EQ(sentCount("Math.php"), 2u); // the start-up read and the opening's only: asking uses no turn
}

TEST_F(CalculatorScreenTest, ARightAnswerPaysAfterTheTwoSecondWait)
{
    openQuiz(100, 5);
    scene.log().clear();
    const int right = rightButton();
    ASSERT_GE(right, 0);
    tap(right);
    EXPECT_EQ(tints()[static_cast<std::size_t>(right)]->tint, CalculatorScreen::kRightColor);
    // Pins the colour itself, as the line before would still pass if the constant were changed.
    EXPECT_EQ(CalculatorScreen::kRightColor, engine::Color::rgb(0, 253, 2, 255));
    // This is the word exactly as the quiz logs it, so the spelling here has to follow the quiz.
    EXPECT_TRUE(scene.log().contains("Correcrt"));
    EXPECT_FALSE(quiz().canTap);

    // The used turn, then the prize.
    auto turns = sent("Math.php");
    auto coins = sent("SyncCoin.php");
    ASSERT_EQ(turns.size(), 3u); // with the start-up read and the opening's
    ASSERT_EQ(coins.size(), 3u);
    // Indexes grow in the order the requests were sent, so a smaller one means the turn went out
    // before the prize.
    EXPECT_LT(turns.back(), coins.back());
    EXPECT_EQ(http.request(turns.back()).body, "Email=test-device&Turn=1");
    const std::string coinBody = http.request(coins.back()).body;
    // The 6 is the length of "CoinA=", so the number starts right behind it:
    // "Email=test-device&CoinA=12" gives 12.
    const int prize = std::stoi(coinBody.substr(coinBody.find("CoinA=") + 6));
    EXPECT_TRUE((std::set<int> { 9, 10, 11, 12, 13, 14, 1 }).count(prize)) << prize;

    EXPECT_TRUE(shown(quiz().pleaseWaitPanel));
    // Stops one 0.02 second frame short of the wait, so the single frame below is the one that
    // must bring the panel up.
    scene.runFor(CalculatorScreen::kResultWaitSeconds - 0.02, 0.02);
    EXPECT_FALSE(shown(quiz().winpanel));
    scene.frame(0.02);
    EXPECT_FALSE(shown(quiz().pleaseWaitPanel));
    EXPECT_TRUE(shown(quiz().winpanel));
    EXPECT_EQ(quiz().winText->text, std::to_string(prize));
    for (engine::Image* tint : tints())
        EXPECT_EQ(tint->tint, engine::Color::rgb(255, 255, 255, 255));
}

TEST_F(CalculatorScreenTest, AWrongAnswerUsesATurnAndShowsZero)
{
    openQuiz(100, 5);
    scene.log().clear();
    const int wrong = wrongButton();
    tap(wrong);
    EXPECT_EQ(tints()[static_cast<std::size_t>(wrong)]->tint, engine::Color::rgb(255, 25, 9, 214));
    EXPECT_TRUE(scene.log().contains("Wrong"));
    EXPECT_EQ(lastBody("Math.php"), "Email=test-device&Turn=1");
    // A wrong answer still sends a coin sync, with nothing to add.
    EXPECT_EQ(lastBody("SyncCoin.php"), "Email=test-device&CoinA=0");
    EXPECT_LT(sent("Math.php").back(), sent("SyncCoin.php").back());
    // Kept before the wait, so the check below compares with the question that was tapped.
    const int answer = quiz().ans;
    scene.runFor(CalculatorScreen::kResultWaitSeconds, 0.02);
    EXPECT_EQ(quiz().winText->text, "0");
    // Beside the 0, what the right answer was; a right answer shows no such line.
    ASSERT_TRUE(shown(&quiz().rightAnswerText->gameObject()));
    EXPECT_EQ(quiz().rightAnswerText->text, "The answer was " + std::to_string(answer));
    // Answers the reads from the start and the opening along with the used turn, and leaves the
    // player turns for a second question.
    answerAll("Math.php", "4");
    scene.frame(kFrame);
    click(*screens.quizScreen, "QuizWinPanelOkButton");
    tap(rightButton());
    scene.runFor(CalculatorScreen::kResultWaitSeconds, 0.02);
    ASSERT_TRUE(shown(quiz().winpanel));
    EXPECT_FALSE(shown(&quiz().rightAnswerText->gameObject()));
}

// Like the other activities, the quiz shows its turns left, as the player
// state holds them from frame to frame.
TEST_F(CalculatorScreenTest, TheQuizShowsItsTurnsLeft)
{
    openQuiz(100, 5);
    ASSERT_NE(quiz().chanceLeft, nullptr);
    EXPECT_TRUE(shown(&quiz().chanceLeft->gameObject()));
    EXPECT_EQ(quiz().chanceLeft->text, "5 Chances Left");
    tap(rightButton());
    // The count shown follows the server's answer rather than the tap: 5 before, and 4 once this
    // answer has had a frame to arrive.
    answerAll("Math.php", "4");
    scene.frame(kFrame);
    EXPECT_EQ(quiz().chanceLeft->text, "4 Chances Left");
}

TEST_F(CalculatorScreenTest, ASecondTapPaysNothingButTints)
{
    openQuiz(100, 5);
    const int right = rightButton();
    const int wrong = wrongButton();
    tap(wrong);
    scene.runFor(CalculatorScreen::kResultWaitSeconds, 0.02);
    // The first tap has sent its requests and shown its result by now, so any growth in these
    // counts comes from the later taps.
    const std::size_t syncs = sentCount("SyncCoin.php");
    const std::size_t turns = sentCount("Math.php");

    // The first tap logged "Wrong" as well, so the log is emptied before the checks that the word
    // is absent.
    scene.log().clear();
    tap(right);
    tap(wrong);
    EXPECT_EQ(tints()[static_cast<std::size_t>(right)]->tint, CalculatorScreen::kRightColor);
    EXPECT_EQ(tints()[static_cast<std::size_t>(wrong)]->tint, CalculatorScreen::kWrongColor);
    EXPECT_EQ(sentCount("SyncCoin.php"), syncs);
    EXPECT_EQ(sentCount("Math.php"), turns);
    EXPECT_FALSE(scene.log().contains("Correcrt"));
    EXPECT_FALSE(scene.log().contains("Wrong"));
    // No result task resets them: the tints stay.
    scene.runFor(5, 0.02);
    EXPECT_EQ(tints()[static_cast<std::size_t>(right)]->tint, CalculatorScreen::kRightColor);

    // The next question's result does, once the used turn is answered.
    answerAll("Math.php", "4");
    scene.frame(kFrame);
    // A new question lets taps count again but leaves the old tints standing; the loop below shows
    // that its result clears all four buttons, not just the one tapped.
    quiz().setQuestion();
    EXPECT_TRUE(quiz().canTap);
    tap(rightButton());
    scene.runFor(CalculatorScreen::kResultWaitSeconds, 0.02);
    for (engine::Image* tint : tints())
        EXPECT_EQ(tint->tint, CalculatorScreen::kNormalColor);
}

// Leaving during the result wait ends it before it resets the tints; the
// quiz then opens on a fresh question with every button untinted.
TEST_F(CalculatorScreenTest, LeavingDuringTheResultWaitOpensOnAnUntintedQuestion)
{
    openQuiz(100, 5);
    tap(wrongButton());
    // One second lies inside the two-second wait, so the tint is still on the button when the
    // screen is left.
    scene.runFor(1, 0.02);
    answerAll("Math.php", "4");
    click(*screens.quizScreen, "MathQuizScreenBackButton");
    scene.frame(kFrame);
    click(*screens.home, "OpenMathQuizButton");
    // Checked without a frame in between, so the click that opens the screen must itself have
    // asked the question and cleared the tints.
    EXPECT_TRUE(quiz().canTap);
    EXPECT_FALSE(shown(quiz().pleaseWaitPanel));
    for (engine::Image* tint : tints())
        EXPECT_EQ(tint->tint, CalculatorScreen::kNormalColor);
}

TEST_F(CalculatorScreenTest, ThresholdsDecideThePrize)
{
    struct Case {
        float balance;
        std::set<int> prizes;
    };
    const std::set<int> all { 9, 10, 11, 12, 13, 14, 1 };
    // Balances on both sides of each limit. Up to 18000 any prize can come, 18001 and 19099 pay
    // only 1, exactly 19100 pays the full range again, and 19101 pays nothing.
    const Case cases[] = { { 18000, all }, { 18001, { 1 } }, { 19099, { 1 } }, { 19100, all }, { 19101, { 0 } } };
    openQuiz(0, 5);
    for (const Case& c : cases) {
        gm->MyGameCoin = c.balance;
        std::set<int> seen;
        for (int i = 0; i < 200; ++i) {
            quiz().setQuestion();
            const std::size_t turns = sentCount("Math.php");
            tap(rightButton());
            // Makes sure this tap counted; otherwise the body read below would belong to an
            // earlier round and the prize would be recorded twice.
            ASSERT_EQ(sentCount("Math.php"), turns + 1);
            const std::string body = lastBody("SyncCoin.php");
            seen.insert(std::stoi(body.substr(body.find("CoinA=") + 6)));
            // Answering with 5 each round keeps the turns from running out over the 200 questions
            // of a case.
            answerAll("Math.php", "5");
            scene.frame(kFrame);
            // Coin syncs leave one at a time, so the one under way has to be answered before the
            // next round's prize can go out.
            settleCoinSyncs();
        }
        // The sets must be equal, so the test fails on a prize that should not come as well as on
        // one that never came.
        EXPECT_EQ(seen, c.prizes) << c.balance;
    }
}

TEST_F(CalculatorScreenTest, WithoutTurnsOnlyTheLimitPanelShows)
{
    openQuiz(100, 1);
    // Copies of the texts, taken while a turn was left, to show that a refused question leaves the
    // old one standing.
    const std::string question = quiz().myQuestion->text;
    const std::string first = quiz().a1->text;
    gm->MathTurnLeft = 0;
    quiz().setQuestion();
    EXPECT_TRUE(shown(quiz().limitPanel));
    EXPECT_EQ(quiz().myQuestion->text, question);
    EXPECT_EQ(quiz().a1->text, first);

    // Opened with no turns, the quiz shows the limit and no question.
    gm->MathTurnLeft = 0;
    // Leaving and coming back goes through the opening itself, where the lines above called
    // setQuestion() directly.
    click(*screens.quizScreen, "MathQuizScreenBackButton");
    click(*screens.home, "OpenMathQuizButton");
    EXPECT_TRUE(shown(quiz().limitPanel));
}

} // namespace
