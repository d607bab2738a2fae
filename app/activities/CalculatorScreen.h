#pragma once

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Task.h"
#include "engine/Widgets.h"

#include <array>
#include <optional>
#include <string>

// The math quiz: one question, four numbered answers. A right answer pays a
// small prize, a wrong one nothing; either way one math turn is used. Only
// the first tap on a question counts, though every tap tints its button.
class CalculatorScreen : public engine::Component {
public:
    engine::Label* myQuestion = nullptr;
    engine::Label* a1 = nullptr;
    engine::Label* a2 = nullptr;
    engine::Label* a3 = nullptr;
    engine::Label* a4 = nullptr;
    int ans = 0;
    engine::Image* i1 = nullptr;
    engine::Image* i2 = nullptr;
    engine::Image* i3 = nullptr;
    engine::Image* i4 = nullptr;
    bool canTap = true;
    const std::array<int, 7> listWinPrize { 9, 10, 11, 12, 13, 14, 1 };
    engine::GameObject* winpanel = nullptr;
    engine::Label* winText = nullptr;
    engine::GameObject* limitPanel = nullptr;
    engine::GameObject* pleaseWaitPanel = nullptr;
    // The math turns left, as the other activities show theirs.
    engine::Label* chanceLeft = nullptr;
    // Beside a wrong answer's "0" on the result: what the right one was.
    engine::Label* rightAnswerText = nullptr;

    static constexpr engine::Color kRightColor = engine::Color::rgb(0, 253, 2, 255);
    static constexpr engine::Color kWrongColor = engine::Color::rgb(255, 25, 9, 214);
    static constexpr engine::Color kNormalColor = engine::Color::rgb(255, 255, 255, 255);
    static constexpr double kResultWaitSeconds = 2;
    static constexpr int kOperandMin = 21;    // operands are drawn from [21, 9999)
    static constexpr int kOperandEnd = 9999;

    void setQuestion();
    void selectAnswer1();
    void selectAnswer2();
    void selectAnswer3();
    void selectAnswer4();
    void correctAns();
    void wrongAns();
    engine::Task setColorNormal(std::string text);

protected:
    void update() override;

private:
    bool turnStoreUnanswered() const;
    void selectAnswer(engine::Label* label, engine::Image* background);
    void startResult(std::string text);

    // Set by a wrong answer for its result to show.
    std::optional<int> missedAnswer_;
};
