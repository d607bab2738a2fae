#include "app/activities/DailyWin.h"

#include "app/backend/Web.h"
#include "app/core/GameManager.h"

#include "engine/GameObject.h"
#include "protocol/Endpoints.h"

void DailyWin::OnclickDailyWin()
{
    // While the last daily turn's store is unanswered the count may be stale.
    if (Web::w && Web::w->requestOutstanding(protocol::endpoint::kDailyStore))
        return;
    const std::int32_t turns = GameManager::GM ? GameManager::GM->DailyWinTurnLeft : 0;
    // Only a reward spends the visit's tap: a button that went dead after
    // the first collect left the player with no word of why.
    if (turns <= 0) {
        if (LimitPanel)
            LimitPanel->setActive(true);
        return;
    }
    if (count != 1)
        return;
    count = 0;
    if (turns != 1)
        return;
    winPoints = kPrize;
    if (WinPointLabel)
        WinPointLabel->text = std::to_string(kPrize);
    if (WinPanel)
        WinPanel->setActive(true);
    if (Web::w) {
        Web::w->StoreCoin(kPrize);
        Web::w->DailyDataStore();
    }
}

void DailyWin::onEnable()
{
    // Each visit may claim the day's reward; the server's turn decides.
    count = 1;
}
