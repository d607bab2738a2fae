/*
 * Chooses the segment by balance band before the wheel turns, then reads the prize back from the
 * angle at which it rests, stores coins and turn if Web exists, and shows the win.
 */
#include "app/activities/SpinWheel.h"

#include "app/activities/PrizeBand.h"
#include "app/backend/Web.h"
#include "app/core/GameManager.h"

#include "engine/Log.h"
#include "engine/Random.h"

#include <cmath>
#include <string>

void SpinWheel::awake()
{
    s = this;
}

void SpinWheel::onDestroy()
{
    if (s == this)
        s = nullptr;
}

int SpinWheel::turnsLeft() const
{
    return GameManager::GM->SpinTurnLeft;
}

int SpinWheel::prizeAtAngle(float degrees)
{
    for (std::size_t i = 0; i < kSegmentAngles.size(); ++i) {
        // The match is exact: an angle even slightly off a listed one finds no prize.
        if (static_cast<float>(kSegmentAngles[i]) == degrees)
            return kPrizes[i];
    }
    return 0;
}

int SpinWheel::chooseSegment()
{
    // Near the withdrawal minimum only the two smallest segments (5 and 0
    // coins) remain, and above the upper threshold only the empty one.
    switch (prizeBandFor(GameManager::GM ? GameManager::GM->MyGameCoin : 0.0f)) {
    case PrizeBand::Token:
        return random().intRange(8, 10);
    case PrizeBand::Nothing:
        return 9;
    case PrizeBand::Full:
        break;
    }
    // 5 coins stand at indexes 0 and 8, so two of the ten segments pay that amount.
    return random().intRange(0, 10);
}

void SpinWheel::SpinPrize()
{
    // The sign is dropped, so an angle held as negative degrees finds the same entry as its
    // positive.
    winptGame = prizeAtAngle(std::fabs(angle));
    log().info(std::to_string(winptGame));
    if (Web::w) {
        Web::w->StoreCoin(winptGame);
        Web::w->SpinDataStore();
    }
    showWin();
}
