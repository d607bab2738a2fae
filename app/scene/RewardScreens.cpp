/*
 * Builds three reward screens and wires them to their controllers, the home screen and the script
 * commands. A shared helper makes the screen object, its balance read, one way back for both the
 * back key and the Back button, and the header. The builder of each screen then adds the
 * controller and points its fields at the widgets it makes. Message cards are created after the
 * other parts so that they lie over them. Button and command callbacks hold references to the
 * controllers, so a controller has to live as long as they can be called.
 */
#include "app/scene/RewardScreens.h"

#include "app/activities/DailyWin.h"
#include "app/activities/ShareWin.h"
#include "app/activities/WatchandWin.h"
#include "app/backend/Web.h"
#include "app/core/FreshOnOpen.h"
#include "app/core/GameManager.h"
#include "app/home/ShareBtn.h"
#include "app/scene/AppScene.h"
#include "app/scene/BackKeyLeaves.h"
#include "app/scene/ResultEffects.h"
#include "app/scene/SceneKit.h"
#include "app/scene/VisitCards.h"

#include "engine/Commands.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Widgets.h"
#include "platform/ads/AdStage.h"

#include <functional>

using engine::GameObject;

namespace {

// Switching off the root takes the dim layer and the card together, so the screen beneath gets its
// presses back.
void hide(GameObject& root)
{
    root.setActive(false);
}

// A screen of its own with the style's header, opened from the home screen
// and leading back to it.
struct RewardScreen {
    GameObject* screen = nullptr;
    kit::Header header;
    std::function<void()> open;
};

// readTurns is simply a second read, added after the balance, and is independent of turns, which
// only decides whether the header gets a turns label: the daily screen passes a read with turns
// false, the watch screen has turns true and passes none.
RewardScreen rewardScreen(AppSceneContext& context, const std::string& name, const std::string& prefix,
    std::string title, bool turns, std::function<void(Web&)> readTurns = {})
{
    GameObject& screen = context.addScreen(name);
    auto& fresh = screen.addComponent<FreshOnOpen>();
    fresh.reads.push_back([](Web& web) { web.RefreshBalance(); });
    if (readTurns)
        fresh.reads.push_back(std::move(readTurns));
    GameObject* home = &context.homeScreen;
    GameObject* self = &screen;
    // Holds plain pointers, so the copy given to the back key and the one given to the header act
    // on the same two screens.
    auto leave = [home, self] {
        self->setActive(false);
        home->setActive(true);
    };
    // Past the back key's list of panels, which ends with the activities.
    screen.addComponent<BackKeyLeaves>().leave = leave;
    RewardScreen out;
    out.screen = &screen;
    out.header = kit::header(screen, prefix, std::move(title), leave, { .balance = true, .turns = turns, .back = true });
    out.open = context.opener(screen);
    return out;
}

// A message card whose text is a sentence rather than a number.
kit::MessageCard sentenceCard(GameObject& screen, const std::string& name, std::string heading, std::string text)
{
    kit::MessageCard card = kit::messageCard(screen, name, std::move(heading), "OK", hide);
    card.text->text = std::move(text);
    // A message card's text starts at size 72, which suits a short prize; a sentence takes the
    // body size instead.
    card.text->fontSize = style::kBodySize;
    return card;
}

void buildDailyWin(AppSceneContext& context)
{
    RewardScreen daily = rewardScreen(context, "DailyWinScreen", "DailyWin", "Daily Reward", false,
        [](Web& web) { web.DailyWinData(); });
    GameObject& screen = *daily.screen;
    auto& controller = screen.addComponent<DailyWin>();

    GameObject& card = kit::card(screen, "DailyWinCard", { 0, 180, 880, 760 });
    kit::image(card, "DailyWinCoin", style::kCoinPicture, { 0, 140, 320, 320 });
    kit::label(card, "DailyWinAmount", "50 coins", { 0, -110, 800, 110 }, 80, style::kDarkText).bold = true;
    kit::label(card, "DailyWinText", "Once a day, every day", { 0, -230, 800, 80 }, style::kBodySize, style::kDarkText);
    // The script command below calls the same controller method, so a tap and a script take one
    // path.
    kit::button(screen, "DailyWinButton", "Collect", { 0, -470, 600, 170 }, [&controller] { controller.OnclickDailyWin(); });

    kit::MessageCard win = kit::messageCard(screen, "DailyWinPanel", "You Won", "OK", hide);
    // The coins are counted from this text, so it has to contain a whole number: "50" gives 50.
    // The controller is handed the same label.
    win.text->text = "50";
    controller.WinPanel = win.root;
    controller.WinPointLabel = win.text;
    controller.LimitPanel = sentenceCard(screen, "DailyLimitPanel", "Already Collected", "Come back tomorrow").root;
    screen.addComponent<VisitCards>().cards = { controller.WinPanel, controller.LimitPanel };
    // No gate is passed, so the card does not wait before it appears. The limit card gets no such
    // effect, having no prize to show.
    celebrateResult(screen, *win.root, *win.text, daily.header);

    context.addHomeEntry("OpenDailyWinButton", "Daily Reward", daily.open, "OpenDailyWin", true);
    context.scene.commands().addOperation("DailyWin", "OnclickDailyWin", [&controller] { controller.OnclickDailyWin(); });
}

// The watch turns left, which the watch screen keeps in the player state only.
struct WatchTurnsLabel : engine::Component {
    engine::Label* text = nullptr;
    void update() override
    {
        // Written on every update, so a changed count shows without anyone telling the label: 3
        // gives "3 Videos Left". While there is no game manager, the header's own starting text
        // stays.
        if (text && GameManager::GM)
            text->text = std::to_string(GameManager::GM->WatchAndWin) + " Videos Left";
    }
};

void buildWatchandWin(AppSceneContext& context)
{
    RewardScreen watch = rewardScreen(context, "WatchandWinScreen", "WatchandWin", "Watch & Win", true);
    GameObject& screen = *watch.screen;
    auto& controller = screen.addComponent<WatchandWin>();
    // Copied once at build time, so the client's AdsManager has to be set before this screen is
    // built.
    controller.adsSystem = context.web.AdsManager;
    // This label exists because the header was asked for turns; a null one would leave the
    // component idle.
    screen.addComponent<WatchTurnsLabel>().text = watch.header.turns;

    GameObject& card = kit::card(screen, "WatchandWinCard", { 0, 180, 880, 760 });
    GameObject& play = kit::panel(card, "WatchandWinScreenArt", style::kNavy, { 0, 130, 720, 400 });
    kit::label(play, "WatchandWinPlay", "VIDEO", { 0, 0, 700, 160 }, 120, style::kGold).bold = true;
    kit::label(card, "WatchandWinAmount", "Win 10 coins", { 0, -170, 800, 110 }, 72, style::kDarkText).bold = true;
    kit::label(card, "WatchandWinText", "for every video you watch", { 0, -280, 800, 80 }, style::kBodySize,
        style::kDarkText);
    kit::button(screen, "WatchandWinButton", "Watch Video", { 0, -470, 600, 170 },
        [&controller] { controller.onClickWinButton(); });
    controller.errPanel = sentenceCard(screen, "WatchandWinErrPanel", "No Videos Left", "Come back tomorrow").root;

    // The backend client raises these two from the video's callbacks; they
    // are this screen's, over its other parts, and go when it is left. The
    // words of the wait sit on a card of their own: the dim layer alone
    // would leave the screen's texts readable beneath them.
    Web& web = context.web;
    GameObject& loading
        = kit::panel(screen, "WatchWinLoading", style::kDim, { 0, 0, kit::kScreenWidth, kit::kScreenHeight }, false);
    GameObject& loadingCard = kit::card(loading, "WatchWinLoadingCard", { 0, 0, 820, 300 });
    kit::label(loadingCard, "Text", "Loading video...", { 0, 0, 760, 120 }, style::kHeadingSize, style::kDarkText).bold
        = true;
    // The backend client keeps pointers to this panel and to the paid card below, so both must
    // exist for as long as the client can use them.
    web.watchwinLoading = &loading;
    kit::MessageCard paid = kit::messageCard(screen, "WatchWinPanel", "You Won", "OK", hide);
    // The prize is found inside the phrase: "10 coins" gives 10.
    paid.text->text = "10 coins";
    web.WatchwinPanel = paid.root;
    screen.addComponent<VisitCards>().cards = { controller.errPanel, web.watchwinLoading, web.WatchwinPanel };
    // The video may pay while it is still up (a click, the network's
    // validation): the card and its coins wait until no ad covers them.
    celebrateResult(screen, *paid.root, *paid.text, watch.header, [&scene = context.scene] {
        // Looked up at each call, so a stage that becomes available after the build still counts.
        // With no stage at all the card may appear at once.
        const auto* stage = scene.service<platform::ads::AdStage>();
        return !stage || !stage->current();
    });

    context.addHomeEntry("OpenWatchandWinButton", "Watch & Win", watch.open, "OpenWatchandWin", true);
    context.scene.commands().addOperation(
        "WatchandWin", "onClickWinButton", [&controller] { controller.onClickWinButton(); });
}

void buildShareWin(AppSceneContext& context)
{
    RewardScreen share = rewardScreen(context, "ShareWinScreen", "ShareWin", "Share & Win", false);
    GameObject& screen = *share.screen;
    auto& controller = screen.addComponent<ShareWin>();

    GameObject& own = kit::card(screen, "ShareWinCodeCard", { 0, 400, 880, 420 });
    kit::label(own, "ShareWinCodeCaption", "Your code", { 0, 130, 800, 80 }, style::kCaptionSize, style::kDarkText);
    controller.myCode = &kit::label(own, "ShareWinMyCode", "", { 0, 30, 820, 110 }, 72, style::kDarkText);
    controller.myCode->bold = true;
    auto& sharer = screen.addComponent<ShareBtn>();
    kit::button(own, "ShareWinInviteButton", "Invite Friends", { 0, -120, 560, 130 }, [&sharer] { sharer.Share(); });
    // Under the card, for a few seconds after an invite: that it was copied.
    GameObject& note = kit::panel(screen, "ShareWinInviteNotePanel", style::kDim, { 0, 145, 960, 76 }, false);
    // The label and its panel are both handed over because the panel starts hidden: setting the
    // text alone would show nothing.
    sharer.note = &kit::label(note, "ShareWinInviteNote", "", { 0, 0, 940, 70 }, style::kCaptionSize, style::kGold);
    sharer.notePanel = &note;

    kit::label(screen, "ShareWinEnterCaption", "Got a friend's code?", { 0, 30, 900, 80 }, style::kBodySize, style::kText);
    // Takes up to 32 characters. The same field is registered with the commands below, so scripts
    // reach the very field the player types in.
    controller.enteredCode = &kit::inputField(screen, "ShareWinEnteredCode", "Enter code",
        engine::InputField::Content::Standard, 32, { 0, -90, 800, 120 });
    kit::button(screen, "ShareWinSubmitButton", "Submit", { 0, -270, 500, 160 }, [&controller] { controller.onClickSubmit(); });
    kit::label(screen, "ShareWinNote", "You and your friend both win coins", { 0, -430, 900, 70 }, style::kCaptionSize,
        style::kMutedText);

    // Kept whole, since the coins start from its text while the controller needs its root; of the
    // refused card only the root is used.
    kit::MessageCard accepted = sentenceCard(screen, "ShareWinWinBanner", "Code Accepted", "Your reward is on its way");
    controller.WinBanner = accepted.root;
    controller.WrongInfoBanner
        = sentenceCard(screen, "ShareWinWrongInfoBanner", "Code Not Accepted", "Check the code and try again").root;
    screen.addComponent<VisitCards>().cards = { controller.WinBanner, controller.WrongInfoBanner };
    // What the code earns is the server's to say: the coins fly when the
    // balance read after the acceptance brings it.
    celebrateRise(screen, *controller.WinBanner, *accepted.text, share.header);

    context.addHomeEntry("OpenShareWinButton", "Share & Win", share.open, "OpenShareWin", true);
    engine::Commands& commands = context.scene.commands();
    commands.addOperation("ShareWin", "onClickSubmit", [&controller] { controller.onClickSubmit(); });
    commands.addInputField("ShareWin", "enteredCode", controller.enteredCode);
    commands.addOperation("ShareBtn", "Share", [&sharer] { sharer.Share(); });
}

} // namespace

// Home entries are added as the builders run, so their order follows this one. Call it once per
// context: a second call would build the screens again and point the backend client at the new
// watch panels.
void buildRewardScreens(AppSceneContext& context)
{
    buildDailyWin(context);
    buildWatchandWin(context);
    buildShareWin(context);
}
