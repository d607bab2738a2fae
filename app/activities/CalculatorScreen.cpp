/*
 * Runs the quiz round by round. setQuestion draws a problem and deals its answers onto four
 * labels; a tap goes through selectAnswer to correctAns or wrongAns, which report the used turn
 * and the prize to Web and start a timed task that shows the result. canTap ties the round
 * together: a new question sets it and the first accepted tap clears it. Taps are judged against
 * ans, so it must not change between question and tap.
 */
#include "app/activities/CalculatorScreen.h"

#include "app/activities/PrizeBand.h"
#include "app/backend/Web.h"
#include "app/core/GameManager.h"

#include "engine/Log.h"
#include "engine/Random.h"

#include <algorithm>
#include <vector>

// While the answer to the last used turn is on its way the count of turns
// left may be stale: no new question, and no play, until it has come.
bool CalculatorScreen::turnStoreUnanswered() const
{
    return Web::w && Web::w->requestOutstanding(Web::kMathTurnStore);
}

void CalculatorScreen::setQuestion()
{
    if (turnStoreUnanswered())
        return;
    // A missing GameManager counts as no turns left. This return leaves the old question, ans and
    // canTap as they were.
    if (!GameManager::GM || GameManager::GM->MathTurnLeft <= 0) {
        if (limitPanel)
            limitPanel->setActive(true);
        return;
    }

    engine::Random& rng = random();
    const int p = rng.intRange(kOperandMin, kOperandEnd);
    const int q = rng.intRange(kOperandMin, kOperandEnd);
    const char* symbol = " + ";
    switch (rng.intRange(1, 5)) {
    case 1:
        symbol = " + ";
        ans = p + q;
        break;
    case 2:
        symbol = " - ";
        ans = p - q;
        break;
    case 3:
        symbol = " * "; // at most 9998 * 9998, well inside 32 bits
        ans = p * q;
        break;
    // Integer division drops the fraction, so 100 / 30 has the answer 3. q is at least 21, so it
    // is never zero.
    default:
        symbol = " / ";
        ans = p / q;
        break;
    }
    if (myQuestion)
        myQuestion->text = std::to_string(p) + symbol + std::to_string(q);

    // The right answer and three wrong ones near it; two wrong ones may
    // coincide, and then two buttons show the same wrong number.
    std::vector<int> candidates { ans };
    // Every offset is at least 1, so no wrong candidate can equal ans.
    candidates.push_back(ans + rng.intRange(1, 99));
    candidates.push_back(ans + rng.intRange(1, 99));
    candidates.push_back(ans - rng.intRange(1, 9));

    for (engine::Label* label : { a1, a2, a3, a4 }) {
        const auto index = static_cast<std::size_t>(rng.intRange(0, static_cast<int>(candidates.size())));
        const int shown = candidates[index];
        if (label)
            label->text = std::to_string(shown);
        // Removing the shown value deals each candidate once. If two are equal, it does not matter
        // which copy goes.
        candidates.erase(std::find(candidates.begin(), candidates.end(), shown));
    }
    canTap = true;
}

void CalculatorScreen::selectAnswer1() { selectAnswer(a1, i1); }
void CalculatorScreen::selectAnswer2() { selectAnswer(a2, i2); }
void CalculatorScreen::selectAnswer3() { selectAnswer(a3, i3); }
void CalculatorScreen::selectAnswer4() { selectAnswer(a4, i4); }

void CalculatorScreen::selectAnswer(engine::Label* label, engine::Image* background)
{
    // The label's text is what gets compared, so a missing label counts as a wrong answer.
    const bool right = label && label->text == std::to_string(ans);
    if (background)
        background->tint = right ? kRightColor : kWrongColor;
    if (right)
        correctAns();
    else
        wrongAns();
}

void CalculatorScreen::correctAns()
{
    if (!canTap || turnStoreUnanswered())
        return;
    // Cleared before anything is stored, so a second tap cannot use another turn or be paid again.
    canTap = false;
    log().info("Correcrt");
    missedAnswer_.reset();

    int prize = listWinPrize[6];
    // Without a GameManager the balance counts as 0 and falls in the full band. A balance of 18500
    // pays the last entry, 1; one of 19500 pays 0, but the turn is still used.
    switch (prizeBandFor(GameManager::GM ? GameManager::GM->MyGameCoin : 0.0f)) {
    case PrizeBand::Token:
        prize = listWinPrize[6];
        break;
    case PrizeBand::Nothing:
        prize = 0;
        break;
    case PrizeBand::Full:
        prize = listWinPrize[static_cast<std::size_t>(random().intRange(0, static_cast<int>(listWinPrize.size())))];
        break;
    }
    if (Web::w) {
        Web::w->MathStore(1);
        Web::w->StoreCoin(prize);
    }
    startResult(std::to_string(prize));
}

void CalculatorScreen::wrongAns()
{
    if (!canTap || turnStoreUnanswered())
        return;
    canTap = false;
    log().info("Wrong");
    missedAnswer_ = ans;
    if (Web::w) {
        Web::w->MathStore(1);
        Web::w->StoreCoin(0);
    }
    startResult("0");
}

void CalculatorScreen::startResult(std::string text)
{
    startTask(setColorNormal(std::move(text)));
}

// The text is taken by value so that the coroutine keeps its own copy across the wait.
engine::Task CalculatorScreen::setColorNormal(std::string text)
{
    if (pleaseWaitPanel)
        pleaseWaitPanel->setActive(true);
    co_await engine::WaitSeconds { kResultWaitSeconds };
    // All four are reset, because taps after the first tint their buttons too.
    const std::array<engine::Image*, 4> backgrounds { i1, i2, i3, i4 };
    for (engine::Image* background : backgrounds) {
        if (background)
            background->tint = kNormalColor;
    }
    if (pleaseWaitPanel)
        pleaseWaitPanel->setActive(false);
    if (winpanel)
        winpanel->setActive(true);
    if (winText)
        winText->text = text;
    if (rightAnswerText) {
        rightAnswerText->text = missedAnswer_ ? "The answer was " + std::to_string(*missedAnswer_) : std::string();
        rightAnswerText->gameObject().setActive(missedAnswer_.has_value());
    }
}

void CalculatorScreen::update()
{
    if (chanceLeft && GameManager::GM)
        chanceLeft->text = std::to_string(GameManager::GM->MathTurnLeft) + " Chances Left";
}
