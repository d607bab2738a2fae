#include "app/ads/RewardVideoAds.h"

#include "app/config/AppConfig.h"

#include "engine/Scene.h"

void RewardVideoAds::awake()
{
    // Lives on an object of its own that the scene keeps for the whole run.
    u = this;
    if (const AppConfig* config = appConfig(scene()))
        gameId = config->videoAdGameIdPrimary;
}

void RewardVideoAds::start()
{
    joinService();
}

void RewardVideoAds::ShowRewardedVideo()
{
    showWhenReady();
}

void RewardVideoAds::onDestroy()
{
    VideoAdsComponent::onDestroy();
    if (u == this)
        u = nullptr;
}
