#pragma once

// A headless scene with the backend client, the player state and the home
// screen on the fake services. The screens that the backend client's answers
// reach are stood in for by recorders of the calls that reach them.

#include "app/activities/ShareWin.h"
#include "app/ads/AlternatingVideoAds.h"
#include "app/ads/RewardedVideoAdScene.h"
#include "app/backend/Web.h"
#include "app/config/AppConfig.h"
#include "app/core/GameManager.h"
#include "app/core/Login.h"
#include "app/home/EarnMorePanel.h"
#include "app/home/Home.h"
#include "app/home/loadRawImage.h"
#include "app/home/objHideManager.h"
#include "app/wallet/Transaction.h"
#include "app/wallet/Withdraw.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SettingsStore.h"
#include "engine/Widgets.h"
#include "platform/device/FakeDevice.h"
#include "platform/http/FakeHttpClient.h"
#include "tests/app/FakeServices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace core_test {

struct RecordingVideoAds : AlternatingVideoAds {
    int shows = 0;
    void ShowRewardedVideo() override { ++shows; }
};
// Each recorder takes its screen's entry for the answers after the screen's
// own creation hook set it.
struct RecordingRewardedVideo : RewardedVideoAdScene {
    int loads = 0;

protected:
    void awake() override
    {
        RewardedVideoAdScene::awake();
        Web::screens.adUnitsReady.set(this, [this] { ++loads; });
    }
};
struct RecordingVisibility : objHideManager {
    std::vector<std::string> answers;

protected:
    void awake() override
    {
        objHideManager::awake();
        Web::screens.visibility.set(this, [this](const std::string& s) { answers.push_back(s); });
    }
    // Stands in for the switch's answer only: asks nothing itself.
    void start() override { }
};
struct RecordingBanner : loadRawImage {
    std::vector<std::string> urls;

protected:
    void awake() override
    {
        loadRawImage::awake();
        Web::screens.topBannerImage.set(this, [this](const std::string& url) { urls.push_back(url); });
    }
};
struct RecordingEarnMore : EarnMorePanel {
    std::vector<std::pair<std::string, std::string>> checks;

protected:
    void awake() override
    {
        EarnMorePanel::awake();
        Web::screens.taskValues.set(
            this, [this](const std::string& s, const std::string& link) { checks.emplace_back(s, link); });
    }
    void start() override { } // no cards: only the calls that reach the panel matter here
};
struct RecordingHistory : Transaction {
    std::vector<std::string> answers;

protected:
    void awake() override
    {
        Transaction::awake();
        Web::screens.transactions.set(this, [this](const std::string& s) { answers.push_back(s); });
    }
    void start() override { } // the tests send the history request themselves
};

using app_test::kBackend;
using app_test::kReferral;
inline constexpr const char* kFolder = "https://backend.test/zorvane2/NewDesign/";
inline constexpr const char* kNoNetwork = "Cannot connect to destination host";

class CoreScene : public app_test::FakeServices {
public:
    CoreScene()
    {
        config.quizSiteUrl = "https://quiz.test/";
        config.ipFetchTimeoutSeconds = 2.5;
    }

    // The backend client, the player state and the home screen in the app's
    // order, plus the screen recorders.
    // Web's and GameManager's start hooks run when the scene loads.
    void build(bool withLogin = false)
    {
        engine::GameObject& webObject = scene.createObject("Web");
        web = &webObject.addComponent<Web>();
        engine::GameObject& ads = webObject.createChild("AdsManager");
        rewardedVideo = &ads.addComponent<RecordingRewardedVideo>();
        ads.setActive(false);
        web->AdsManager = &ads;
        web->QurekaBanner = &scene.createObject("QurekaBanner");
        web->QurekaBanner->setActive(false);

        videoAds = &scene.createObject("VideoAds").addComponent<RecordingVideoAds>();
        gm = &scene.createObject("GameManager").addComponent<GameManager>();
        // Tests that run for minutes count their requests; the ones that
        // look at the running day check turn it on.
        gm->dayRecheckSeconds = 0;

        engine::GameObject& homeObject = scene.createObject("Home");
        home = &homeObject.addComponent<Home>();
        topText = &homeObject.createChild("TopText").addComponent<engine::Label>();
        topText->text = "scene text";
        home->TopTextLabel = topText;
        visibility = &scene.createObject("Switch").addComponent<RecordingVisibility>();
        banner = &scene.createObject("TopBanner").addComponent<RecordingBanner>();
        earnMore = &scene.createObject("EarnMore").addComponent<RecordingEarnMore>();
        history = &scene.createObject("History").addComponent<RecordingHistory>();

        engine::GameObject& shareObject = scene.createObject("Share");
        share = &shareObject.addComponent<ShareWin>();
        share->enteredCode = &shareObject.createChild("Code").addComponent<engine::InputField>();
        share->WinBanner = &shareObject.createChild("WinBanner");
        share->WrongInfoBanner = &shareObject.createChild("WrongInfoBanner");
        share->WinBanner->setActive(false);
        share->WrongInfoBanner->setActive(false);

        // Hidden: only its fields and its failure hook take part here.
        engine::GameObject& withdrawObject = scene.createObject("Withdraw");
        withdraw = &withdrawObject.addComponent<Withdraw>();
        withdraw->Mobile = &withdrawObject.createChild("Mobile").addComponent<engine::InputField>();
        withdraw->withdrawCoins = &withdrawObject.createChild("Coins").addComponent<engine::InputField>();
        withdraw->SuccessPanel = &withdrawObject.createChild("SuccessPanel");
        withdraw->NotifyScreen = &withdrawObject.createChild("NotifyScreen");
        withdraw->Notifymessage = &withdraw->NotifyScreen->addComponent<engine::Label>();
        withdraw->NotifyScreen->setActive(false);
        withdrawObject.setActive(false);

        if (withLogin) {
            loginPanel = &scene.createObject("LoginPanel");
            loginPanel->addComponent<Login>();
        }
    }

    // Loads the scene and answers nothing yet.
    void load() { scene.load(); }

    // Builds and loads with the player registered, so no login runs.
    void startRegistered()
    {
        registerPlayer();
        build(true);
        load();
    }

    void frame() { scene.frame(1.0 / 60.0); }

    // The last request to that endpoint file.
    std::size_t last(const std::string& file)
    {
        auto found = http.find("/" + file);
        if (found.empty())
            throw std::logic_error("no request to " + file);
        return found.back();
    }
    std::size_t requestsTo(const std::string& file) { return http.find("/" + file).size(); }

    void answer(const std::string& file, const std::string& body, long status = 200)
    {
        http.answer(last(file), body, status);
        frame();
    }
    void fail(const std::string& file, const std::string& error = kNoNetwork)
    {
        http.fail(last(file), error);
        frame();
    }

    // The withdrawal and the share code as their screens send them.
    void sendWithdrawal()
    {
        web->WithdrawNow(
            withdraw->Mobile->text, Withdraw::parseAmount(withdraw->withdrawCoins->text).value(), withdraw->payMethod);
    }
    void sendShareCode() { web->ShareWinData(share->enteredCode->text); }

    std::size_t errorsSince(std::size_t mark)
    {
        std::size_t n = 0;
        const auto& entries = scene.log().entries();
        for (std::size_t i = mark; i < entries.size(); ++i)
            n += entries[i].level == engine::Log::Level::Error;
        return n;
    }

    Web* web = nullptr;
    GameManager* gm = nullptr;
    Home* home = nullptr;
    engine::Label* topText = nullptr;
    RecordingVideoAds* videoAds = nullptr;
    RecordingRewardedVideo* rewardedVideo = nullptr;
    RecordingVisibility* visibility = nullptr;
    RecordingBanner* banner = nullptr;
    RecordingEarnMore* earnMore = nullptr;
    RecordingHistory* history = nullptr;
    ShareWin* share = nullptr;
    Withdraw* withdraw = nullptr;
    engine::GameObject* loginPanel = nullptr;
};

class CoreTest : public ::testing::Test, public CoreScene { };

} // namespace core_test
