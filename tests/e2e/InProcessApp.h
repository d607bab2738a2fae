#pragma once

// The app in this process, on the real HTTP client and device, with the scene
// the program builds, loaded. How its frames advance is the test's to choose.

#include "app/ads/AdServices.h"
#include "app/config/AppConfig.h"
#include "app/scene/AppScene.h"

#include "engine/Scene.h"
#include "engine/SettingsStore.h"
#include "platform/ads/SimulatedAds.h"
#include "platform/device/SystemDevice.h"
#include "platform/http/CurlHttpClient.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace e2e {

class InProcessApp {
public:
    // opener stands in for the system's browser opener (xdg-open), which a
    // test should not start. The ads load after a short delay and close
    // themselves, as with no window.
    InProcessApp(const std::string& url, const std::filesystem::path& dataDir, const std::string& opener = "xdg-open")
        : device_(std::make_unique<platform::SystemDevice>(dataDir, opener))
    {
        config_.adLoadDelaySeconds = 0.2;
        config_.adSeconds = 0.5;
        config_.backendBaseUrl = url;
        config_.referralHost = url;
        config_.dataDir = dataDir.string();
        config_.headless = true;
        config_.seed = 0x5eed;
        settings_ = std::make_unique<engine::SettingsStore>((dataDir / "settings.json").string(), &scene.log());
        scene.setSettings(settings_.get());
        scene.provide<platform::Device>(device_.get());
        platform::pumpEachFrame(scene, http_);
        ads_ = provideSimulatedAds(scene, config_, true, 7);
        buildAppScene(scene, config_);
        scene.load();
    }
    InProcessApp(const InProcessApp&) = delete;
    InProcessApp& operator=(const InProcessApp&) = delete;

    std::size_t requestsInFlight() const { return http_.inFlight(); }

private:
    AppConfig config_;
    std::unique_ptr<platform::SystemDevice> device_;
    platform::CurlHttpClient http_;
    std::unique_ptr<engine::SettingsStore> settings_;
    std::unique_ptr<platform::ads::SimulatedAds> ads_;

public:
    // Last, so that it goes first: its components' last hooks still use the
    // settings, the client and the device.
    engine::Scene scene;
};

} // namespace e2e
