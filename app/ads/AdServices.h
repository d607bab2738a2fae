#pragma once

#include <cstdint>
#include <memory>

namespace engine {
class Scene;
}
namespace platform::ads {
class SimulatedAds;
}
struct AppConfig;

// Makes this desktop's simulated ad SDKs from the settings and provides them
// (and their stage) to the scene, pumped once per frame. The result must
// outlive the scene. With no window nobody closes an ad, so each closes
// itself when its countdown has run out.
std::unique_ptr<platform::ads::SimulatedAds> provideSimulatedAds(engine::Scene& scene, const AppConfig& config,
    bool closesItself, std::uint64_t seed);
