/*
 * Runs a wheel from the tap to the prize: SpinWheelNow starts the Spins task, which turns the
 * wheel, asks the subclass for a segment, stops there and calls SpinPrize. update rewrites the
 * labels and lets LimitReached set canspin and LimitPanel from turnsLeft.
 */
#include "app/activities/WheelScreen.h"

#include "app/activities/PrizeBand.h"
#include "app/backend/Web.h"
#include "app/core/GameManager.h"

#include <cmath>
#include <string>

void WheelScreen::update()
{
    if (!GameManager::GM)
        return;
    const int turns = turnsLeft();
    if (turns > 0)
        canspin = true;
    if (turnleftText)
        turnleftText->text = std::to_string(turns) + " Chances Left";
    if (TotalCoin)
        TotalCoin->text = coinText(GameManager::GM->MyGameCoin);
    LimitReached();
}

void WheelScreen::LimitReached()
{
    if (!GameManager::GM)
        return;
    const bool turnsLeftNow = turnsLeft() > 0;
    if (LimitPanel)
        LimitPanel->setActive(!turnsLeftNow);
    canspin = turnsLeftNow;
}

void WheelScreen::SpinWheelNow()
{
    if (!canspin || spinning())
        return;
    if (Web::w && Web::w->requestOutstanding(turnStoreFile()))
        return;
    spin = startTask(Spins());
}

engine::Task WheelScreen::Spins()
{
    // 80 steps of 30 degrees make 2400, six full turns and 240 degrees more, in about 1.6 s; fmod
    // keeps the angle below 360.
    int step = 0;
    do {
        if (Wheel)
            Wheel->layout.rotationZ = std::fmod(Wheel->layout.rotationZ + kStepDegrees, 360.0f);
        co_await engine::WaitSeconds { kStepSeconds };
        ++step;
    } while (step < kSteps);

    const int index = chooseSegment();
    angle = static_cast<float>(SpinAngles[static_cast<std::size_t>(index)]);
    if (Wheel)
        Wheel->layout.rotationZ = angle;
    // SpinPrize runs while spin still holds this task; clearing the handle comes last.
    SpinPrize();
    spin = {};
}

void WheelScreen::SpinChances()
{
    if (GameManager::GM && turnsLeft() <= 0)
        LimitReached();
}

void WheelScreen::AfterWonButton()
{
    SpinChances();
}

void WheelScreen::ResetWheel()
{
    stopAllTasks();
    spin = {};
}

void WheelScreen::showWin()
{
    if (winptLabel)
        winptLabel->text = std::to_string(winptGame);
    if (winPanel)
        winPanel->setActive(true);
}
