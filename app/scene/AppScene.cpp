#include "app/scene/AppScene.h"

#include "app/activities/ShareWin.h"
#include "app/ads/AlternatingVideoAds.h"
#include "app/ads/PushSetup.h"
#include "app/ads/RewardedVideoAdScene.h"
#include "app/scene/ActivityScreens.h"
#include "app/scene/BackKeyLeaves.h"
#include "app/scene/SceneKit.h"
#include "app/scene/PromotionScreens.h"
#include "app/scene/SnakeScreen.h"
#include "app/backend/Web.h"
#include "app/config/AppConfig.h"
#include "app/core/GameManager.h"
#include "app/core/Login.h"
#include "app/home/Home.h"
#include "app/home/loadRawImage.h"
#include "app/home/objHideManager.h"

#include "engine/Canvas.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Widgets.h"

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
    ads.setActive(false);
    web->AdsManager = &ads;

    engine::GameObject& videoAds = scene.createObject("VideoAds");
    videoAds.addComponent<AlternatingVideoAds>();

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

engine::GameObject& buildHome(engine::GameObject& canvas)
{
    engine::GameObject& home = screenPanel(canvas, "HomeScreen", true);
    auto& controller = home.addComponent<Home>();
    kit::header(home, "Home", "Zorvane", {}, { .balance = true, .back = false });
    controller.TopTextLabel = &kit::label(home, "TopText", "", { 0, kit::kContentTop - 60, 1000, 100 }, style::kBodySize, style::kGold);

    kit::card(home, "TopBannerCard", { 0, 330, 1000, 330 });
    engine::GameObject& banner = kit::node(home, "TopBanner", { 0, 330, 980, 310 });
    banner.addComponent<engine::RawImage>();
    banner.addComponent<loadRawImage>();

    engine::GameObject& switcher = home.createChild("VisibilitySwitch");
    switcher.addComponent<objHideManager>();
    return home;
}

void buildOverlays(engine::GameObject& canvas, Web& web)
{
    engine::GameObject& loading = kit::panel(canvas, "WatchWinLoading", style::kDim, kFullScreen, false);
    kit::label(loading, "Text", "Loading video...", { 0, 0, 900, 120 }, style::kHeadingSize, style::kText);
    web.watchwinLoading = &loading;

    engine::GameObject& paid = kit::card(canvas, "WatchWinPanel", { 0, 0, 900, 500 }, false);
    kit::label(paid, "Text", "10", { 0, 0, 800, 120 }, 80, style::kDarkText).bold = true;
    web.WatchwinPanel = &paid;

    web.QurekaBanner = &kit::card(canvas, "QurekaBanner", { 0, -820, 1000, 200 }, false);
}

void buildShareScreen(AppSceneContext& context)
{
    engine::GameObject& screen = context.addScreen("ShareScreen");
    auto& share = screen.addComponent<ShareWin>();
    share.enteredCode = &kit::inputField(screen, "EnteredCode", "Enter code", engine::InputField::Content::Standard, 32,
        { 0, 0, 800, 120 });
    share.WinBanner = &kit::card(screen, "WinBanner", { 0, 0, 900, 400 }, false);
    share.WrongInfoBanner = &kit::card(screen, "WrongInfoBanner", { 0, 0, 900, 400 }, false);
}

// The snake game has a screen of its own, opened from the home screen. It lies
// past the back key's six entries, so it brings its own way home.
void buildSnakeEntry(AppSceneContext& context)
{
    engine::GameObject& home = context.homeScreen;
    engine::GameObject& screen = context.addScreen("SnakeScreen");
    buildSnakeScreen(context.scene, screen);
    auto open = [&home, &screen] {
        home.setActive(false);
        screen.setActive(true);
    };
    auto leave = [&home, &screen] {
        screen.setActive(false);
        home.setActive(true);
    };
    kit::button(home, "OpenSnakeButton", "Play Snake", { 0, -520, 760, 190 }, open);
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

void buildAppScene(engine::Scene& scene, const AppConfig& config)
{
    // Components read the settings through the scene and never change them.
    scene.provide<AppConfig>(const_cast<AppConfig*>(&config));
    // Else every install would draw the same prizes and questions.
    scene.random().seed(config.seed ? *config.seed : engine::Random::entropySeed());

    style::registerStylePictures(scene.pictures());

    Web* web = nullptr;
    GameManager* gameManager = nullptr;
    buildServices(scene, web, gameManager);

    engine::GameObject& canvas = scene.createObject("Canvas");
    canvas.layout.size = kCanvasSize;
    engine::GameObject& home = buildHome(canvas);
    gameManager->backBtn.push_back(&home);

    AppSceneContext context { scene, config, canvas, home, *gameManager, *web };
    // The activities come first on the back key's list: it hides entries 1 to 6.
    ActivityScreens activities;
    buildActivityScreens(context, activities);
    buildShareScreen(context);
    PromotionScreens promotions;
    buildPromotionScreens(context, promotions);
    buildSnakeEntry(context);

    buildOverlays(canvas, *web);
    // Last, so that it lies over everything until it hides before the first frame.
    buildLogin(canvas);
}
