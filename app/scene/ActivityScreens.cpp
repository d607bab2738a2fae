#include "app/scene/ActivityScreens.h"

#include "app/activities/CalculatorScreen.h"
#include "app/activities/Eraser.h"
#include "app/activities/LuckySpin.h"
#include "app/activities/RotationScirpt.h"
#include "app/activities/ScratchPictures.h"
#include "app/activities/ScratchWin.h"
#include "app/activities/SpinWheel.h"
#include "app/activities/WheelPictures.h"
#include "app/backend/Web.h"
#include "app/core/FreshOnOpen.h"
#include "app/core/GameManager.h"
#include "app/scene/AppScene.h"
#include "app/scene/GameSounds.h"
#include "app/scene/ResultEffects.h"
#include "app/scene/SceneKit.h"
#include "app/scene/WheelStage.h"
#include "app/scene/WithdrawScreen.h"
#include "app/wallet/Withdraw.h"

#include "engine/Canvas.h"
#include "engine/Commands.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Widgets.h"

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

using engine::Color;
using engine::GameObject;
using kit::Box;
using kit::ButtonKind;

namespace {

constexpr float kWidth = kit::kScreenWidth;
constexpr float kHeight = kit::kScreenHeight;

void hide(GameObject& object)
{
    object.setActive(false);
}

// Which of these screens is shown: one at a time, or the activity home.
// Within the app the activity home is itself opened from the app's home
// screen and leads back to it.
struct Navigation {
    GameObject* home = nullptr;
    GameObject* appHome = nullptr;
    std::vector<GameObject*> screens;
    // Within the app: every screen of it, any of which a script may have
    // left open over this one.
    const std::vector<GameObject*>* appScreens = nullptr;

    void open(GameObject* screen) const
    {
        if (appHome)
            appHome->setActive(false);
        if (appScreens) {
            for (GameObject* other : *appScreens) {
                if (other && other != screen)
                    other->setActive(false);
            }
        }
        home->setActive(false);
        for (GameObject* other : screens) {
            if (other != screen)
                other->setActive(false);
        }
        screen->setActive(true);
    }
    void goHome() const
    {
        for (GameObject* screen : screens)
            screen->setActive(false);
        if (appHome)
            appHome->setActive(false);
        home->setActive(true);
    }
    // The app's home screen where there is one, else the activity home.
    void toHomeScreen() const
    {
        if (appHome)
            leave();
        else
            goHome();
    }
    void leave() const
    {
        for (GameObject* screen : screens)
            screen->setActive(false);
        home->setActive(false);
        if (appHome)
            appHome->setActive(true);
    }
};

// Makes a full-canvas screen panel, hidden at start.
using ScreenFactory = std::function<GameObject&(const std::string& name)>;

GameObject& screenRoot(const ScreenFactory& makeScreen, std::string name)
{
    GameObject& screen = makeScreen(name);
    screen.layout.size = { kWidth, kHeight };
    kit::screenBackground(screen);
    screen.setActive(false);
    return screen;
}

// Each time the screen opens it reads the balance and, where it shows
// them, its turns: what it shows is as fresh as the server's.
void readsOnOpen(GameObject& screen, std::function<void(Web&)> turns = {})
{
    auto& fresh = screen.addComponent<FreshOnOpen>();
    fresh.reads.push_back([](Web& web) { web.RefreshBalance(); });
    if (turns)
        fresh.reads.push_back(std::move(turns));
}

// The header of an activity screen, whose Back goes to the activity home.
kit::Header activityHeader(GameObject& screen, std::string title, const std::shared_ptr<Navigation>& nav,
    kit::HeaderParts parts)
{
    return kit::header(screen, screen.name(), std::move(title), [nav] { nav->goHome(); }, parts);
}

GameObject& limitPanel(GameObject& screen, const std::string& prefix, const std::shared_ptr<Navigation>& nav)
{
    // The frame tick shows the panel again while no turns are left; going
    // home also takes it away so that it does not linger once turns return.
    // "Home" is the app's home screen, not the list of activities.
    kit::MessageCard box = kit::messageCard(screen, prefix + "LimitPanel", "No Chances Left", "Home", [nav](GameObject& root) {
        root.setActive(false);
        nav->toHomeScreen();
    });
    box.text->text = "Come back tomorrow for more";
    box.text->fontSize = style::kBodySize;
    return *box.root;
}

template <class Wheel>
void wireWheel(Wheel& wheel, GameObject& screen, const WheelStage& stage, const std::string& prefix, kit::Header& header,
    const std::shared_ptr<Navigation>& nav)
{
    wheel.TotalCoin = header.coins;
    wheel.turnleftText = header.turns;
    kit::button(screen, prefix + "SpinButton", "SPIN", { 0, -600, 520, 170 }, [&wheel] { wheel.SpinWheelNow(); });
    // The limit lies under the result, so that the last turn's prize is seen
    // before the limit that its answer brings.
    wheel.LimitPanel = &limitPanel(screen, prefix, nav);
    kit::MessageCard win = kit::messageCard(screen, prefix + "WinPanel", "You Won", "OK", [&wheel](GameObject& root) {
        root.setActive(false);
        wheel.AfterWonButton();
    });
    wheel.winPanel = win.root;
    wheel.winptLabel = win.text;
    celebrateWheelResult(screen, stage, win, header);
}

void buildHome(engine::Commands& commands, const ScreenFactory& makeScreen, ActivityScreens& out,
    const std::shared_ptr<Navigation>& nav)
{
    GameObject& home = screenRoot(makeScreen, "ActivityHome");
    out.home = &home;
    readsOnOpen(home);
    // Within the app, Back leads to the app's home screen; alone, there is
    // nowhere further back.
    kit::header(home, "ActivityHome", "Earn Coins", [nav] { nav->leave(); },
        { .balance = true, .back = nav->appHome != nullptr });

    struct Entry {
        const char* name;
        const char* caption;
        const char* command;
        std::function<void()> open;
    };
    const Entry entries[] = {
        { "OpenSpinWheelButton", "Spin Wheel", "OpenSpinWheel", [nav, screen = out.spinWheelScreen] { nav->open(screen); } },
        { "OpenLuckySpinButton", "Lucky Spin", "OpenLuckySpin", [nav, screen = out.luckySpinScreen] { nav->open(screen); } },
        { "OpenScratchCardButton", "Scratch Card", "OpenScratchWin",
            [nav, screen = out.scratchScreen, scratch = out.scratchWin] {
                // A card-ready wait cut short by leaving leaves its overlay up.
                if (scratch->WaitPanel)
                    scratch->WaitPanel->setActive(false);
                nav->open(screen);
            } },
        { "OpenMathQuizButton", "Math Quiz", "OpenCalculatorScreen",
            [nav, screen = out.quizScreen, quiz = out.calculator] {
                // A result wait cut short by leaving leaves its overlay up
                // and the tapped button tinted, which would then mark an
                // answer of the fresh question; and the quiz opens on a fresh
                // question, never on empty buttons that a tap would count as
                // a wrong answer.
                quiz->pleaseWaitPanel->setActive(false);
                quiz->winpanel->setActive(false);
                for (engine::Image* background : { quiz->i1, quiz->i2, quiz->i3, quiz->i4 })
                    background->tint = CalculatorScreen::kNormalColor;
                nav->open(screen);
                quiz->setQuestion();
            } },
        { "OpenWithdrawButton", "Withdraw", "OpenWithdraw", [nav, screen = out.withdrawScreen] { nav->open(screen); } },
    };
    float y = kit::kContentTop - 200;
    for (const Entry& entry : entries) {
        kit::button(home, entry.name, entry.caption, { 0, y, 760, 190 }, entry.open);
        // From wherever the app stands, not only from the activity home.
        commands.addOperation("ActivityScreens", entry.command, entry.open);
        y -= 250;
    }
}

void buildSpinWheel(const ScreenFactory& makeScreen, ActivityScreens& out, const std::shared_ptr<Navigation>& nav)
{
    GameObject& screen = screenRoot(makeScreen, "SpinWheelScreen");
    auto& wheel = screen.addComponent<SpinWheel>();
    readsOnOpen(screen, [](Web& web) { web.SpinData(); });
    kit::Header header = activityHeader(screen, "Spin Wheel", nav, { .balance = true, .turns = true });
    WheelStage stage = buildWheelStage(screen, wheel, "SpinWheelDisc", "wheel/spin",
        [](std::size_t i) { return std::to_string(SpinWheel::kPrizes[i]); });
    wireWheel(wheel, screen, stage, "SpinWheel", header, nav);
    out.spinWheelScreen = &screen;
    out.spinWheel = &wheel;
}

void buildLuckySpin(const ScreenFactory& makeScreen, ActivityScreens& out, const std::shared_ptr<Navigation>& nav)
{
    GameObject& screen = screenRoot(makeScreen, "LuckySpinScreen");
    auto& wheel = screen.addComponent<LuckySpin>();
    readsOnOpen(screen, [](Web& web) { web.LuckyData(); });
    kit::Header header = activityHeader(screen, "Lucky Spin", nav, { .balance = true, .turns = true });
    // What a lucky spin pays does not depend on where it stops, so its
    // segments carry no numbers.
    GameObject& ring = kit::node(screen, "LuckySpinLightRing", { 0, kWheelY, 980, 980 });
    auto& lights = ring.addComponent<engine::Image>();
    lights.picture = "wheel/lights";
    lights.symmetryDegrees = kLightsSymmetry;
    out.luckyRing = &ring.addComponent<RotationScirpt>();
    WheelStage stage = buildWheelStage(screen, wheel, "LuckySpinDisc", "wheel/lucky", [](std::size_t) { return "?"; });
    wireWheel(wheel, screen, stage, "LuckySpin", header, nav);
    out.luckySpinScreen = &screen;
    out.luckySpin = &wheel;
}

void buildScratch(const ScreenFactory& makeScreen, ActivityScreens& out, const std::shared_ptr<Navigation>& nav)
{
    GameObject& screen = screenRoot(makeScreen, "ScratchCardScreen");
    auto& scratch = screen.addComponent<ScratchWin>();
    readsOnOpen(screen, [](Web& web) { web.ScratchData(); });
    kit::Header header = activityHeader(screen, "Scratch Card", nav, { .balance = true, .turns = true });
    scratch.TotalCoin = header.coins;
    scratch.chanceLeft = header.turns;

    GameObject& card = kit::card(screen, "ScratchCard", { 0, 80, 780, 780 }, false);
    scratch.ScratchPanel = &card;
    kit::label(card, "ScratchCardCaption", "YOU WIN", { 0, 190, 600, 90 }, style::kHeadingSize, style::kGoldDark).bold = true;
    scratch.winLabel = &kit::label(card, "ScratchCardPrize", "0", { 0, -10, 600, 260 }, 200, style::kDarkText);
    scratch.winLabel->bold = true;
    kit::label(card, "ScratchCardUnit", "coins", { 0, -190, 600, 80 }, style::kBodySize, style::kDarkText);
    GameObject& cover = kit::node(card, "ScratchCardCover", { 0, 0, 740, 740 });
    cover.addComponent<engine::MaskedImage>().picture = "scratch/cover";

    // Kept hidden: only its copies are shown, placed at the top level, where
    // they rub the cover away. They draw nothing of their own and the pointer
    // goes through them: rubbing while a button is pressed lays erasers under
    // the pointer, and an eraser that caught the release would swallow the
    // click (Back, Stop, New Card, the result's OK).
    GameObject& eraser = kit::node(screen, "ScratchEraser", { 0, 0, 90, 90 });
    eraser.addComponent<engine::Cutter>();
    eraser.addComponent<Eraser>();
    eraser.setActive(false);
    scratch.eraserTemplate = &eraser;

    kit::button(screen, "ScratchNewCardButton", "New Card", { -225, -600, 410, 160 },
        [&scratch] { scratch.makeCardReadyForScratch(); });
    kit::button(screen, "ScratchOffButton", "Stop", { 225, -600, 410, 160 }, [&scratch] { scratch.ScratchOff(); },
        ButtonKind::Secondary);

    // Opaque over the whole card: the cover's own words must not show
    // through the wait's.
    GameObject& wait = kit::panel(screen, "ScratchWaitPanel", style::kNavyLight, { 0, 80, 780, 780 }, false);
    kit::label(wait, "ScratchWaitText", "Please Wait...", { 0, 0, 700, 120 }, style::kHeadingSize, style::kText);
    scratch.WaitPanel = &wait;

    scratch.limitPanel = &limitPanel(screen, "Scratch", nav);
    kit::MessageCard win = kit::messageCard(screen, "ScratchWinPanel", "You Won", "OK", hide);
    scratch.WinPanel = win.root;
    scratch.winPanelLabel = win.text;
    celebrateResult(screen, *win.root, *win.text, header);
    out.scratchScreen = &screen;
    out.scratchWin = &scratch;
}

void buildQuiz(const ScreenFactory& makeScreen, ActivityScreens& out, const std::shared_ptr<Navigation>& nav)
{
    GameObject& screen = screenRoot(makeScreen, "MathQuizScreen");
    auto& quiz = screen.addComponent<CalculatorScreen>();
    readsOnOpen(screen, [](Web& web) { web.MathStore(0); });
    kit::Header header = activityHeader(screen, "Math Quiz", nav, { .balance = true, .turns = true });
    quiz.chanceLeft = header.turns;
    GameObject& question = kit::card(screen, "QuizQuestionCard", { 0, 430, 920, 300 });
    kit::label(question, "QuizQuestionCaption", "What is", { 0, 100, 860, 60 }, style::kCaptionSize, style::kGoldDark);
    quiz.myQuestion = &kit::label(question, "QuizQuestion", "", { 0, -20, 860, 200 }, 88, style::kDarkText);
    quiz.myQuestion->bold = true;

    engine::Label** labels[] = { &quiz.a1, &quiz.a2, &quiz.a3, &quiz.a4 };
    engine::Image** backgrounds[] = { &quiz.i1, &quiz.i2, &quiz.i3, &quiz.i4 };
    void (CalculatorScreen::*select[])() = { &CalculatorScreen::selectAnswer1, &CalculatorScreen::selectAnswer2,
        &CalculatorScreen::selectAnswer3, &CalculatorScreen::selectAnswer4 };
    for (std::size_t i = 0; i < 4; ++i) {
        const float x = (i % 2 == 0) ? -235.0f : 235.0f;
        const float y = (i < 2) ? 110.0f : -140.0f;
        const std::string name = "QuizAnswer" + std::to_string(i + 1);
        auto& answer = kit::button(screen, name, "", { x, y, 430, 210 }, [&quiz, pick = select[i]] { (quiz.*pick)(); });
        *labels[i] = answer.gameObject().findChild(name + "Text")->getComponent<engine::Label>();
        (*labels[i])->fontSize = 68;
        // White cards, so that the right and wrong tints show as they are.
        *backgrounds[i] = answer.gameObject().getComponent<engine::Image>();
        (*backgrounds[i])->picture = style::kCardPicture;
        (*backgrounds[i])->tint = CalculatorScreen::kNormalColor;
    }
    kit::button(screen, "QuizNextButton", "Next Question", { 0, -600, 620, 160 }, [&quiz] { quiz.setQuestion(); });

    // Over the whole screen, so no second answer can be picked, but light,
    // and its words below the answers: the tapped answer's tint stays seen.
    GameObject& wait = kit::panel(screen, "QuizPleaseWaitPanel", Color::rgb(6, 10, 30, 90), { 0, 0, kWidth, kHeight }, false);
    kit::image(wait, "QuizPleaseWaitPill", style::kPillPicture, { 0, -380, 520, 110 });
    kit::label(wait, "QuizPleaseWaitText", "Please Wait...", { 0, -380, 480, 100 }, style::kBodySize, style::kGold).bold = true;
    quiz.pleaseWaitPanel = &wait;

    quiz.limitPanel = &limitPanel(screen, "Quiz", nav);
    // Closing the result asks the next question at once.
    kit::MessageCard win = kit::messageCard(screen, "QuizWinPanel", "You Won", "Next", [&quiz](GameObject& root) {
        root.setActive(false);
        quiz.setQuestion();
    });
    quiz.winpanel = win.root;
    quiz.winText = win.text;
    // Between the "0" and the button, on the card.
    quiz.rightAnswerText = &kit::label(*win.text->gameObject().parent(), "QuizRightAnswer", "", { 0, -85, 800, 60 },
        style::kCaptionSize, style::kGoldDark);
    quiz.rightAnswerText->gameObject().setActive(false);
    celebrateResult(screen, *win.root, *win.text, header);
    out.quizScreen = &screen;
    out.calculator = &quiz;
}

void buildWithdraw(const ScreenFactory& makeScreen, ActivityScreens& out, const std::shared_ptr<Navigation>& nav)
{
    GameObject& screen = screenRoot(makeScreen, "WithdrawScreen");
    auto& withdraw = screen.addComponent<Withdraw>();
    kit::Header header = activityHeader(screen, "Withdraw", nav, { .balance = true });
    buildWithdrawScreen(screen, withdraw, header);
    out.withdrawScreen = &screen;
    out.withdraw = &withdraw;
}

} // namespace

std::vector<GameObject*> ActivityScreens::screens() const
{
    return { spinWheelScreen, luckySpinScreen, scratchScreen, quizScreen, withdrawScreen };
}

std::vector<GameObject*> ActivityScreens::backKeyPanels() const
{
    return { home, spinWheelScreen, luckySpinScreen, scratchScreen, quizScreen, withdrawScreen };
}

namespace {

void buildAll(engine::Scene& scene, const ScreenFactory& makeScreen, GameObject* appHome, ActivityScreens& out,
    const std::vector<GameObject*>* appScreens = nullptr)
{
    style::registerStylePictures(scene.pictures());
    registerGameSounds(scene.sounds());
    registerWheelPictures(scene.pictures());
    registerScratchPictures(scene.pictures());
    auto nav = std::make_shared<Navigation>();
    nav->appHome = appHome;
    nav->appScreens = appScreens;
    buildSpinWheel(makeScreen, out, nav);
    buildLuckySpin(makeScreen, out, nav);
    buildScratch(makeScreen, out, nav);
    buildQuiz(makeScreen, out, nav);
    buildWithdraw(makeScreen, out, nav);
    buildHome(scene.commands(), makeScreen, out, nav);
    nav->home = out.home;
    nav->screens = out.screens();
    registerActivityCommands(scene.commands(), out);

    scene.commands().addOperation("ActivityScreens", "ShowHome", [nav] { nav->goHome(); });
}

} // namespace

void buildActivityScreens(engine::Scene& scene, GameObject& canvas, ActivityScreens& out)
{
    buildAll(scene, [&canvas](const std::string& name) -> GameObject& { return canvas.createChild(name); }, nullptr,
        out);
    out.home->setActive(true);
}

void buildActivityScreens(AppSceneContext& context, ActivityScreens& out)
{
    buildAll(context.scene, [&context](const std::string& name) -> GameObject& { return context.addScreen(name); },
        &context.homeScreen, out, &context.gameManager.backBtn);
    context.addHomeEntry("OpenActivitiesButton", "Earn Coins", context.opener(*out.home), "OpenActivities", true);
}

void registerActivityCommands(engine::Commands& commands, const ActivityScreens& screens)
{
    const std::pair<const char*, WheelScreen*> wheels[] = {
        { "SpinWheel", screens.spinWheel },
        { "LuckySpin", screens.luckySpin },
    };
    for (const auto& [className, wheel] : wheels) {
        if (!wheel)
            continue;
        commands.addOperation(className, "SpinWheelNow", [wheel] { wheel->SpinWheelNow(); });
        commands.addOperation(className, "SpinPrize", [wheel] { wheel->SpinPrize(); });
        commands.addOperation(className, "SpinChances", [wheel] { wheel->SpinChances(); });
        commands.addOperation(className, "LimitReached", [wheel] { wheel->LimitReached(); });
        commands.addOperation(className, "AfterWonButton", [wheel] { wheel->AfterWonButton(); });
        commands.addOperation(className, "ResetWheel", [wheel] { wheel->ResetWheel(); });
    }
    if (RotationScirpt* ring = screens.luckyRing)
        commands.addOperation("RotationScirpt", "movewheel", [ring] { ring->movewheel(); });

    if (ScratchWin* scratch = screens.scratchWin) {
        commands.addOperation("ScratchWin", "makeCardReadyForScratch", [scratch] { scratch->makeCardReadyForScratch(); });
        commands.addOperation("ScratchWin", "ScratchOff", [scratch] { scratch->ScratchOff(); });
        commands.addOperation("ScratchWin", "WonPoint", [scratch] { scratch->WonPoint(); });
    }

    if (CalculatorScreen* quiz = screens.calculator) {
        commands.addOperation("CalculatorScreen", "setQuestion", [quiz] { quiz->setQuestion(); });
        commands.addOperation("CalculatorScreen", "selectAnswer1", [quiz] { quiz->selectAnswer1(); });
        commands.addOperation("CalculatorScreen", "selectAnswer2", [quiz] { quiz->selectAnswer2(); });
        commands.addOperation("CalculatorScreen", "selectAnswer3", [quiz] { quiz->selectAnswer3(); });
        commands.addOperation("CalculatorScreen", "selectAnswer4", [quiz] { quiz->selectAnswer4(); });
        commands.addOperation("CalculatorScreen", "correctAns", [quiz] { quiz->correctAns(); });
        commands.addOperation("CalculatorScreen", "wrongAns", [quiz] { quiz->wrongAns(); });
    }

    if (Withdraw* withdraw = screens.withdraw) {
        commands.addOperation("Withdraw", "checkMethod", [withdraw] { withdraw->checkMethod(); });
        commands.addOperation("Withdraw", "MakeReadyWithdraw", [withdraw] { withdraw->MakeReadyWithdraw(); });
        commands.addOperation("Withdraw", "WithdrawNow", [withdraw] { withdraw->WithdrawNow(); });
        commands.addInputField("Withdraw", "withdrawCoins", withdraw->withdrawCoins);
        commands.addInputField("Withdraw", "Email", withdraw->Email);
        commands.addInputField("Withdraw", "Mobile", withdraw->Mobile);
        commands.addToggle("Withdraw", "paytm", withdraw->paytm);
        commands.addToggle("Withdraw", "paypal", withdraw->paypal);
        commands.addToggle("Withdraw", "bank", withdraw->bank);
    }
}
