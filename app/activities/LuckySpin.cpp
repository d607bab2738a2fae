/*
 * Supplies the lucky wheel's turns, its random segment and its prize. SpinPrize() never looks at
 * the segment: the spin count decides whether to pay, and the balance band how much.
 */
#include "app/activities/LuckySpin.h"

#include "app/activities/PrizeBand.h"
#include "app/backend/Web.h"
#include "app/core/GameManager.h"

#include "engine/Random.h"

#include <algorithm>

void LuckySpin::awake()
{
    l = this;
}

void LuckySpin::onDestroy()
{
    // A newer screen may already have replaced this one in l, and its pointer must survive.
    if (l == this)
        l = nullptr;
}

int LuckySpin::turnsLeft() const
{
    return GameManager::GM->LuckySpinTurn;
}

int LuckySpin::chooseSegment()
{
    return random().intRange(0, 10);
}

void LuckySpin::SpinPrize()
{
    // n is the count before this spin, so the third spin has n = 2, which is in kLuckyCounts.
    const int n = count++;
    const bool lucky = std::find(kLuckyCounts.begin(), kLuckyCounts.end(), n) != kLuckyCounts.end();
    winptGame = 0;
    if (lucky) {
        switch (prizeBandFor(GameManager::GM ? GameManager::GM->MyGameCoin : 0.0f)) {
        case PrizeBand::Full:
            winptGame = kLuckyPrize;
            break;
        case PrizeBand::Token:
            winptGame = kTokenPrize;
            break;
        case PrizeBand::Nothing:
            winptGame = 0;
            break;
        }
    }
    if (Web::w) {
        Web::w->StoreCoin(winptGame);
        Web::w->LuckySpinDataStore();
    }
    showWin();
}
