#include "app/scene/AppScene.h"

#include "app/activities/ShareWin.h"
#include "app/ads/AlternatingVideoAds.h"
#include "app/ads/RewardedVideoAdScene.h"
#include "app/scene/ActivityScreens.h"
#include "app/scene/SnakeScreen.h"
#include "app/backend/Web.h"
#include "app/config/AppConfig.h"
#include "app/core/GameManager.h"
#include "app/core/Login.h"
#include "app/home/EarnMorePanel.h"
#include "app/home/Home.h"
#include "app/home/loadRawImage.h"
#include "app/home/objHideManager.h"
#include "app/wallet/Transaction.h"

#include "engine/Canvas.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Widgets.h"

#include <functional>

namespace {

constexpr engine::Vec2 kCanvasSize { engine::Canvas::kWidth, engine::Canvas::kHeight };

engine::GameObject& panel(engine::GameObject& parent, const std::string& name, engine::Vec2 size, bool shown)
{
    engine::GameObject& object = parent.createChild(name);
    object.layout.size = size;
    object.addComponent<engine::Panel>();
    object.setActive(shown);
    return object;
}

engine::Label& label(engine::GameObject& parent, const std::string& name, std::string text, engine::Vec2 size,
    engine::Vec2 position = {})
{
    engine::GameObject& object = parent.createChild(name);
    object.layout.size = size;
    object.layout.position = position;
    auto& widget = object.addComponent<engine::Label>();
    widget.text = std::move(text);
    return widget;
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
}

void buildLogin(engine::GameObject& canvas)
{
    engine::GameObject& login = panel(canvas, "LoginPanel", kCanvasSize, true);
    login.addComponent<Login>();
    label(login, "Title", "Zorvane", { 900, 160 }).fontSize = 96;
}

engine::GameObject& buildHome(engine::GameObject& canvas)
{
    engine::GameObject& home = panel(canvas, "HomeScreen", kCanvasSize, true);
    auto& controller = home.addComponent<Home>();
    controller.TopTextLabel = &label(home, "TopText", "", { 1000, 120 }, { 0, 860 });

    engine::GameObject& banner = home.createChild("TopBanner");
    banner.layout.size = { 1000, 300 };
    banner.layout.position = { 0, 620 };
    banner.addComponent<engine::RawImage>();
    banner.addComponent<loadRawImage>();

    engine::GameObject& switcher = home.createChild("VisibilitySwitch");
    switcher.addComponent<objHideManager>();
    return home;
}

void buildOverlays(engine::GameObject& canvas, Web& web)
{
    engine::GameObject& loading = panel(canvas, "WatchWinLoading", kCanvasSize, false);
    label(loading, "Text", "Loading video...", { 900, 120 });
    web.watchwinLoading = &loading;

    engine::GameObject& paid = panel(canvas, "WatchWinPanel", { 900, 500 }, false);
    label(paid, "Text", "10", { 800, 120 });
    web.WatchwinPanel = &paid;

    engine::GameObject& quiz = panel(canvas, "QurekaBanner", { 1000, 200 }, false);
    quiz.layout.position = { 0, -820 };
    web.QurekaBanner = &quiz;
}

void buildShareScreen(AppSceneContext& context)
{
    engine::GameObject& screen = context.addScreen("ShareScreen");
    auto& share = screen.addComponent<ShareWin>();
    engine::GameObject& input = screen.createChild("EnteredCode");
    input.layout.size = { 800, 120 };
    auto& field = input.addComponent<engine::InputField>();
    field.placeholder = "Enter code";
    field.characterLimit = 32;
    share.enteredCode = &field;
    share.WinBanner = &panel(screen, "WinBanner", { 900, 400 }, false);
    share.WrongInfoBanner = &panel(screen, "WrongInfoBanner", { 900, 400 }, false);
}

void buildPromotionScreens(AppSceneContext& context)
{
    context.addScreen("EarnMoreScreen").addComponent<EarnMorePanel>();
    context.addScreen("TransactionScreen").addComponent<Transaction>();
}

engine::Button& navigationButton(engine::GameObject& parent, const std::string& name, const std::string& caption,
    engine::Vec2 position, engine::Vec2 size, std::function<void()> onClick)
{
    engine::GameObject& object = parent.createChild(name);
    object.layout.size = size;
    object.layout.position = position;
    object.addComponent<engine::Image>().picture = "ui/button";
    auto& button = object.addComponent<engine::Button>();
    button.addListener(std::move(onClick));
    auto& text = label(object, "Caption", caption, size);
    text.color = engine::Color::rgb(24, 28, 64);
    text.fontSize = 44;
    text.bold = true;
    return button;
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
    navigationButton(home, "OpenSnakeButton", "Play Snake", { 0, -500 }, { 700, 170 }, open);
    // Below the board, clear of the score labels.
    navigationButton(screen, "SnakeHomeButton", "Home", { 0, -880 }, { 360, 110 }, leave);
    context.scene.commands().addOperation("SnakeScreen", "Open", open);
    context.scene.commands().addOperation("SnakeScreen", "Leave", leave);
}

} // namespace

engine::GameObject& AppSceneContext::addScreen(const std::string& name)
{
    engine::GameObject& screen = panel(canvas, name, kCanvasSize, false);
    gameManager.backBtn.push_back(&screen);
    return screen;
}

void buildAppScene(engine::Scene& scene, const AppConfig& config)
{
    // Components read the settings through the scene and never change them.
    scene.provide<AppConfig>(const_cast<AppConfig*>(&config));
    // Else every install would draw the same prizes and questions.
    scene.random().seed(config.seed ? *config.seed : engine::Random::entropySeed());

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
    buildPromotionScreens(context);
    buildSnakeEntry(context);

    buildOverlays(canvas, *web);
    // Last, so that it lies over everything until it hides before the first frame.
    buildLogin(canvas);
}
