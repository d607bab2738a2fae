#include "app/scene/RewardScreens.h"

#include "app/activities/DailyWin.h"
#include "app/activities/ShareWin.h"
#include "app/activities/WatchandWin.h"
#include "app/backend/Web.h"
#include "app/core/GameManager.h"
#include "app/home/ShareBtn.h"
#include "app/scene/AppScene.h"
#include "app/scene/ScreenParts.h"

#include "engine/Canvas.h"
#include "engine/Commands.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Widgets.h"

#include <functional>
#include <memory>

using engine::Color;
using engine::GameObject;
using screen_parts::label;
using screen_parts::placed;

namespace {

constexpr Color kScreenColor = Color::rgb(24, 32, 74);
constexpr Color kOverlayColor = Color::rgb(0, 0, 0, 200);
constexpr Color kCardColor = Color::rgb(255, 255, 255, 240);
constexpr Color kTextColor = Color::rgb(255, 255, 255);
constexpr Color kDarkTextColor = Color::rgb(20, 20, 40);
constexpr Color kGoldColor = Color::rgb(255, 204, 0);
constexpr float kWidth = engine::Canvas::kWidth;
constexpr float kHeight = engine::Canvas::kHeight;
constexpr float kTop = kHeight / 2;

GameObject& panel(GameObject& parent, std::string name, Color color, float x, float y, float width, float height,
    bool shown = true)
{
    GameObject& object = placed(parent.createChild(std::move(name)), x, y, width, height);
    object.addComponent<engine::Panel>().color = color;
    object.setActive(shown);
    return object;
}

engine::Button& button(GameObject& parent, const std::string& name, std::string caption, float x, float y, float width,
    float height, std::function<void()> onClick)
{
    GameObject& object = placed(parent.createChild(name), x, y, width, height);
    object.addComponent<engine::Image>().picture = "button";
    auto& widget = object.addComponent<engine::Button>();
    widget.addListener(std::move(onClick));
    label(object, name + "Text", std::move(caption), 0, 0, width, height, 44, kDarkTextColor).bold = true;
    return widget;
}

// A card over the screen with a heading, a text and an OK button that hides
// it. Hidden until shown.
struct MessageBox {
    GameObject* root = nullptr;
    engine::Label* text = nullptr;
};

MessageBox messageBox(GameObject& screen, const std::string& name, std::string heading, std::string text)
{
    MessageBox box;
    box.root = &panel(screen, name, kOverlayColor, 0, 0, kWidth, kHeight, false);
    GameObject& card = panel(*box.root, name + "Card", kCardColor, 0, 0, 860, 640);
    label(card, name + "Heading", std::move(heading), 0, 200, 800, 100, 52, kDarkTextColor).bold = true;
    box.text = &label(card, name + "Text", std::move(text), 0, 40, 800, 160, 48, kDarkTextColor);
    GameObject* root = box.root;
    button(card, name + "OkButton", "OK", 0, -200, 420, 130, [root] { root->setActive(false); });
    return box;
}

// A screen of its own, opened from the home screen, with a way back to it.
struct RewardScreen {
    GameObject* screen = nullptr;
    std::function<void()> open;
};

RewardScreen rewardScreen(AppSceneContext& context, const std::string& name, std::string title)
{
    GameObject& screen = context.addScreen(name);
    screen.getComponent<engine::Panel>()->color = kScreenColor;
    label(screen, name + "Title", std::move(title), 0, kTop - 110, 900, 120, 64, kGoldColor).bold = true;
    GameObject* home = &context.homeScreen;
    GameObject* self = &screen;
    button(screen, name + "BackButton", "Back", -380, kTop - 110, 240, 110, [home, self] {
        self->setActive(false);
        home->setActive(true);
    });
    return { &screen, [home, self] {
                home->setActive(false);
                self->setActive(true);
            } };
}

void buildDailyWin(AppSceneContext& context)
{
    RewardScreen daily = rewardScreen(context, "DailyWinScreen", "Daily Reward");
    auto& controller = daily.screen->addComponent<DailyWin>();
    label(*daily.screen, "DailyWinText", "Collect 50 coins once a day", 0, 300, 900, 100, 52, kTextColor);
    GameObject& coin = placed(daily.screen->createChild("DailyWinCoin"), 0, 60, 260, 260);
    coin.addComponent<engine::Image>().picture = "coin";
    button(*daily.screen, "DailyWinButton", "Collect", 0, -300, 520, 160, [&controller] { controller.OnclickDailyWin(); });
    MessageBox win = messageBox(*daily.screen, "DailyWinPanel", "You Won", "50");
    win.text->fontSize = 96;
    controller.WinPanel = win.root;
    controller.WinPointLabel = win.text;
    controller.LimitPanel = messageBox(*daily.screen, "DailyLimitPanel", "Already Collected", "Come back tomorrow").root;

    context.addHomeEntry("OpenDailyWinButton", "Daily Reward", daily.open, "OpenDailyWin", true);
    context.scene.commands().addOperation("DailyWin", "OnclickDailyWin", [&controller] { controller.OnclickDailyWin(); });
}

// Shows the watch turns left, which the watch screen's controller keeps in
// the player state only.
struct WatchTurnsLabel : engine::Component {
    engine::Label* text = nullptr;
    void update() override
    {
        if (text && GameManager::GM)
            text->text = std::to_string(GameManager::GM->WatchAndWin) + " Videos Left";
    }
};

void buildWatchandWin(AppSceneContext& context)
{
    RewardScreen watch = rewardScreen(context, "WatchandWinScreen", "Watch & Win");
    auto& controller = watch.screen->addComponent<WatchandWin>();
    controller.adsSystem = context.web.AdsManager;
    label(*watch.screen, "WatchandWinText", "Watch a video, win 10 coins", 0, 300, 900, 100, 52, kTextColor);
    auto& turns = label(*watch.screen, "WatchandWinChances", "0 Videos Left", 0, 180, 900, 80, 44, kGoldColor);
    watch.screen->addComponent<WatchTurnsLabel>().text = &turns;
    button(*watch.screen, "WatchandWinButton", "Watch Video", 0, -300, 560, 160,
        [&controller] { controller.onClickWinButton(); });
    controller.errPanel = messageBox(*watch.screen, "WatchandWinErrPanel", "No Videos Left", "Come back tomorrow").root;

    context.addHomeEntry("OpenWatchandWinButton", "Watch & Win", watch.open, "OpenWatchandWin", true);
    context.scene.commands().addOperation(
        "WatchandWin", "onClickWinButton", [&controller] { controller.onClickWinButton(); });
}

void buildShareWin(AppSceneContext& context)
{
    RewardScreen share = rewardScreen(context, "ShareWinScreen", "Share & Win");
    auto& controller = share.screen->addComponent<ShareWin>();
    label(*share.screen, "ShareWinCodeCaption", "Your code", 0, 560, 900, 80, 44, kTextColor);
    GameObject& codeCard = panel(*share.screen, "ShareWinCodeCard", kCardColor, 0, 450, 700, 120);
    controller.myCode = &label(codeCard, "ShareWinMyCode", "", 0, 0, 680, 110, 60, kDarkTextColor);
    controller.myCode->bold = true;
    auto& sharer = share.screen->addComponent<ShareBtn>();
    button(*share.screen, "ShareWinInviteButton", "Invite Friends", 0, 290, 560, 130, [&sharer] { sharer.Share(); });

    label(*share.screen, "ShareWinEnterCaption", "A friend's code", 0, 100, 900, 80, 44, kTextColor);
    GameObject& input = panel(*share.screen, "ShareWinEnteredCode", kCardColor, 0, 0, 800, 110);
    auto& field = input.addComponent<engine::InputField>();
    field.placeholder = "Enter code";
    field.characterLimit = 32;
    controller.enteredCode = &field;
    button(*share.screen, "ShareWinSubmitButton", "Submit", 0, -180, 480, 150, [&controller] { controller.onClickSubmit(); });
    controller.WinBanner = messageBox(*share.screen, "ShareWinWinBanner", "Code Accepted", "Your reward is on its way").root;
    controller.WrongInfoBanner
        = messageBox(*share.screen, "ShareWinWrongInfoBanner", "Code Not Accepted", "Check the code and try again").root;

    context.addHomeEntry("OpenShareWinButton", "Share & Win", share.open, "OpenShareWin", true);
    engine::Commands& commands = context.scene.commands();
    commands.addOperation("ShareWin", "onClickSubmit", [&controller] { controller.onClickSubmit(); });
    commands.addInputField("ShareWin", "enteredCode", &field);
    commands.addOperation("ShareBtn", "Share", [&sharer] { sharer.Share(); });
}

} // namespace

void buildRewardScreens(AppSceneContext& context)
{
    buildDailyWin(context);
    buildWatchandWin(context);
    buildShareWin(context);
}
