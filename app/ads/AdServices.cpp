/*
 * Builds the simulated ad SDKs from the app's settings and ties them to the scene.
 * provideSimulatedAds creates them, publishes their services and adds a hand-over that routes the
 * back key and then pumps them. shareScreenWithPush is a second step on the finished ads: it gives
 * ads and push prompt a callback each to ask whether the other has the screen.
 */
#include "app/ads/AdServices.h"

#include "app/config/AppConfig.h"

#include "engine/Input.h"
#include "engine/Scene.h"
#include "platform/ads/SimulatedAds.h"
#include "platform/device/Device.h"
#include "platform/push/SimulatedPush.h"

#include <filesystem>

namespace {

platform::ads::AdPacing pacingOf(const AppConfig& config)
{
    platform::ads::AdPacing pacing;
    // The one setting kept in minutes: 2 becomes 120 seconds.
    pacing.firstRunQuietSeconds = config.adFirstRunQuietMinutes * 60;
    pacing.startQuietSeconds = config.adStartQuietSeconds;
    pacing.minSecondsBetweenAds = config.adMinSecondsBetween;
    pacing.resultReadableSeconds = config.adResultReadableSeconds;
    return pacing;
}

// On a phone the back key goes to the ad's own screen: it closes the ad once
// it may be closed, and the app under it never hears of it.
void backKeyToTheAd(engine::Scene& scene, platform::ads::AdStage& stage)
{
    engine::Input& input = scene.input();
    if (!stage.current() || !(input.keyDown(engine::Key::Escape) || input.key(engine::Key::Escape)))
        return;
    // Closing is tied to the first frame of a press, so holding the key does not ask again. The
    // swallow below runs either way, also while the ad may not be closed yet.
    if (input.keyDown(engine::Key::Escape))
        stage.close();
    input.swallow(engine::Key::Escape);
}

} // namespace

std::unique_ptr<platform::ads::SimulatedAds> provideSimulatedAds(engine::Scene& scene, const AppConfig& config,
    bool closesItself, std::uint64_t seed)
{
    platform::ads::SimulatedAdSettings settings;
    settings.loadDelaySeconds = config.adLoadDelaySeconds;
    settings.fillRate = config.adFillRate;
    settings.failureRate = config.adFailureRate;
    settings.adSeconds = config.adSeconds;
    settings.pacing = pacingOf(config);
    if (!config.dataDir.empty())
        settings.stateFile = std::filesystem::path(config.dataDir) / "ads-first-run";
    settings.videoPlacements = config.videoAdPlacements;
    auto ads = std::make_unique<platform::ads::SimulatedAds>(scene.clock(), std::move(settings), seed);
    platform::ads::AdStage& stage = ads->stage();
    stage.setClosesItself(closesItself);
    // The device is looked up at the tap, so it may be provided after this call; without one the
    // tap opens nothing.
    stage.setOpener([&scene](const std::string& address) {
        if (auto* device = scene.service<platform::Device>())
            device->openUrl(address);
    });
    scene.provide<platform::ads::MediationSdk>(&ads->mediation());
    scene.provide<platform::ads::VideoAdService>(&ads->videoAds());
    scene.provide<platform::ads::AdNetwork>(&ads->adNetwork());
    scene.provide<platform::ads::AdStage>(&stage);
    // The back key comes before the pump, so a close is already made when the same frame's pump
    // runs. The raw pointer stays valid when the returned unique_ptr is moved, but not once it is
    // destroyed.
    scene.addHandOver([&scene, raw = ads.get()] {
        backKeyToTheAd(scene, raw->stage());
        raw->pump();
    });
    return ads;
}

void shareScreenWithPush(engine::Scene& scene, platform::ads::SimulatedAds& ads, platform::SimulatedPush& push)
{
    platform::ads::AdStage& stage = ads.stage();
    push.setScreenTaken([&stage] { return stage.current().has_value(); });
    stage.setHeldBy([&push] { return push.prompting(); });
    scene.addHandOver([&push] { push.pump(); });
}
