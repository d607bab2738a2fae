// Every activity with a turn store starts no new play while a turn store of
// its own is unanswered: the turns left it reads may be stale, so the last
// turn could be played twice. The turn under way here is another screen
// object's, sent straight through the backend client, so that nothing else
// the screen does (a wheel still turning, a reward still owed) can hold the
// play instead of the check under test. Once the answer is in, the same press
// plays, whether the answer came or the request failed: the press reaches the
// screen, and only the answer under way held it.

#include "tests/app/FakeServices.h"

#include "app/activities/CalculatorScreen.h"
#include "app/activities/LuckySpin.h"
#include "app/activities/ScratchWin.h"
#include "app/activities/SpinWheel.h"
#include "app/backend/Web.h"
#include "app/core/GameManager.h"
#include "app/scene/AppScene.h"

#include "engine/Commands.h"
#include "engine/GameObject.h"
#include "protocol/Endpoints.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

namespace {

namespace endpoint = protocol::endpoint;

constexpr double kFrame = 1.0 / 60.0;

class TurnInFlight;

struct Guard {
    const char* name;
    const char* open; // ActivityScreens operation that opens the screen
    const char* press; // "Class.operation" of the press that starts a play
    const char* turnStore;
    std::function<void(Web&)> sendTurn;
    const char* answer; // the turns left it answers
    std::function<bool(TurnInFlight&)> playing; // right after the press
};

std::ostream& operator<<(std::ostream& out, const Guard& guard)
{
    return out << guard.name;
}

enum class Release { Answered, Failed };

std::ostream& operator<<(std::ostream& out, Release how)
{
    return out << (how == Release::Answered ? "answered" : "failed");
}

class TurnInFlight : public ::testing::TestWithParam<std::tuple<Guard, Release>>, public app_test::FakeServices {
protected:
    void SetUp() override
    {
        registerPlayer();
        config.seed = 7;
        buildAppScene(scene, config);
        scene.load();
        scene.frame(kFrame);
        answerCoinSyncs("300");
        // The start-up turn fetches stay unanswered: these are the turns.
        GameManager& gm = *GameManager::GM;
        gm.SpinTurnLeft = gm.LuckySpinTurn = gm.ScratchTurnLeft = gm.MathTurnLeft = gm.WatchAndWin = 3;
        gm.DailyWinTurnLeft = 1; // the daily reward pays at exactly one
    }

    void call(const std::string& qualified)
    {
        const auto dot = qualified.find('.');
        const auto* op = scene.commands().operation(qualified.substr(0, dot), qualified.substr(dot + 1));
        ASSERT_NE(op, nullptr) << qualified;
        (*op)(std::nullopt);
    }
    // Answers (or fails) every request to that file still under way.
    void release(const std::string& file, Release how, const std::string& body)
    {
        for (std::size_t index : http.find("/" + file)) {
            if (http.request(index).finished)
                continue;
            if (how == Release::Answered)
                http.answer(index, body);
            else
                http.fail(index);
        }
    }

public:
    const Guard& guard() const { return std::get<0>(GetParam()); }
    std::size_t sentTo(const std::string& file) const { return http.find("/" + file).size(); }
    template <class T>
    T& controllerOf(const char* screen)
    {
        engine::GameObject* object = scene.find(screen);
        if (!object || !object->getComponent<T>())
            throw std::logic_error(std::string("no controller on ") + screen);
        return *object->getComponent<T>();
    }
    std::size_t mark = 0; // requests to the turn store before the press
    std::string question; // the quiz's question before the press
};

bool sentAnother(TurnInFlight& t)
{
    return t.sentTo(t.guard().turnStore) > t.mark;
}

TEST_P(TurnInFlight, NoNewPlayUntilTheTurnsAnswerIsIn)
{
    const Guard& guard = this->guard();
    const Release how = std::get<1>(GetParam());
    call(std::string("ActivityScreens.") + guard.open);
    scene.runFor(4, kFrame); // whatever opening starts (a card getting ready) is over
    guard.sendTurn(*Web::w);
    ASSERT_TRUE(Web::w->requestOutstanding(
        guard.turnStore == std::string(endpoint::kMath) ? Web::kMathTurnStore : std::string_view(guard.turnStore)));

    for (const bool answered : { false, true }) {
        SCOPED_TRACE(answered ? "after it ended" : "while it is out");
        if (answered) {
            // A failure leaves the turns as they were, which still allow a play.
            release(guard.turnStore, how, guard.answer);
            scene.frame(kFrame);
        }
        mark = sentTo(guard.turnStore);
        question = controllerOf<CalculatorScreen>("MathQuizScreen").myQuestion->text;
        call(guard.press);
        scene.frame(kFrame);
        EXPECT_EQ(guard.playing(*this), answered);
    }
}

const Guard kGuards[] = {
    { "Spin", "OpenSpinWheel", "SpinWheel.SpinWheelNow", endpoint::kSpinStore, [](Web& w) { w.SpinDataStore(); }, "3",
        [](TurnInFlight& t) { return t.controllerOf<SpinWheel>("SpinWheelScreen").spinning(); } },
    { "Lucky", "OpenLuckySpin", "LuckySpin.SpinWheelNow", endpoint::kLuckySpin, [](Web& w) { w.LuckySpinDataStore(); },
        "3", [](TurnInFlight& t) { return t.controllerOf<LuckySpin>("LuckySpinScreen").spinning(); } },
    // A new card is covered again while it gets ready.
    { "Scratch", "OpenScratchWin", "ScratchWin.makeCardReadyForScratch", endpoint::kScratchStore,
        [](Web& w) { w.ScratchDataStore(); }, "3",
        [](TurnInFlight& t) { return t.controllerOf<ScratchWin>("ScratchCardScreen").WaitPanel->activeSelf(); } },
    { "QuizAnswer", "OpenCalculatorScreen", "CalculatorScreen.selectAnswer1", endpoint::kMath,
        [](Web& w) { w.MathStore(1); }, "3", sentAnother },
    { "QuizNextQuestion", "OpenCalculatorScreen", "CalculatorScreen.setQuestion", endpoint::kMath,
        [](Web& w) { w.MathStore(1); }, "3",
        [](TurnInFlight& t) {
            return t.controllerOf<CalculatorScreen>("MathQuizScreen").myQuestion->text != t.question;
        } },
    { "Daily", "OpenDailyWin", "DailyWin.OnclickDailyWin", endpoint::kDailyStore, [](Web& w) { w.DailyDataStore(); },
        "1", sentAnother },
    { "Watch", "OpenWatchandWin", "WatchandWin.onClickWinButton", endpoint::kWatchWinDecrease,
        [](Web& w) { w.WatchWinDecrease(); }, "3", sentAnother },
};

INSTANTIATE_TEST_SUITE_P(EveryTurnStore, TurnInFlight,
    ::testing::Combine(::testing::ValuesIn(kGuards), ::testing::Values(Release::Answered, Release::Failed)),
    [](const ::testing::TestParamInfo<std::tuple<Guard, Release>>& row) {
        return std::string(std::get<0>(row.param).name)
            + (std::get<1>(row.param) == Release::Answered ? "ThenAnswered" : "ThenFailed");
    });

} // namespace
