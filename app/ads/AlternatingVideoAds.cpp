/*
 * Registers itself as the action Web runs after a coin sync, picks its rewarded placement once in
 * start, and then alternates placements by a counter. joinService comes last in start because it
 * initialises the service with the game id chosen there.
 */
#include "app/ads/AlternatingVideoAds.h"

#include "app/backend/Web.h"
#include "app/config/AppConfig.h"
#include "app/home/objHideManager.h"

#include "engine/Log.h"
#include "engine/Scene.h"
#include "platform/device/Device.h"

void AlternatingVideoAds::awake()
{
    u = this;
    Web::screens.videoAfterCoinSync.set(this, [this] { ShowRewardedVideo(); });
}

void AlternatingVideoAds::onDestroy()
{
    VideoAdsComponent::onDestroy();
    Web::screens.videoAfterCoinSync.clear(this);
    if (u == this)
        u = nullptr;
}

int AlternatingVideoAds::localHour() const
{
    // Without a device the hour is 0, which counts as even.
    auto* device = scene().service<platform::Device>();
    return device ? device->localTime().hour : 0;
}

void AlternatingVideoAds::start()
{
    const int hour = localHour();
    log().info(std::to_string(hour));
    const AppConfig* config = appConfig(scene());
    if (hour % 2 == 0) {
        gameId = config ? config->videoAdGameIdSecondary : std::string();
        mySurfacingId = "Rewarded_Android";
        log().info("its equal to 0");
    } else {
        gameId = config ? config->videoAdGameIdPrimary : std::string();
        mySurfacingId = "rewardedVideoNew";
        log().info("its not equal to 0");
    }
    joinService();
}

void AlternatingVideoAds::ShowRewardedVideo()
{
    if (!objHideManager::o || !objHideManager::o->isshow)
        return;
    // Counted after the test above, so refused calls do not shift the turn. From 1, the first show
    // makes 2 and is rewarded, the second makes 3 and takes the interstitial.
    ++showCounter;
    if (showCounter % 2 == 0) {
        showWhenReady();
        return;
    }
    // No readiness test and no impression report here.
    if (platform::ads::VideoAdService* ads = service())
        ads->show(localHour() % 2 == 1 ? "video" : "Interstitial_Android");
}
