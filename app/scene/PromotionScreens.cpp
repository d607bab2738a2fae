/*
 * Builds three screens (the withdrawal history, the earn-more cards and the example winners) and
 * adds a row of link buttons to the home screen. Each builder makes its screen, stores the screen
 * and its controller in the caller's struct, and fills an Entry whose open function then serves
 * both the home entry and the script command. The home screen must be built first, since its
 * banner is looked up by name, and its entries laid out afterwards, since the list is copied then.
 * The lambdas keep references and pointers to the context's objects, which must outlive them.
 */
#include "app/scene/PromotionScreens.h"

#include "app/ads/AdOverlay.h"
#include "app/ads/PushSetup.h"
#include "app/backend/Web.h"
#include "app/core/FreshOnOpen.h"
#include "app/core/GameManager.h"
#include "app/home/EarnMorePanel.h"
#include "app/home/TaskCard.h"
#include "app/home/loadRawImage.h"
#include "app/scene/AppScene.h"
#include "app/scene/BackKeyLeaves.h"
#include "app/scene/SceneKit.h"
#include "app/wallet/Transaction.h"
#include "app/wallet/WinnerList.h"
#include "app/wallet/WinnerRow.h"

#include "engine/Commands.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Widgets.h"
#include "engine/ui/ListLayout.h"
#include "platform/push/PushService.h"

#include <functional>
#include <string>

using engine::GameObject;

namespace {

using kit::Box;

// The canvas has its origin in the centre and y grows upwards, so the lower edge is the upper one
// negated.
constexpr float kBottom = -kit::kScreenTop;

void hide(GameObject& object)
{
    object.setActive(false);
}

// Opening one of these screens hides the home screen and any other screen a
// script left open; leaving it (Back, or the back key, which does not reach
// screens past the activities) shows the home screen again.
struct Entry {
    std::function<void()> open;
    std::function<void()> leave;
};

// Makes the pair for one screen and wires the leaving half to the back key and to a script
// operation under the screen's object name. The header's Back button is not made here: a builder
// passes entry.leave to kit::header, so all three run the same function.
Entry entryFor(AppSceneContext& context, GameObject& screen)
{
    GameObject& home = context.homeScreen;
    Entry entry;
    entry.open = context.opener(screen);
    entry.leave = [&home, &screen] {
        screen.setActive(false);
        home.setActive(true);
    };
    screen.addComponent<BackKeyLeaves>().leave = entry.leave;
    context.scene.commands().addOperation(screen.name(), "Leave", entry.leave);
    return entry;
}

// A scrolling list between two heights of the screen: the viewport, which
// shows its content only inside itself, and the content it moves (a
// vertical list).
struct ScrollingList {
    GameObject* viewport = nullptr;
    GameObject* content = nullptr;
};

// Turns two edge heights into a centred box, so top has to be the larger: 500 and -700 give a
// centre of -100 and a height of 1200. The content is a child of the viewport, whose mask cuts it
// off at those edges.
ScrollingList scrollingList(GameObject& screen, const std::string& name, float top, float bottom, float spacing)
{
    ScrollingList list;
    list.viewport = &kit::node(screen, name + "View", { 0, (top + bottom) / 2, kit::kScreenWidth, top - bottom });
    list.viewport->addComponent<engine::RectMask>();
    auto& scroll = list.viewport->addComponent<engine::ui::ScrollView>();
    list.content = &kit::node(*list.viewport, name, { 0, 0, kit::kScreenWidth, 0 });
    auto& stack = list.content->addComponent<engine::ui::VerticalList>();
    stack.spacing = spacing;
    stack.padding = 10;
    scroll.content = list.content;
    return list;
}

void buildTransactionScreen(AppSceneContext& context, PromotionScreens& out, Entry& entry)
{
    GameObject& screen = context.addScreen("TransactionScreen");
    entry = entryFor(context, screen);
    auto& history = screen.addComponent<Transaction>();
    screen.addComponent<FreshOnOpen>().reads.push_back([](Web& web) { web.RefreshBalance(); });
    kit::header(screen, "Transaction", "History", entry.leave, { .balance = true });

    const float top = kit::kContentTop - 40;
    kit::label(screen, "TransactionCaption", "Your last withdrawals", { 0, top - 30, 960, 70 }, style::kCaptionSize,
        style::kMutedText);
    kit::label(screen, "TransactionPointsHead", "Coins", { -230, top - 110, 400, 60 }, style::kCaptionSize, style::kGold)
        .bold = true;
    kit::label(screen, "TransactionDateHead", "Date", { 250, top - 110, 400, 60 }, style::kCaptionSize, style::kGold)
        .bold = true;
    // Under the first row: seen only while no row is.
    kit::label(screen, "TransactionEmpty", "No withdrawals yet", { 0, top - 240, 960, 100 }, style::kBodySize,
        style::kMutedText);

    // The rows are made in advance, one every 175 points; at 150 tall they leave a gap of 25. Row
    // 0 is centred at top - 240, row 1 at top - 415.
    for (int i = 0; i < Transaction::kRows; ++i) {
        const std::string n = std::to_string(i);
        GameObject& row = kit::card(screen, "TransRow" + n, { 0, top - 240 - 175.f * static_cast<float>(i), 960, 150 });
        // The controller gets no pointers to the rows: tags mark a row, its points and its date. A
        // tag changed here has to change wherever it is looked up.
        row.setTag("Trans");
        auto& points = kit::label(row, "TransPoints" + n, "", { -230, 0, 420, 110 }, style::kBodySize, style::kDarkText);
        points.bold = true;
        points.gameObject().setTag("pointT");
        kit::label(row, "TransDate" + n, "", { 250, 0, 400, 110 }, style::kBodySize, style::kDarkText)
            .gameObject()
            .setTag("dateT");
    }
    out.transactionScreen = &screen;
    out.transaction = &history;
}

void buildEarnMoreScreen(AppSceneContext& context, PromotionScreens& out, Entry& entry)
{
    GameObject& screen = context.addScreen("EarnMoreScreen");
    entry = entryFor(context, screen);
    auto& panel = screen.addComponent<EarnMorePanel>();
    screen.addComponent<FreshOnOpen>().reads.push_back([](Web& web) { web.RefreshBalance(); });

    // The caption is 70 tall and centred 55 above this edge, so the list begins 20 points below
    // it.
    const float top = kit::kContentTop - 110;
    const float bottom = kBottom + 60;
    ScrollingList list = scrollingList(screen, "EarnMoreCards", top, bottom, 36);

    // The card every promotion is a copy of: its picture over a stand-in
    // that shows until the picture has come, and what a tap earns.
    GameObject& card = kit::card(*list.content, "TaskCardTemplate", { 0, 0, 960, 470 });
    card.addComponent<engine::Button>();
    auto& task = card.addComponent<TaskCard>();
    kit::panel(card, "TaskCardWaiting", style::kNavyLight, { 0, 45, 920, 340 });
    kit::label(card, "TaskCardWaitingText", "Loading picture...", { 0, 45, 900, 100 }, style::kCaptionSize,
        style::kMutedText);
    // Made after the waiting panel and in the same box, so the picture is drawn over it. It
    // reaches from -125 to 215 within the card, and the caption's box starts 20 lower, at -145.
    task.myImage = &kit::node(card, "TaskCardPicture", { 0, 45, 920, 340 }).addComponent<engine::RawImage>();
    kit::label(card, "TaskCardCaption", "Tap to visit and earn 50 coins", { 0, -180, 900, 70 }, style::kCaptionSize,
        style::kDarkText)
        .bold = true;
    // Stays hidden: the panel gets it only as the pattern for its cards, with the list's content
    // as their parent.
    card.setActive(false);
    panel.cardTemplate = &card;
    panel.parent = list.content;

    kit::header(screen, "EarnMore", "Earn More", entry.leave, { .balance = true });
    kit::label(screen, "EarnMoreCaption", "Visit a promotion: 50 coins each", { 0, top + 55, 960, 70 },
        style::kCaptionSize, style::kMutedText);

    // Sentences, under their headings in body text: a number's size would
    // make them larger than the heading and wrap them.
    kit::MessageCard won = kit::messageCard(screen, "EarnMoreWinPanel", "You earned 50 coins!", "OK", hide);
    won.text->text = "Thanks for your visit";
    won.text->fontSize = style::kBodySize;
    panel.winPanel = won.root;
    kit::MessageCard limit = kit::messageCard(screen, "EarnMoreLimitPanel", "Done for today", "OK", hide);
    limit.text->text = "Come back tomorrow for this one";
    limit.text->fontSize = style::kBodySize;
    limit.text->bold = false; // one line at this width
    panel.limitPanel = limit.root;

    out.earnMoreScreen = &screen;
    out.earnMore = &panel;
}

void buildWinnerListScreen(AppSceneContext& context, PromotionScreens& out, Entry& entry)
{
    GameObject& screen = context.addScreen("WinnerListScreen");
    entry = entryFor(context, screen);
    auto& winners = screen.addComponent<WinnerList>();

    // The rows are drawn on the device: the words say they are examples.
    const float top = kit::kContentTop - 170;
    const float bottom = kBottom + 60;
    ScrollingList list = scrollingList(screen, "WinnerRows", top, bottom, 18);

    // The pattern stands on the screen itself, outside the list; the rows' parent is set
    // separately, to the list's content.
    GameObject& row = kit::card(screen, "WinnerRowTemplate", { 0, 0, 960, 120 });
    auto& winner = row.addComponent<WinnerRow>();
    winner.Name = &kit::label(row, "Name", "", { -270, 0, 360, 100 }, style::kBodySize, style::kDarkText);
    winner.Name->align = engine::TextAlign::Left;
    winner.Name->bold = true;
    winner.Number = &kit::label(row, "Number", "", { 40, 0, 300, 100 }, style::kCaptionSize, style::kDarkText);
    // Right-aligned in a box from 200 to 340, so that amounts of different lengths all end 10
    // points before the unit's box, which begins at 350.
    winner.Amt = &kit::label(row, "Amt", "", { 270, 0, 140, 100 }, style::kBodySize, style::kGoldDark);
    winner.Amt->align = engine::TextAlign::Right;
    winner.Amt->bold = true;
    kit::label(row, "AmtUnit", "coins", { 410, 0, 120, 100 }, style::kCaptionSize, style::kDarkText);
    row.setActive(false);
    winners.parent = list.content;
    winners.rowTemplate = &row;

    kit::header(screen, "WinnerList", "Prize Examples", entry.leave, { .balance = false });
    // Two lines of 60 stacked without a gap: the first fills top + 85 to top + 145, the second top
    // + 25 to top + 85. That is why the list starts 60 lower here than on the earn-more screen.
    kit::label(screen, "WinnerListNote", "Examples of what players can win.", { 0, top + 115, 980, 60 },
        style::kCaptionSize, style::kMutedText);
    kit::label(screen, "WinnerListNote2", "Made-up names and numbers, not real winners.", { 0, top + 55, 980, 60 },
        style::kCaptionSize, style::kMutedText);

    out.winnerListScreen = &screen;
    out.winnerList = &winners;
}

// The content links the operators fill: the top banner's picture opens the
// home banner's target, the quiz banner the quiz site, and a strip of small
// buttons the daily tasks, the home links and the privacy policy. A link
// that has not arrived opens nothing.
void buildContentLinks(AppSceneContext& context)
{
    GameManager& gm = context.gameManager;
    GameObject& home = context.homeScreen;
    if (GameObject* banner = home.findChild("TopBanner"))
        banner->addComponent<engine::Button>().addListener([&gm] { gm.OpenHomeBanner(); });
    // The pointer may be null; then neither the words nor the tap are added.
    if (GameObject* quiz = context.web.QurekaBanner) {
        kit::label(*quiz, "QurekaBannerText", "Play the quiz and win", { 0, 0, 900, 100 }, style::kHeadingSize,
            style::kDarkText)
            .bold = true;
        quiz->addComponent<engine::Button>().addListener([&gm] { gm.OpenQureka(); });
    }

    struct Link {
        const char* name;
        const char* caption;
        std::function<void()> open;
    };
    const Link links[] = {
        { "DailyTask1Button", "Task 1", [&gm] { gm.openLinkDailyTask(0); } },
        { "DailyTask2Button", "Task 2", [&gm] { gm.openLinkDailyTask(1); } },
        { "HomeLink1Button", "Offer 1", [&gm] { gm.LaunchNewLinks(0); } },
        { "HomeLink2Button", "Offer 2", [&gm] { gm.LaunchNewLinks(1); } },
        { "PrivacyPolicyButton", "Privacy", [&gm] { gm.OpenPrivacyPolicy(); } },
    };
    constexpr float kWidth = 200;
    // Starts two steps left of the centre, a step being 210, so the five buttons stand at -420,
    // -210, 0, 210 and 420. Another link needs a new starting point to keep the row centred.
    float x = -2 * (kWidth + 10);
    for (const Link& link : links) {
        // Above the ad banner's strip, which must never cover the row.
        kit::button(home, link.name, link.caption, { x, kBottom + AdOverlay::kBannerStripHeight + 70, kWidth, 100 },
            link.open,
            kit::ButtonKind::Secondary);
        x += kWidth + 10;
    }

    // The same calls the taps make, for scripts. The numbered ones count from 0: openLinkDailyTask
    // 0 is the button captioned Task 1.
    engine::Commands& commands = context.scene.commands();
    commands.addOperation("GameManager", "OpenPrivacyPolicy", [&gm] { gm.OpenPrivacyPolicy(); });
    commands.addOperation("GameManager", "OpenQureka", [&gm] { gm.OpenQureka(); });
    commands.addOperation("GameManager", "OpenHomeBanner", [&gm] { gm.OpenHomeBanner(); });
    commands.addOperation("GameManager", "openLinkDailyTask", [&gm](int a) { gm.openLinkDailyTask(a); });
    commands.addOperation("GameManager", "LaunchNewLinks", [&gm](int a) { gm.LaunchNewLinks(a); });
}

// The order of these calls is the order of the buttons in the home grid.
void addHomeEntries(AppSceneContext& context, const Entry& history, const Entry& earnMore, const Entry& winners)
{
    // Their script commands are registered with the screens' other ones.
    context.addHomeEntry("OpenTransactionButton", "History", history.open);
    context.addHomeEntry("OpenEarnMorePanelButton", "Earn More", earnMore.open);
    context.addHomeEntry("OpenWinnerListButton", "Winners", winners.open);
}

} // namespace

void buildPromotionScreens(AppSceneContext& context, PromotionScreens& out)
{
    // The builders fill these through references. Whatever copies an open function has to come
    // after them, or it would keep an empty one.
    Entry history, earnMore, winners;
    buildTransactionScreen(context, out, history);
    buildEarnMoreScreen(context, out, earnMore);
    buildWinnerListScreen(context, out, winners);

    addHomeEntries(context, history, earnMore, winners);
    buildContentLinks(context);

    engine::Commands& commands = context.scene.commands();
    commands.addOperation("ActivityScreens", "OpenTransaction", history.open);
    commands.addOperation("ActivityScreens", "OpenEarnMorePanel", earnMore.open);
    commands.addOperation("ActivityScreens", "OpenWinnerList", winners.open);

    // The commands capture plain pointers and not out, which belongs to the caller and may be gone
    // by the time a script runs.
    Transaction* transaction = out.transaction;
    commands.addTextOperation("Transaction", "ShowTransactions", 1,
        [transaction](const std::vector<std::string>& texts) { transaction->ShowTransactions(texts[0]); });
    EarnMorePanel* panel = out.earnMore;
    commands.addOperation("EarnMorePanel", "tapCard", [panel](int n) { panel->tapCard(n); });
    // The push set-up's handlers do nothing of their own; scripts may still call them.
    if (auto* push = context.scene.findComponent<PushSetup>()) {
        // Any number but 0 counts as accepted.
        commands.addOperation("PushSetup", "OnPushPromptResponse",
            [push](int accepted) { push->OnPushPromptResponse(accepted != 0); });
        commands.addOperation("PushSetup", "OnPushNotificationOpened",
            [] { PushSetup::OnPushNotificationOpened(platform::PushOpenedResult {}); });
    }
    // Card n's own operation, without its button.
    commands.addOperation("TaskCard", "ontap", [panel](int n) {
        // The cards are asked for on each call, so ones added after this set-up are found too. A
        // number no card carries does nothing; the loop does not stop at a match, so cards sharing
        // an index would each be tapped.
        for (TaskCard* card : panel->cards()) {
            if (card->myIndex == n)
                card->ontap();
        }
    });
    commands.addTextOperation("EarnMorePanel", "getDataAfterFetch", 2,
        [panel](const std::vector<std::string>& texts) { panel->getDataAfterFetch(texts[0], texts[1]); });
    commands.addOperation("EarnMorePanel", "CheckWAitTimer", [] {
        // The check is a task that the Web object has to run; while there is none, the operation
        // does nothing.
        if (Web::w)
            Web::w->startTask(EarnMorePanel::CheckWAitTimer());
    });
    // The command is registered only when both the banner and its loader are found.
    if (auto* banner = context.homeScreen.findChild("TopBanner")) {
        if (auto* top = banner->getComponent<loadRawImage>()) {
            commands.addTextOperation("loadRawImage", "loadImageNow", 1,
                [top](const std::vector<std::string>& texts) { top->loadImageNow(texts[0]); });
        }
    }
}
