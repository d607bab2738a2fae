#pragma once

#include "platform/ads/AdNetwork.h"
#include "platform/ads/AdStage.h"
#include "platform/ads/MediationSdk.h"
#include "platform/ads/VideoAdService.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace engine {
class Clock;
}

namespace platform::ads {

// How the simulated SDKs behave; the app's config sets them, tests choose.
struct SimulatedAdSettings {
    // From a load request to its ad (or its failure).
    double loadDelaySeconds = 2;
    // Of the requests that do not fail, the share that bring an ad.
    double fillRate = 1;
    // The share of load requests (and of video shows) that fail with an
    // error.
    double failureRate = 0;
    // How long a full-screen ad runs before it can be closed.
    double adSeconds = 5;
    // When full-screen ads may go up, whichever SDK has one.
    AdPacing pacing;
    // Marks the data folder's first run as over, for later runs; none: every
    // run is a first run.
    std::filesystem::path stateFile;
    // The video-ad service's placements, loaded once it is initialised.
    std::vector<std::string> videoPlacements;
};

// Our own stand-ins for an ad mediation SDK, a video-ad service and an ad
// network, written from what the app expects of them: ads load after a
// delay, with a fill rate and a failure rate, show on the shared stage and
// call back on the main thread, from pump() or from the stage's clicks.
class SimulatedAds {
public:
    // The clock is the scene's; it must outlive this, and this must outlive
    // every ad object it made.
    SimulatedAds(const engine::Clock& clock, SimulatedAdSettings settings, std::uint64_t seed);
    ~SimulatedAds();
    SimulatedAds(const SimulatedAds&) = delete;
    SimulatedAds& operator=(const SimulatedAds&) = delete;

    MediationSdk& mediation();
    VideoAdService& videoAds();
    AdNetwork& adNetwork();
    AdStage& stage() { return stage_; }
    // May change while running (a network that comes back, say).
    SimulatedAdSettings& settings();

    // Fires what has come due and runs the stage; once per frame.
    void pump();

    // Whether this is the data folder's first run (decided at construction).
    bool firstRun() const { return firstRun_; }

    // The shared machinery of the three.
    class Core;

private:
    bool firstRun_ = true;
    AdStage stage_;
    std::unique_ptr<Core> core_;
    class Mediation;
    class Video;
    class Network;
    std::unique_ptr<Mediation> mediation_;
    std::unique_ptr<Video> video_;
    std::unique_ptr<Network> network_;
};

} // namespace platform::ads
