// zorvane: the app. Reads its settings, builds the scene and runs the loop.

#include "app/AppHost.h"
#include "app/AppRunner.h"
#include "app/config/AppConfig.h"
#include "app/scene/AppScene.h"

#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SettingsStore.h"
#include "platform/device/SystemDevice.h"
#include "platform/http/CurlHttpClient.h"

#include <cstdio>
#include <exception>
#include <memory>

int main(int argc, char** argv)
{
    ConfigOutcome outcome = loadAppConfig(argc, argv);
    if (!outcome.config) {
        std::fputs(outcome.message.c_str(), outcome.exitCode == 0 ? stdout : stderr);
        return outcome.exitCode;
    }
    const AppConfig& config = *outcome.config;

    // Platform objects outlive the scene: components may use them until the
    // scene's last destroy hook.
    std::unique_ptr<platform::SystemDevice> device;
    try {
        device = std::make_unique<platform::SystemDevice>(config.dataDir);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zorvane: %s\n", error.what());
        return 1;
    }
    platform::CurlHttpClient http;
    std::unique_ptr<engine::SettingsStore> settings;

    engine::Scene scene;
    engine::Log& log = scene.log();
    // A long run would otherwise keep every line in memory.
    log.keepInMemory(false);
    if (config.logFile.empty()) {
        log.toStandardError(true);
    } else if (!log.toFile(config.logFile)) {
        std::fprintf(stderr, "zorvane: cannot write the log file %s\n", config.logFile.c_str());
        return 1;
    }

    settings = std::make_unique<engine::SettingsStore>((device->dataDirectory() / "settings.json").string(), &log);
    scene.setSettings(settings.get());
    scene.provide<platform::Device>(device.get());
    platform::pumpEachFrame(scene, http);

    buildAppScene(scene, config);

    HeadlessHost headless;
    if (!config.headless)
        log.info("no window in this build yet: running headless");
    AppRunner runner(scene, headless, device.get(), AppRunner::Limits { config.runSeconds });
    AppRunner::installSignalHandlers();
    return runner.run();
}
