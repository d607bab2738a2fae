#include "app/activities/WatchandWin.h"

#include "app/ads/RewardedVideoAdScene.h"
#include "app/backend/Web.h"
#include "app/core/GameManager.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "protocol/Endpoints.h"

void WatchandWin::onEnable()
{
    if (Web::w)
        Web::w->WatchWinData();
}

void WatchandWin::onClickWinButton()
{
    Web* web = Web::w;
    if (!web)
        return;
    // The last turn must not be used twice while its answer is on its way.
    if (web->requestOutstanding(protocol::endpoint::kWatchWinDecrease))
        return;
    // A reward whose video never came is still owed: play again, no new turn.
    if (web->WatchWinPoint != "0") {
        playVideo();
        return;
    }
    if (!GameManager::GM || GameManager::GM->WatchAndWin <= 0) {
        if (errPanel)
            errPanel->setActive(true);
        return;
    }
    web->WatchWinPoint = kPrize;
    web->WatchWinDecrease();
    playVideo();
}

void WatchandWin::playVideo()
{
    Web* web = Web::w;
    if (web->watchwinLoading)
        web->watchwinLoading->setActive(true);
    RewardedVideoAdScene* video = adsSystem ? adsSystem->getComponent<RewardedVideoAdScene>() : nullptr;
    if (!video) {
        log().info("WatchandWin: adsSystem has no rewarded video; the reward stays pending");
        return;
    }
    video->LoadRewardedVideo();
}
