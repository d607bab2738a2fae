#pragma once

#include <cstdint>
#include <memory>

namespace engine {
class Scene;
}
namespace platform {
class SimulatedPush;
}
namespace platform::ads {
class SimulatedAds;
}
struct AppConfig;

// Makes this desktop's simulated ad SDKs from the settings and provides them
// (and their stage) to the scene, pumped once per frame. The result must
// outlive the scene. With no window nobody closes an ad, so each closes
// itself when its countdown has run out. The data folder keeps whether its
// first run is over. A tap on an ad opens the advertiser's page through the
// scene's device; the back key goes to the ad on screen (closing it once it
// may be closed) and never to the screen behind it.
std::unique_ptr<platform::ads::SimulatedAds> provideSimulatedAds(engine::Scene& scene, const AppConfig& config,
    bool closesItself, std::uint64_t seed);

// The push SDK's permission prompt and the ads take turns with the screen:
// the prompt waits while an ad is up, and no ad goes up while it is open.
// Both must outlive the scene.
void shareScreenWithPush(engine::Scene& scene, platform::ads::SimulatedAds& ads, platform::SimulatedPush& push);
