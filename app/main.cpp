// zorvane: the app. Reads its settings, opens the window (or runs headless),
// builds the scene and runs the loop.

#include "app/AppHost.h"
#include "app/AppRunner.h"
#include "app/ads/AdServices.h"
#include "app/ScriptedHost.h"
#include "app/config/AppConfig.h"
#include "app/scene/AppScene.h"

#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SettingsStore.h"
#include "engine/ui/EventSystem.h"
#include "platform/device/SystemDevice.h"
#include "platform/ads/SimulatedAds.h"
#include "platform/http/CurlHttpClient.h"
#include "platform/push/PermissionCard.h"
#include "platform/push/SimulatedPush.h"
#include "platform/script/ScriptPlayer.h"
#include "platform/sdl/ClipboardShare.h"
#include "platform/sdl/SdlHost.h"
#include "platform/sdl/SdlTextureDecoder.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <random>

namespace {

// The SDL window as the loop's host.
class WindowHost final : public AppHost {
public:
    explicit WindowHost(platform::SdlHost& window) : window_(window) { }
    bool pollEvents(engine::Scene& scene) override { return window_.pollEvents(scene); }
    void present(engine::Scene& scene) override { window_.present(scene); }

private:
    platform::SdlHost& window_;
};

} // namespace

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
    // Downloaded pictures are decoded headless too: the scene is the same.
    platform::sdl::SdlTextureDecoder pictureDecoder;
    // No push service on this platform: our simulated one. Without a window
    // its permission prompt answers "not now" at once; an answer given in the
    // window is kept for later runs.
    platform::SimulatedPush push({}, device->dataDirectory() / "push-permission");
    std::unique_ptr<engine::SettingsStore> settings;

    platform::ScriptPlayer script;
    if (!config.scriptFile.empty() && !script.loadFile(config.scriptFile)) {
        std::fprintf(stderr, "zorvane: script: %s\n", script.error()->c_str());
        return 1;
    }

    // The window before the scene, so the first frame can be drawn at once.
    std::unique_ptr<platform::SdlHost> window;
    if (!config.headless) {
        std::string error;
        platform::WindowOptions options;
        options.width = config.windowWidth;
        options.height = config.windowHeight;
        window = platform::SdlHost::open(options, error);
        if (!window)
            std::fprintf(stderr, "zorvane: no window (%s): running headless\n", error.c_str());
    }

    // Outlive the scene too, as the other platform objects.
    platform::ClipboardShare clipboard;
    std::unique_ptr<platform::ads::SimulatedAds> ads;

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
    scene.provide<platform::TextureDecoder>(&pictureDecoder);
    platform::pumpEachFrame(scene, http);
    if (window) {
        push.setPresenter([&scene](platform::PushService::PromptHandler answer) {
            platform::showPermissionCard(scene, std::move(answer));
        });
    }
    scene.provide<platform::PushService>(&push);
    // With no window nobody closes an ad: it closes itself after its time.
    ads = provideSimulatedAds(scene, config, !window, std::random_device {}());
    shareScreenWithPush(scene, *ads, push);
    // The desktop's share sheet is the clipboard, which needs the window.
    if (window)
        scene.provide<platform::Share>(&clipboard);
    // Pointer events reach buttons, fields and toggles, with or without a window.
    engine::ui::EventSystem::install(scene);

    buildAppScene(scene, config);

    if (window)
        script.setScreenshotter([&](const std::string& path) { return window->screenshot(scene, path); });
    HeadlessHost headless;
    std::optional<WindowHost> windowHost;
    if (window)
        windowHost.emplace(*window);
    AppHost& base = window ? static_cast<AppHost&>(*windowHost) : headless;
    ScriptedHost scripted(base, script, *device);
    AppHost& host = config.scriptFile.empty() ? base : scripted;

    AppRunner runner(scene, host, device.get(),
        AppRunner::Limits { config.runSeconds, window ? static_cast<double>(window->refreshRate()) : 60.0 });
    AppRunner::installSignalHandlers();
    int status = runner.run();
    return script.error() ? 1 : status;
}
