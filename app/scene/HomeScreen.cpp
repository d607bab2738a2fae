#include "app/scene/HomeScreen.h"

#include "app/backend/Web.h"
#include "app/core/FreshOnOpen.h"
#include "app/home/Home.h"
#include "app/home/Notification.h"
#include "app/home/loadRawImage.h"
#include "app/home/objHideManager.h"
#include "app/scene/AppScene.h"
#include "app/scene/SceneKit.h"

#include "engine/Commands.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Widgets.h"

using engine::GameObject;

namespace {

// Below the header: the top text, the banner picture, the rupees, the
// notices, then the entries (four rows of two fit above the strip of content
// links, which stands above the ad banner's strip at the bottom).
constexpr float kTopTextY = kit::kContentTop - 50;
constexpr float kBannerY = 400;
constexpr float kRupeesY = 170;
constexpr float kFirstNoticeY = 55;
constexpr float kNoticeStep = 68;
constexpr float kEntriesY = -290;

// Keeps the shown entries in two columns without gaps: reward mode shows and
// hides some of them after the screen is built.
struct HomeEntryGrid : engine::Component {
    static constexpr float kWidth = 490;
    static constexpr float kHeight = 110;
    static constexpr float kGap = 15;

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

void buildHomeScreen(AppSceneContext& context)
{
    GameObject& home = context.homeScreen;
    kit::screenBackground(home);
    auto& controller = home.addComponent<Home>();
    // Coming home after a while shows an operator's credit or a friend's
    // referral reward.
    home.addComponent<FreshOnOpen>().reads.push_back([](Web& web) { web.RefreshBalance(); });
    kit::Header header = kit::header(home, "Home", "Zorvane", {}, { .balance = true, .turns = false, .back = false });
    controller.myTotalCoin = header.coins;

    // The scene's text until the top-text answer replaces it.
    auto& topText = kit::label(home, "TopText", "Welcome to Zorvane", { 0, kTopTextY, 1000, 90 }, style::kBodySize,
        style::kGold);
    topText.bold = true;
    controller.TopTextLabel = &topText;

    kit::card(home, "TopBannerCard", { 0, kBannerY, 1000, 320 });
    GameObject& banner = kit::node(home, "TopBanner", { 0, kBannerY, 980, 300 });
    banner.addComponent<engine::RawImage>();
    banner.addComponent<loadRawImage>();

    // The balance's worth in rupees, under the caption reward mode sets.
    kit::image(home, "RupeesPill", style::kPillPicture, { 0, kRupeesY, 1000, 110 });
    auto& caption = kit::label(home, "RupeeCaption", "Rupees", { -230, kRupeesY, 460, 90 }, style::kCaptionSize,
        style::kGold);
    caption.bold = true;
    auto& rupees = kit::label(home, "TotalRupees", "0", { 230, kRupeesY, 460, 90 }, style::kBalanceSize, style::kText);
    rupees.bold = true;
    controller.myTotalRupees = &rupees;

    // Six notice slots, hidden until a notice fills them.
    GameObject& notices = kit::node(home, "Notices", { 0, 0, 1000, 420 });
    auto& notification = notices.addComponent<Notification>();
    for (std::size_t k = 0; k < Notification::kSlots; ++k) {
        const std::string name = "Notice" + std::to_string(k);
        const float y = kFirstNoticeY - static_cast<float>(k) * kNoticeStep;
        GameObject& slot = kit::card(notices, name, { 0, y, 1000, 60 }, false);
        auto& text = kit::label(slot, name + "Text", "", { 0, 0, 960, 60 }, 32, style::kDarkText);
        notification.NotificationPanel.push_back(&slot);
        notification.NotificationMsg.push_back(&text);
    }

    GameObject& switcher = home.createChild("VisibilitySwitch");
    auto& visibility = switcher.addComponent<objHideManager>();
    visibility.rupee = &caption;

    // Over the banner for a few seconds after a share.
    GameObject& note = kit::panel(home, "ShareNotePanel", style::kDim, { 0, kBannerY, 1000, 110 }, false);
    controller.shareNote = &kit::label(note, "ShareNote", "", { 0, 0, 960, 90 }, style::kCaptionSize, style::kGold);
    controller.shareNotePanel = &note;

    engine::Commands& commands = context.scene.commands();
    commands.addOperation("Home", "ShareText", [&controller] { controller.ShareText(); });
    commands.addOperation("Notification", "ShowNotification", [&notification] { notification.ShowNotification(); });
    commands.addTextOperation("objHideManager", "checkObj", 1,
        [&visibility](const std::vector<std::string>& texts) { visibility.checkObj(texts[0]); });
}

void layOutHomeEntries(AppSceneContext& context)
{
    GameObject& home = context.homeScreen;
    auto* controller = home.getComponent<Home>();
    objHideManager* visibility = context.scene.findComponent<objHideManager>();

    // Two columns under the notices, in the order the builders added them;
    // the share button closes the list.
    GameObject& grid = kit::node(home, "HomeEntries", { 0, kEntriesY, 1000, HomeEntryGrid::kHeight });
    grid.addComponent<HomeEntryGrid>();
    std::vector<HomeEntry> entries = context.homeEntries;
    // The home screen's start hook adds the share flow to this one.
    entries.push_back(HomeEntry { "ShareButton", "Share", [] { }, false, false });
    for (const HomeEntry& entry : entries) {
        const bool share = entry.name == "ShareButton";
        engine::Button& widget = kit::button(grid, entry.name, entry.caption,
            { 0, 0, HomeEntryGrid::kWidth, HomeEntryGrid::kHeight }, entry.open,
            share ? kit::ButtonKind::Secondary : kit::ButtonKind::Primary);
        if (share && controller)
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
