#pragma once

// A headless scene with the real player state, backend client, visibility
// switch, video ads, mediation manager and the ad network's rewarded video,
// on the fake HTTP client, a fake device and this desktop's simulated ad SDKs,
// all on the virtual clock. Nothing answers a request until a test does.

#include "app/ads/AlternatingVideoAds.h"
#include "app/ads/MediationAdsManager.h"
#include "app/ads/RewardedVideoAdScene.h"
#include "app/backend/Web.h"
#include "app/config/AppConfig.h"
#include "app/core/GameManager.h"
#include "app/home/objHideManager.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SettingsStore.h"
#include "engine/Widgets.h"
#include "platform/ads/SimulatedAds.h"
#include "platform/device/FakeDevice.h"
#include "platform/http/FakeHttpClient.h"
#include "tests/app/FakeServices.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace reward_test {

inline constexpr const char* kFolder = "https://backend.test/zorvane2/NewDesign/";

class RewardScene : public app_test::SimulatedAdSdks, public app_test::FakeServices {
public:
    static constexpr double kFrame = 1.0 / 60.0;

    RewardScene()
    {
        adSettings.loadDelaySeconds = 1;
        adSettings.adSeconds = 5;
        // Unpaced unless a test paces them.
        adSettings.pacing = platform::ads::AdPacing::none();
        adSettings.videoPlacements = config.videoAdPlacements;
        scene.addHandOver([this] {
            if (ads)
                ads->pump();
        });
    }

    // The SDKs with the settings chosen so far, then the objects; the
    // registered player unless told otherwise. Start hooks run at load().
    void build(bool registered = true)
    {
        ads = std::make_unique<platform::ads::SimulatedAds>(scene.clock(), adSettings, 1);
        ads->stage().setClosesItself(closesItself);
        scene.provide<platform::ads::MediationSdk>(&ads->mediation());
        scene.provide<platform::ads::VideoAdService>(&ads->videoAds());
        scene.provide<platform::ads::AdNetwork>(&ads->adNetwork());
        scene.provide<platform::ads::AdStage>(&ads->stage());
        if (registered)
            registerPlayer();

        engine::GameObject& webObject = scene.createObject("Web");
        web = &webObject.addComponent<Web>();
        engine::GameObject& adsObject = webObject.createChild("AdsManager");
        rewarded = &adsObject.addComponent<RewardedVideoAdScene>();
        rewarded->statusLabel = &adsObject.createChild("Status").addComponent<engine::Label>();
        adsObject.setActive(false);
        web->AdsManager = &adsObject;
        web->watchwinLoading = &scene.createObject("WatchWinLoading");
        web->watchwinLoading->setActive(false);
        web->WatchwinPanel = &scene.createObject("WatchWinPanel");
        web->WatchwinPanel->setActive(false);

        videoAds = &scene.createObject("VideoAds").addComponent<AlternatingVideoAds>();
        if (withMediation)
            mediation = &scene.createObject("MediationAds").addComponent<MediationAdsManager>();
        gm = &scene.createObject("GameManager").addComponent<GameManager>();
        visibilityObject = &scene.createObject("VisibilitySwitch");
        visibility = &visibilityObject->addComponent<objHideManager>();
    }

    void load() { scene.load(); }
    void frame() { scene.frame(kFrame); }
    void runFor(double seconds) { scene.runFor(seconds, kFrame); }

    // The slash ties the search to the start of a file name; without it, a name such as "Coin.php"
    // could also find "SyncCoin.php".
    std::vector<std::size_t> sent(const std::string& file) { return http.find("/" + file); }
    std::size_t sentCount(const std::string& file) { return sent(file).size(); }
    std::string lastBody(const std::string& file)
    {
        auto found = sent(file);
        // Gives a readable mismatch when nothing was sent, and stays distinct from a request whose
        // body is empty.
        return found.empty() ? std::string("(none)") : http.requests()[found.back()].body;
    }
    // Every unanswered request to that file, answered with the same body.
    void answerAll(const std::string& file, const std::string& body)
    {
        // The list is taken once, before the answers go out, so a request sent in reaction to one
        // of them stays open until a later call.
        for (std::size_t index : sent(file)) {
            if (!http.request(index).finished)
                http.answer(index, body);
        }
        // Hands the answers to their callbacks. The frame runs even when nothing matched, so each
        // call moves the clock on by 1/60 s.
        frame();
    }
    bool unanswered(const std::string& file)
    {
        for (std::size_t index : sent(file)) {
            if (!http.requests()[index].finished)
                return true;
        }
        return false;
    }
    // The coin amounts of the coin syncs sent so far, in order.
    std::vector<std::string> coinSyncs()
    {
        std::vector<std::string> amounts;
        for (std::size_t index : sent("SyncCoin.php")) {
            const std::string& body = http.requests()[index].body;
            // Takes what follows the last '=': "Email=test-device&CoinA=10" gives "10". A body
            // without '=' comes back whole, because npos + 1 wraps round to 0.
            amounts.push_back(body.substr(body.rfind('=') + 1));
        }
        return amounts;
    }

    // Needs build() to have run, as ads is null until then.
    platform::ads::AdStage& stage() { return ads->stage(); }
    std::string onStage()
    {
        auto current = stage().current();
        // The same "network:placement" form that tests compare with, or an empty string when no ad
        // is up.
        return current ? current->network + ":" + current->placement : std::string();
    }
    std::size_t logCount(const std::string& text) { return scene.log().count(text); }

    bool closesItself = false;
    bool withMediation = false;

    // Plain pointers to components the scene owns: null until build(), and not to be deleted here.
    Web* web = nullptr;
    GameManager* gm = nullptr;
    RewardedVideoAdScene* rewarded = nullptr;
    AlternatingVideoAds* videoAds = nullptr;
    MediationAdsManager* mediation = nullptr;
    objHideManager* visibility = nullptr;
    engine::GameObject* visibilityObject = nullptr;
};

class RewardTest : public ::testing::Test, public RewardScene { };

} // namespace reward_test
