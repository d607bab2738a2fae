#pragma once

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Task.h"
#include "engine/Widgets.h"

#include <array>
#include <string_view>

// What the two wheel screens share: the wheel turns 80 steps of 30 degrees,
// 0.02 s apart, then stops at the centre of one of ten segments and the
// screen pays. The screens keep no balance or turn count of their own; both
// come back from the backend's answers.
class WheelScreen : public engine::Component {
public:
    engine::GameObject* Wheel = nullptr;
    engine::TaskHandle spin;
    int winptGame = 0;
    // The centres of ten 36-degree segments: where the wheel may stop.
    static constexpr std::array<int, 10> kSegmentAngles { 18, 54, 90, 126, 162, 198, 234, 270, 306, 342 };
    const std::array<int, 10> SpinAngles = kSegmentAngles;
    float angle = 0;
    engine::GameObject* winPanel = nullptr;
    engine::Label* winptLabel = nullptr;
    engine::GameObject* LimitPanel = nullptr;
    engine::Label* TotalCoin = nullptr;
    bool canspin = false;
    engine::Label* turnleftText = nullptr;

    static constexpr int kSteps = 80;
    static constexpr float kStepDegrees = 30;
    static constexpr double kStepSeconds = 0.02;

    void LimitReached();
    void SpinWheelNow();
    void SpinChances();
    void AfterWonButton();
    void ResetWheel();
    virtual void SpinPrize() = 0;

    bool spinning() const { return isRunning(spin); }

protected:
    void update() override;

    engine::Task Spins();
    // The turns left of this wheel, from the player state.
    virtual int turnsLeft() const = 0;
    virtual int chooseSegment() = 0;
    // The endpoint file of this wheel's turn store: no spin starts while an
    // answer from it is outstanding, so the last turn cannot be played twice.
    virtual std::string_view turnStoreFile() const = 0;
    void showWin();
};
