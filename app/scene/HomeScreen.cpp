#include "app/scene/HomeScreen.h"

#include "app/home/Home.h"
#include "app/home/Notification.h"
#include "app/home/loadRawImage.h"
#include "app/home/objHideManager.h"
#include "app/scene/AppScene.h"
#include "app/scene/ScreenParts.h"

#include "engine/Canvas.h"
#include "engine/Commands.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Widgets.h"

using engine::Color;
using engine::GameObject;
using screen_parts::label;
using screen_parts::placed;

namespace {

constexpr Color kScreenColor = Color::rgb(24, 32, 74);
constexpr Color kCardColor = Color::rgb(36, 48, 104);
constexpr Color kNoticeColor = Color::rgb(255, 255, 255, 235);
constexpr Color kTextColor = Color::rgb(255, 255, 255);
constexpr Color kDarkTextColor = Color::rgb(20, 20, 40);
constexpr Color kGoldColor = Color::rgb(255, 204, 0);
constexpr float kTop = engine::Canvas::kHeight / 2;

GameObject& panel(GameObject& parent, std::string name, Color color, float x, float y, float width, float height)
{
    GameObject& object = placed(parent.createChild(std::move(name)), x, y, width, height);
    object.addComponent<engine::Panel>().color = color;
    return object;
}

engine::Button& button(GameObject& parent, const std::string& name, std::string caption, float x, float y, float width,
    float height, std::function<void()> onClick)
{
    GameObject& object = placed(parent.createChild(name), x, y, width, height);
    object.addComponent<engine::Image>().picture = "button";
    auto& widget = object.addComponent<engine::Button>();
    if (onClick)
        widget.addListener(std::move(onClick));
    label(object, name + "Text", std::move(caption), 0, 0, width, height, 44, kDarkTextColor).bold = true;
    return widget;
}

} // namespace

void buildHomeScreen(AppSceneContext& context)
{
    GameObject& home = context.homeScreen;
    auto* background = home.getComponent<engine::Panel>();
    if (!background)
        background = &home.addComponent<engine::Panel>();
    background->color = kScreenColor;
    auto& controller = home.addComponent<Home>();

    auto& topText = label(home, "TopText", "Welcome to Zorvane", 0, kTop - 80, 1000, 110, 48, kGoldColor);
    topText.bold = true;
    controller.TopTextLabel = &topText;

    GameObject& banner = placed(home.createChild("TopBanner"), 0, kTop - 330, 1000, 360);
    banner.addComponent<engine::RawImage>();
    banner.addComponent<loadRawImage>();

    // The balance: coins with the coin picture, and their worth in rupees.
    GameObject& balance = panel(home, "BalanceCard", kCardColor, 0, kTop - 660, 1000, 260);
    GameObject& coin = placed(balance.createChild("CoinIcon"), -250, 50, 90, 90);
    coin.addComponent<engine::Image>().picture = "coin";
    auto& coins = label(balance, "TotalCoin", "0", 30, 50, 420, 100, 72, kTextColor);
    coins.bold = true;
    coins.align = engine::TextAlign::Left;
    controller.myTotalCoin = &coins;
    auto& caption = label(balance, "RupeeCaption", "Rupees", -220, -70, 400, 70, 40, kGoldColor);
    auto& rupees = label(balance, "TotalRupees", "0", 200, -70, 400, 80, 52, kTextColor);
    rupees.bold = true;
    controller.myTotalRupees = &rupees;

    // Six notice slots, hidden until a notice fills them.
    GameObject& notices = placed(home.createChild("Notices"), 0, kTop - 1000, 1000, 420);
    auto& notification = notices.addComponent<Notification>();
    for (std::size_t k = 0; k < Notification::kSlots; ++k) {
        const float y = 175 - static_cast<float>(k) * 70;
        GameObject& slot = panel(notices, "Notice" + std::to_string(k), kNoticeColor, 0, y, 1000, 62);
        auto& text = label(slot, "Notice" + std::to_string(k) + "Text", "", 0, 0, 960, 62, 32, kDarkTextColor);
        slot.setActive(false);
        notification.NotificationPanel.push_back(&slot);
        notification.NotificationMsg.push_back(&text);
    }

    GameObject& switcher = home.createChild("VisibilitySwitch");
    auto& visibility = switcher.addComponent<objHideManager>();
    visibility.rupee = &caption;

    auto& note = label(home, "ShareNote", "", 0, -kTop + 55, 1000, 70, 38, kGoldColor);
    note.gameObject().setActive(false);
    controller.shareNote = &note;

    engine::Commands& commands = context.scene.commands();
    commands.addOperation("Home", "ShareText", [&controller] { controller.ShareText(); });
    commands.addOperation("Notification", "ShowNotification", [&notification] { notification.ShowNotification(); });
}

namespace {

// Keeps the shown entries in two columns without gaps: reward mode shows and
// hides some of them after the screen is built.
struct HomeEntryGrid : engine::Component {
    static constexpr float kWidth = 480;
    static constexpr float kHeight = 130;
    static constexpr float kGap = 20;

    void update() override
    {
        std::size_t shown = 0;
        for (GameObject* entry : gameObject().children()) {
            if (!entry->activeSelf())
                continue;
            const float x = (shown % 2 == 0) ? -(kWidth + kGap) / 2 : (kWidth + kGap) / 2;
            const float y = -static_cast<float>(shown / 2) * (kHeight + kGap);
            entry->layout.position = { x, y };
            ++shown;
        }
    }
};

} // namespace

void layOutHomeEntries(AppSceneContext& context)
{
    GameObject& home = context.homeScreen;
    auto* controller = home.getComponent<Home>();
    objHideManager* visibility = context.scene.findComponent<objHideManager>();

    // Two columns under the notices, top row first; the share button closes
    // the list.
    GameObject& grid = placed(home.createChild("HomeEntries"), 0, kTop - 1290, 1000, 130);
    grid.addComponent<HomeEntryGrid>();
    std::vector<HomeEntry> entries = context.homeEntries;
    entries.push_back(HomeEntry { "ShareButton", "Share", {}, false, false });
    for (const HomeEntry& entry : entries) {
        engine::Button& widget
            = button(grid, entry.name, entry.caption, 0, 0, HomeEntryGrid::kWidth, HomeEntryGrid::kHeight, entry.open);
        if (entry.name == "ShareButton" && controller)
            controller->shareButton = &widget;
        if (!visibility)
            continue;
        if (entry.earning) {
            // Revealed by reward mode only.
            widget.gameObject().setActive(false);
            visibility->objLists.push_back(&widget.gameObject());
        }
        if (entry.snake)
            visibility->Snake = &widget.gameObject();
    }
}
