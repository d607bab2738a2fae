/*
 * Joins the video-ad service as a listener, shows one placement on request and leaves the service
 * on destruction. A derived class must have filled in gameId before joinService() and
 * mySurfacingId before showWhenReady().
 */
#include "app/ads/VideoAdsComponent.h"

#include "app/backend/Web.h"

#include "engine/Log.h"
#include "engine/Scene.h"

void VideoAdsComponent::OnVideoAdsReady(const std::string&) { }

void VideoAdsComponent::OnVideoAdsDidStart(const std::string&) { }

void VideoAdsComponent::OnVideoAdsDidError(const std::string&) { }

void VideoAdsComponent::OnVideoAdsDidFinish(const std::string&, platform::ads::ShowResult result)
{
    // Skipped and finished alike pay nothing.
    if (result == platform::ads::ShowResult::Failed)
        log().warning(kDidNotFinish);
}

platform::ads::VideoAdService* VideoAdsComponent::service() const
{
    return scene().service<platform::ads::VideoAdService>();
}

void VideoAdsComponent::joinService()
{
    platform::ads::VideoAdService* ads = service();
    if (!ads) {
        log().info("Video ads: no video-ad service on this platform");
        return;
    }
    // Added before initialize(), so that a callback caused by the initialisation already finds its
    // listener.
    ads->addListener(this);
    ads->initialize(gameId, testMode);
}

void VideoAdsComponent::showWhenReady()
{
    platform::ads::VideoAdService* ads = service();
    // A request made too early is logged and dropped; OnVideoAdsReady() does not take it up later.
    if (!ads || !ads->isReady(mySurfacingId)) {
        log().info(kNotReady);
        return;
    }
    ads->show(mySurfacingId);
    if (Web::w)
        Web::w->impressionStore();
}

// A derived onDestroy() must call this one, or the service would keep a listener that no longer
// exists.
void VideoAdsComponent::onDestroy()
{
    if (platform::ads::VideoAdService* ads = service())
        ads->removeListener(this);
}
