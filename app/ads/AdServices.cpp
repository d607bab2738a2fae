/*
 * Copies the ad settings from AppConfig into one SimulatedAds object and registers its four
 * services with the scene as raw pointers.
 */
#include "app/ads/AdServices.h"

#include "app/config/AppConfig.h"

#include "engine/Scene.h"
#include "platform/ads/SimulatedAds.h"

std::unique_ptr<platform::ads::SimulatedAds> provideSimulatedAds(engine::Scene& scene, const AppConfig& config,
    bool closesItself, std::uint64_t seed)
{
    platform::ads::SimulatedAdSettings settings;
    settings.loadDelaySeconds = config.adLoadDelaySeconds;
    settings.fillRate = config.adFillRate;
    settings.failureRate = config.adFailureRate;
    settings.adSeconds = config.adSeconds;
    settings.interstitialMinIntervalSeconds = config.interstitialMinIntervalSeconds;
    settings.videoPlacements = config.videoAdPlacements;
    auto ads = std::make_unique<platform::ads::SimulatedAds>(scene.clock(), std::move(settings), seed);
    ads->stage().setClosesItself(closesItself);
    scene.provide<platform::ads::MediationSdk>(&ads->mediation());
    scene.provide<platform::ads::VideoAdService>(&ads->videoAds());
    scene.provide<platform::ads::AdNetwork>(&ads->adNetwork());
    scene.provide<platform::ads::AdStage>(&ads->stage());
    // Moving the unique_ptr to the caller leaves the object where it is, so this raw pointer and
    // the four above stay valid for as long as the caller keeps the result.
    scene.addHandOver([raw = ads.get()] { raw->pump(); });
    return ads;
}
