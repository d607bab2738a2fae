/*
 * Drives the app from load to exit: once the scene is loaded, each pass checks for a stop request,
 * waits for the frame's time, polls the host, advances the scene and presents it. A quit or the
 * time limit is noticed only after a frame, while a stop request or a closed window ends the run
 * before the next one. The stop flag belongs to the whole process and outlives run(), so a request
 * left from an earlier run ends the next one before its first frame.
 */
#include "app/AppRunner.h"

#include "app/AppHost.h"

#include "engine/FramePacer.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "platform/device/Device.h"

#include <chrono>
#include <csignal>
#include <sstream>
#include <string>

namespace {

// A signal can interrupt the loop at any point, so the flag has a type that a handler may write.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void onStopSignal(int signalNumber)
{
    AppRunner::requestStop(signalNumber);
}

} // namespace

AppRunner::AppRunner(engine::Scene& scene, AppHost& host, platform::Device* device, Limits limits)
    : scene_(scene), host_(host), device_(device), limits_(limits)
{
}

void AppRunner::requestStop(int signalNumber)
{
    // 0 means no request, so a request made with 0 is kept as -1 and still ends the loop.
    stopSignal = signalNumber == 0 ? -1 : signalNumber;
}

void AppRunner::clearStopRequest()
{
    stopSignal = 0;
}

void AppRunner::installSignalHandlers()
{
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int AppRunner::run()
{
    using Clock = std::chrono::steady_clock;
    const auto begin = Clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - begin).count(); };

    // The start hooks run here, the public-address fetch among them.
    scene_.load();
    // The first frame runs at once, on the real time since the load ended;
    // the pacer takes over from there.
    const auto loaded = Clock::now();
    std::optional<engine::FramePacer> pacer;
    while (true) {
        if (stopSignal != 0) {
            scene_.log().info("stopping: signal " + std::to_string(stopSignal));
            return 0;
        }
        double seconds = 0;
        if (pacer) {
            seconds = pacer->waitForNextFrame();
        } else {
            seconds = std::chrono::duration<double>(Clock::now() - loaded).count();
            // Created only now, so the first frame does not wait for the pacer.
            pacer.emplace(limits_.framesPerSecond);
        }
        if (!host_.pollEvents(scene_)) {
            scene_.log().info("stopping: the window was closed");
            return 0;
        }
        scene_.frame(seconds);
        host_.present(scene_);
        ++frames_;
        if (device_ && device_->quitRequested()) {
            scene_.log().info("stopping: the app quit");
            return 0;
        }
        // Elapsed time includes the load: with a limit of 5 s and a load of 2 s, about 3 s are
        // left for frames.
        if (limits_.runSeconds && elapsed() >= *limits_.runSeconds) {
            std::ostringstream text;
            text << "stopping: the run's " << *limits_.runSeconds << " s are over";
            scene_.log().info(text.str());
            return 0;
        }
    }
}
