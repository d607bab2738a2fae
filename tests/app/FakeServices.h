#pragma once

// What an app scene finds through its services, all doubles on the virtual
// clock: the fake HTTP client (nothing answers until a test does), a fake
// device, a texture decoder that reads only a PNG's header, the app's settings
// with test hosts, and a settings store in a fresh folder. The scene is the
// last member, so it goes first: its components' last hooks may still use the
// others, as in the app.

#include "app/config/AppConfig.h"

#include "engine/Commands.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SettingsStore.h"
#include "platform/ads/SimulatedAds.h"
#include "platform/device/FakeDevice.h"
#include "platform/http/FakeHttpClient.h"
#include "platform/image/FakeTextureDecoder.h"
#include "tests/platform/TempDir.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace app_test {

inline constexpr const char* kBackend = "https://backend.test";
inline constexpr const char* kReferral = "https://refer.test";

class FakeServices {
public:
    FakeServices()
    {
        config.backendBaseUrl = kBackend;
        config.referralHost = kReferral;
        store = std::make_unique<engine::SettingsStore>((folder.path() / "settings.json").string(), &scene.log());
        scene.setSettings(store.get());
        scene.provide<platform::HttpClient>(&http);
        scene.provide<platform::Device>(&device);
        scene.provide<platform::TextureDecoder>(&decoder);
        scene.provide<AppConfig>(&config);
        scene.addHandOver([this] { http.pump(); });
    }
    FakeServices(const FakeServices&) = delete;
    FakeServices& operator=(const FakeServices&) = delete;

    static constexpr double kFrame = 1.0 / 60.0;

    void frame() { scene.frame(kFrame); }
    void runFor(double seconds) { scene.runFor(seconds, kFrame); }

    // A scripted operation, as the app's command line runs it, then a frame.
    void call(const std::string& className, const std::string& operation, std::optional<int> argument = {})
    {
        const engine::Commands::Operation* op = scene.commands().operation(className, operation);
        if (!op)
            throw std::logic_error("no operation " + className + "." + operation);
        (*op)(argument);
        frame();
    }
    engine::GameObject& object(const std::string& name)
    {
        engine::GameObject* found = scene.find(name);
        if (!found)
            throw std::logic_error("no object " + name);
        return *found;
    }

    // Coin syncs leave one at a time: answers the one under way, and each
    // that waited behind it, a frame after each, until none is left. With no
    // body each fails, which changes nothing and lets the next go.
    void answerCoinSyncs(const std::optional<std::string>& body = std::nullopt)
    {
        for (bool more = true; more;) {
            more = false;
            for (std::size_t index : http.find("/SyncCoin.php")) {
                if (http.request(index).finished)
                    continue;
                if (body)
                    http.answer(index, *body);
                else
                    http.fail(index);
                scene.frame(kFrame);
                more = true;
                break;
            }
        }
    }

    // The debug log's lines from a mark on.
    std::size_t logMark() { return scene.log().entries().size(); }
    std::vector<std::string> logSince(std::size_t mark)
    {
        std::vector<std::string> lines;
        const auto& entries = scene.log().entries();
        for (std::size_t i = mark; i < entries.size(); ++i)
            lines.push_back(entries[i].text);
        return lines;
    }

    // A player whose device has logged in before: no login runs.
    void registerPlayer(const std::string& email) { store->setString("Email", email); }
    void registerPlayer() { registerPlayer(device.identifier); }

    testing_support::TempDir folder;
    std::unique_ptr<engine::SettingsStore> store;
    platform::FakeHttpClient http;
    platform::FakeDevice device;
    platform::FakeTextureDecoder decoder;
    AppConfig config;
    engine::Scene scene;
};

// The simulated ad SDKs of a test that wants them. Listed as a base before
// FakeServices, they are made first and go after the scene that calls them.
struct SimulatedAdSdks {
    platform::ads::SimulatedAdSettings adSettings;
    std::unique_ptr<platform::ads::SimulatedAds> ads;
};

} // namespace app_test
