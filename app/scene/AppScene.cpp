#include "app/scene/AppScene.h"

#include "app/activities/ShareWin.h"
#include "app/ads/AdBreaks.h"
#include "app/ads/AdOverlay.h"
#include "app/ads/AdViewScene.h"
#include "app/ads/AlternatingVideoAds.h"
#include "app/ads/InterstitialAdScene.h"
#include "app/ads/MediationAdsManager.h"
#include "app/ads/PushSetup.h"
#include "app/ads/RewardVideoAds.h"
#include "app/ads/RewardedVideoAdScene.h"
#include "app/backend/Web.h"
#include "app/config/AppConfig.h"
#include "app/core/GameManager.h"
#include "app/core/Login.h"
#include "app/home/Home.h"
#include "app/home/loadRawImage.h"
#include "app/home/objHideManager.h"
#include "app/scene/ActivityScreens.h"
#include "app/scene/BackKeyLeaves.h"
#include "app/scene/GameSounds.h"
#include "app/scene/HomeScreen.h"
#include "app/scene/PromotionScreens.h"
#include "app/scene/ResultReveal.h"
#include "app/scene/RewardScreens.h"
#include "app/scene/SceneKit.h"
#include "app/scene/SnakeScreen.h"

#include "engine/Canvas.h"
#include "engine/Commands.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Widgets.h"

#include <algorithm>
#include <functional>

namespace {

constexpr engine::Vec2 kCanvasSize { engine::Canvas::kWidth, engine::Canvas::kHeight };
constexpr kit::Box kFullScreen { 0, 0, engine::Canvas::kWidth, engine::Canvas::kHeight };

// A full-canvas screen in the style, hidden or shown.
engine::GameObject& screenPanel(engine::GameObject& canvas, const std::string& name, bool shown)
{
    engine::GameObject& screen = kit::node(canvas, name, kFullScreen);
    kit::screenBackground(screen);
    screen.setActive(shown);
    return screen;
}

// The objects that live for the whole run and own no screen.
void buildServices(engine::Scene& scene, Web*& web, GameManager*& gameManager)
{
    engine::GameObject& webObject = scene.createObject("Web");
    web = &webObject.addComponent<Web>();
    // Shown by the ad-unit answer; carries the ad network's rewarded video.
    engine::GameObject& ads = webObject.createChild("AdsManager");
    ads.addComponent<RewardedVideoAdScene>();
    // Loaded by no other part; scripts and buttons may.
    ads.addComponent<InterstitialAdScene>();
    ads.addComponent<AdViewScene>();
    ads.setActive(false);
    web->AdsManager = &ads;

    engine::GameObject& videoAds = scene.createObject("VideoAds");
    videoAds.addComponent<AlternatingVideoAds>();
    engine::GameObject& rewardVideo = scene.createObject("RewardVideoAds");
    rewardVideo.addComponent<RewardVideoAds>();
    auto& mediation = scene.createObject("MediationAds").addComponent<MediationAdsManager>();

    engine::Commands& commands = scene.commands();
    commands.addOperation("MediationAdsManager", "TappedInter", [&mediation] { mediation.TappedInter(); });
    commands.addOperation("MediationAdsManager", "TappedReward", [&mediation] { mediation.TappedReward(); });
    commands.addOperation("MediationAdsManager", "TappedBanner", [&mediation] { mediation.TappedBanner(); });
    auto* rewardVideoAds = rewardVideo.getComponent<RewardVideoAds>();
    commands.addOperation("RewardVideoAds", "ShowRewardedVideo", [rewardVideoAds] { rewardVideoAds->ShowRewardedVideo(); });
    auto* alternating = videoAds.getComponent<AlternatingVideoAds>();
    commands.addOperation("AlternatingVideoAds", "ShowRewardedVideo", [alternating] { alternating->ShowRewardedVideo(); });
    auto* rewarded = ads.getComponent<RewardedVideoAdScene>();
    commands.addOperation("RewardedVideoAdScene", "LoadRewardedVideo", [rewarded] { rewarded->LoadRewardedVideo(); });
    commands.addOperation("RewardedVideoAdScene", "ShowRewardedVideo", [rewarded] { rewarded->ShowRewardedVideo(); });
    auto* interstitial = ads.getComponent<InterstitialAdScene>();
    commands.addOperation("InterstitialAdScene", "LoadInterstitial", [interstitial] { interstitial->LoadInterstitial(); });
    commands.addOperation("InterstitialAdScene", "ShowInterstitial", [interstitial] { interstitial->ShowInterstitial(); });
    auto* banner = ads.getComponent<AdViewScene>();
    commands.addOperation("AdViewScene", "LoadBanner", [banner] { banner->LoadBanner(); });

    engine::GameObject& managerObject = scene.createObject("GameManager");
    gameManager = &managerObject.addComponent<GameManager>();

    scene.createObject("PushSetup").addComponent<PushSetup>();
}

void buildLogin(engine::GameObject& canvas)
{
    engine::GameObject& login = screenPanel(canvas, "LoginPanel", true);
    login.addComponent<Login>();
    kit::image(login, "Coin", style::kCoinPicture, { 0, 200, 260, 260 });
    kit::label(login, "Title", "Zorvane", { 0, -20, 900, 160 }, 110, style::kGold).bold = true;
}

void buildOverlays(engine::GameObject& canvas, Web& web)
{
    // The quiz site's promotion, over whichever screen is shown while the
    // operators switch it on.
    web.QurekaBanner = &kit::card(canvas, "QurekaBanner", { 0, -820, 1000, 200 }, false);
}

// The snake game has a screen of its own, opened from the home screen. It lies
// past the back key's six entries, so it brings its own way home.
void buildSnakeEntry(AppSceneContext& context)
{
    engine::GameObject& home = context.homeScreen;
    engine::GameObject& screen = context.addScreen("SnakeScreen");
    buildSnakeScreen(context.scene, screen);
    auto open = context.opener(screen);
    auto leave = [&home, &screen] {
        screen.setActive(false);
        home.setActive(true);
    };
    context.homeEntries.push_back(HomeEntry { "OpenSnakeButton", "Play Snake", open, false, true });
    // Below the board, clear of the score labels.
    kit::button(screen, "SnakeHomeButton", "Home", { 0, -880, 360, 110 }, leave, kit::ButtonKind::Secondary);
    // Past the back key's entries: the snake screen takes Escape itself.
    screen.addComponent<BackKeyLeaves>().leave = leave;
    context.scene.commands().addOperation("SnakeScreen", "Open", open);
    context.scene.commands().addOperation("SnakeScreen", "Leave", leave);
}

} // namespace

engine::GameObject& AppSceneContext::addScreen(const std::string& name)
{
    engine::GameObject& screen = screenPanel(canvas, name, false);
    gameManager.backBtn.push_back(&screen);
    return screen;
}

std::function<void()> AppSceneContext::opener(engine::GameObject& screen) const
{
    return [&home = homeScreen, &screens = gameManager.backBtn, &screen] {
        if (&home != &screen)
            home.setActive(false);
        for (engine::GameObject* other : screens) {
            if (other && other != &screen)
                other->setActive(false);
        }
        screen.setActive(true);
    };
}

void AppSceneContext::addHomeEntry(const std::string& name, const std::string& caption, std::function<void()> open,
    const std::string& command, bool earning)
{
    if (!command.empty())
        scene.commands().addOperation("ActivityScreens", command, open);
    homeEntries.push_back(HomeEntry { name, caption, std::move(open), earning, false });
}

void buildAppScene(engine::Scene& scene, const AppConfig& config)
{
    // Components read the settings through the scene and never change them.
    scene.provide<AppConfig>(const_cast<AppConfig*>(&config));
    // Else every install would draw the same prizes and questions.
    scene.random().seed(config.seed ? *config.seed : engine::Random::entropySeed());

    style::registerStylePictures(scene.pictures());
    registerGameSounds(scene.sounds());

    Web* web = nullptr;
    GameManager* gameManager = nullptr;
    buildServices(scene, web, gameManager);

    engine::GameObject& canvas = scene.createObject("Canvas");
    canvas.layout.size = kCanvasSize;
    engine::GameObject& home = screenPanel(canvas, "HomeScreen", true);
    gameManager->backBtn.push_back(&home);

    std::vector<HomeEntry> entries;
    AppSceneContext context { scene, config, canvas, home, *gameManager, *web, entries };
    buildHomeScreen(context);
    // The activities come first on the back key's list: it hides entries 1 to 6.
    ActivityScreens activities;
    buildActivityScreens(context, activities);
    buildRewardScreens(context);
    PromotionScreens promotions;
    buildPromotionScreens(context, promotions);
    buildSnakeEntry(context);
    layOutHomeEntries(context);
    std::vector<engine::GameObject*> activityScreens = activities.screens();
    for (const char* name : { "DailyWinScreen", "WatchandWinScreen", "ShareWinScreen", "SnakeScreen" })
        activityScreens.push_back(scene.find(name));
    keepInterstitialsForBreaks(scene, std::move(activityScreens));
    std::vector<const ResultReveal*> reveals;
    scene.visit([&reveals](engine::GameObject& object) {
        if (const auto* reveal = object.getComponent<ResultReveal>())
            reveals.push_back(reveal);
        return true;
    });
    keepVideosForReadableResults(scene, [reveals = std::move(reveals)] {
        return std::any_of(reveals.begin(), reveals.end(), [](const ResultReveal* reveal) { return reveal->pending(); });
    });

    buildOverlays(canvas, *web);
    // Last, so that it lies over everything until it hides before the first frame.
    buildLogin(canvas);
    // Over the whole canvas, the login included: what the ad SDKs show.
    buildAdOverlay(scene);
}
