#pragma once

#include <cstdint>
#include <optional>

namespace engine {
class Scene;
}
namespace platform {
class Device;
}
class AppHost;

// The app's main loop: loads the scene, then runs frames paced at 60 a
// second on real time, each advancing the scene's clock by the real time
// elapsed, until the app quits, the host closes, a stop is requested
// (SIGINT, SIGTERM) or the run's time limit has passed.
class AppRunner {
public:
    struct Limits {
        // Real seconds from the start of run(); 0 runs exactly one frame.
        std::optional<double> runSeconds;
        double framesPerSecond = 60.0;
    };

    AppRunner(engine::Scene& scene, AppHost& host, platform::Device* device, Limits limits);

    // The exit status: 0 for every orderly end.
    int run();
    std::uint64_t framesRun() const { return frames_; }

    // Safe to call from a signal handler.
    static void requestStop(int signalNumber);
    // SIGINT and SIGTERM end the loop after the frame in progress.
    static void installSignalHandlers();
    // For a loop that runs again in the same process (tests, benchmarks).
    static void clearStopRequest();

private:
    engine::Scene& scene_;
    AppHost& host_;
    platform::Device* device_;
    Limits limits_;
    std::uint64_t frames_ = 0;
};
