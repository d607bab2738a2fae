#include "app/scene/ActivityScreens.h"

#include "app/activities/CalculatorScreen.h"
#include "app/activities/Eraser.h"
#include "app/activities/LuckySpin.h"
#include "app/activities/RotationScirpt.h"
#include "app/activities/ScratchWin.h"
#include "app/activities/SpinWheel.h"
#include "app/scene/AppScene.h"
#include "app/scene/ScreenParts.h"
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

namespace {

// Look of these screens.
constexpr Color kScreenColor = Color::rgb(24, 32, 74);
constexpr Color kOverlayColor = Color::rgb(0, 0, 0, 200);
constexpr Color kCardColor = Color::rgb(255, 255, 255, 240);
constexpr Color kTextColor = Color::rgb(255, 255, 255);
constexpr Color kDarkTextColor = Color::rgb(20, 20, 40);
constexpr Color kGoldColor = Color::rgb(255, 204, 0);

constexpr float kWidth = engine::Canvas::kWidth;
constexpr float kHeight = engine::Canvas::kHeight;
constexpr float kTop = kHeight / 2;

using screen_parts::label;
using screen_parts::placed;

GameObject& panel(GameObject& parent, std::string name, Color color, float x, float y, float width, float height,
    bool shown = true)
{
    GameObject& object = placed(parent.createChild(std::move(name)), x, y, width, height);
    object.addComponent<engine::Panel>().color = color;
    object.setActive(shown);
    return object;
}

engine::Image& image(GameObject& parent, std::string name, std::string picture, float x, float y, float width,
    float height)
{
    GameObject& object = placed(parent.createChild(std::move(name)), x, y, width, height);
    auto& image = object.addComponent<engine::Image>();
    image.picture = std::move(picture);
    return image;
}

// A button: a background picture and a caption on it, named
// after the button with "Text" appended.
engine::Button& button(GameObject& parent, const std::string& name, std::string caption, float x, float y,
    float width, float height, std::function<void()> onClick)
{
    GameObject& object = placed(parent.createChild(name), x, y, width, height);
    object.addComponent<engine::Image>().picture = "button";
    auto& button = object.addComponent<engine::Button>();
    button.addListener(std::move(onClick));
    label(object, name + "Text", std::move(caption), 0, 0, width, height, 44, kDarkTextColor).bold = true;
    return button;
}

engine::InputField& inputField(GameObject& parent, std::string name, std::string placeholder,
    engine::InputField::Content content, std::size_t characterLimit, float x, float y)
{
    GameObject& object = placed(parent.createChild(std::move(name)), x, y, 800, 110);
    object.addComponent<engine::Panel>().color = kCardColor;
    auto& field = object.addComponent<engine::InputField>();
    field.placeholder = std::move(placeholder);
    field.content = content;
    field.characterLimit = characterLimit;
    return field;
}

engine::Toggle& toggle(GameObject& parent, const std::string& name, std::string caption, float x, float y)
{
    GameObject& object = placed(parent.createChild(name), x, y, 300, 100);
    auto& toggle = object.addComponent<engine::Toggle>();
    label(object, name + "Text", std::move(caption), 0, 0, 300, 100, 40, kTextColor);
    return toggle;
}

// A message box over a screen: a dim overlay, a card with a text and an OK
// button. Hidden until the screen shows it.
struct MessageBox {
    GameObject* root = nullptr;
    engine::Label* text = nullptr;
    engine::Button* ok = nullptr;
};

MessageBox messageBox(GameObject& screen, const std::string& name, std::string heading, std::string okCaption,
    std::function<void(GameObject& box)> onOk)
{
    MessageBox box;
    box.root = &panel(screen, name, kOverlayColor, 0, 0, kWidth, kHeight, false);
    GameObject& card = panel(*box.root, name + "Card", kCardColor, 0, 0, 860, 640);
    label(card, name + "Heading", std::move(heading), 0, 200, 800, 100, 52, kDarkTextColor).bold = true;
    box.text = &label(card, name + "Text", "", 0, 40, 800, 160, 64, kDarkTextColor);
    box.ok = &button(card, name + "OkButton", std::move(okCaption), 0, -200, 420, 130,
        [root = box.root, onOk = std::move(onOk)] { onOk(*root); });
    return box;
}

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

    void open(GameObject* screen) const
    {
        if (appHome)
            appHome->setActive(false);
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

GameObject& screenRoot(const ScreenFactory& makeScreen, std::string name, std::string title)
{
    GameObject& screen = makeScreen(name);
    screen.layout.size = { kWidth, kHeight };
    auto* background = screen.getComponent<engine::Panel>();
    if (!background)
        background = &screen.addComponent<engine::Panel>();
    background->color = kScreenColor;
    screen.setActive(false);
    label(screen, screen.name() + "Title", std::move(title), 0, kTop - 110, 900, 120, 64, kGoldColor).bold = true;
    return screen;
}

void backButton(GameObject& screen, const std::shared_ptr<Navigation>& nav, std::function<void()> before = {})
{
    button(screen, screen.name() + "BackButton", "Back", -380, kTop - 110, 240, 110, [nav, before] {
        if (before)
            before();
        nav->goHome();
    });
}

// The balance and the turns left, at the top of an activity screen.
std::pair<engine::Label*, engine::Label*> statusLabels(GameObject& screen, const std::string& prefix)
{
    image(screen, prefix + "CoinIcon", "coin", -300, kTop - 260, 80, 80);
    engine::Label* coins = &label(screen, prefix + "TotalCoin", "0", -60, kTop - 260, 400, 90, 52, kTextColor);
    engine::Label* turns
        = &label(screen, prefix + "ChancesLeft", "0 Chances Left", 0, kTop - 360, 800, 80, 44, kTextColor);
    return { coins, turns };
}

GameObject& limitPanel(GameObject& screen, const std::string& prefix, const std::shared_ptr<Navigation>& nav)
{
    // The frame tick shows the panel again while no turns are left; going
    // home also takes it away so that it does not linger once turns return.
    MessageBox box = messageBox(screen, prefix + "LimitPanel", "No Chances Left", "Home", [nav](GameObject& root) {
        root.setActive(false);
        nav->goHome();
    });
    box.text->text = "Come back tomorrow for more";
    box.text->fontSize = 44;
    return *box.root;
}

// The wheel's disc with its ten segment numbers. The pointer stands at the
// top: when the wheel has turned by a segment's final angle (counter-
// clockwise), that segment's number must sit under the pointer, so each
// number is drawn at that angle short of the top, upright once there.
GameObject& wheelDisc(GameObject& screen, const std::string& name, const std::string& picture,
    const std::function<std::string(std::size_t)>& segmentText)
{
    GameObject& disc = placed(screen.createChild(name), 0, 120, 860, 860);
    disc.addComponent<engine::Image>().picture = picture;
    for (std::size_t i = 0; i < WheelScreen::kSegmentAngles.size(); ++i) {
        const float finalAngle = static_cast<float>(WheelScreen::kSegmentAngles[i]);
        const float radians = (90.0f - finalAngle) * std::numbers::pi_v<float> / 180.0f;
        auto& number = label(disc, name + "Segment" + std::to_string(i), segmentText(i), 300 * std::cos(radians),
            300 * std::sin(radians), 160, 80, 48, kDarkTextColor);
        number.bold = true;
        number.gameObject().layout.rotationZ = -finalAngle;
    }
    image(screen, name + "Pointer", "wheel_pointer", 0, 120 + 470, 90, 120);
    return disc;
}

template <class Wheel>
void wireWheel(Wheel& wheel, GameObject& screen, GameObject& disc, const std::string& prefix,
    const std::shared_ptr<Navigation>& nav)
{
    wheel.Wheel = &disc;
    auto [coins, turns] = statusLabels(screen, prefix);
    wheel.TotalCoin = coins;
    wheel.turnleftText = turns;
    button(screen, prefix + "SpinButton", "SPIN", 0, -520, 480, 150, [&wheel] { wheel.SpinWheelNow(); });
    // The limit lies under the result, so that the last turn's prize is seen
    // before the limit that its answer brings.
    wheel.LimitPanel = &limitPanel(screen, prefix, nav);
    MessageBox win = messageBox(screen, prefix + "WinPanel", "You Won", "OK", [&wheel](GameObject& root) {
        root.setActive(false);
        wheel.AfterWonButton();
    });
    wheel.winPanel = win.root;
    wheel.winptLabel = win.text;
    backButton(screen, nav);
}

void buildHome(engine::Commands& commands, const ScreenFactory& makeScreen, ActivityScreens& out,
    const std::shared_ptr<Navigation>& nav)
{
    GameObject& home = screenRoot(makeScreen, "ActivityHome", "Earn Coins");
    out.home = &home;
    if (nav->appHome)
        button(home, "ActivityHomeBackButton", "Back", -380, kTop - 110, 240, 110, [nav] { nav->leave(); });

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
    float y = kTop - 480;
    for (const Entry& entry : entries) {
        button(home, entry.name, entry.caption, 0, y, 700, 170, entry.open);
        // From wherever the app stands, not only from the activity home.
        commands.addOperation("ActivityScreens", entry.command, entry.open);
        y -= 230;
    }
}

void buildSpinWheel(const ScreenFactory& makeScreen, ActivityScreens& out, const std::shared_ptr<Navigation>& nav)
{
    GameObject& screen = screenRoot(makeScreen, "SpinWheelScreen", "Spin Wheel");
    auto& wheel = screen.addComponent<SpinWheel>();
    GameObject& disc = wheelDisc(screen, "SpinWheelDisc", "spin_wheel",
        [](std::size_t i) { return std::to_string(SpinWheel::kPrizes[i]); });
    wireWheel(wheel, screen, disc, "SpinWheel", nav);
    out.spinWheelScreen = &screen;
    out.spinWheel = &wheel;
}

void buildLuckySpin(const ScreenFactory& makeScreen, ActivityScreens& out, const std::shared_ptr<Navigation>& nav)
{
    GameObject& screen = screenRoot(makeScreen, "LuckySpinScreen", "Lucky Spin");
    auto& wheel = screen.addComponent<LuckySpin>();
    // What a lucky spin pays does not depend on where it stops, so its
    // segments carry no numbers.
    GameObject& ring = placed(screen.createChild("LuckySpinLightRing"), 0, 120, 980, 980);
    ring.addComponent<engine::Image>().picture = "light_ring";
    out.luckyRing = &ring.addComponent<RotationScirpt>();
    GameObject& disc = wheelDisc(screen, "LuckySpinDisc", "lucky_wheel", [](std::size_t) { return "?"; });
    wireWheel(wheel, screen, disc, "LuckySpin", nav);
    out.luckySpinScreen = &screen;
    out.luckySpin = &wheel;
}

void buildScratch(const ScreenFactory& makeScreen, ActivityScreens& out, const std::shared_ptr<Navigation>& nav)
{
    GameObject& screen = screenRoot(makeScreen, "ScratchCardScreen", "Scratch Card");
    auto& scratch = screen.addComponent<ScratchWin>();
    auto [coins, turns] = statusLabels(screen, "Scratch");
    scratch.TotalCoin = coins;
    scratch.chanceLeft = turns;

    GameObject& card = panel(screen, "ScratchCard", kCardColor, 0, 100, 760, 760, false);
    scratch.ScratchPanel = &card;
    scratch.winLabel = &label(card, "ScratchCardPrize", "0", 0, 0, 600, 300, 160, kDarkTextColor);
    image(card, "ScratchCardCover", "scratch_cover", 0, 0, 760, 760);

    // Kept hidden: only its copies are shown, placed at the top level.
    // They are drawn as holes in the cover, never as pictures, and are fully
    // transparent so that the pointer goes through them: rubbing while a
    // button is pressed lays erasers under the pointer, and an eraser that
    // caught the release would swallow the click (Back, Stop, New Card, the
    // result's OK).
    GameObject& eraser = placed(screen.createChild("ScratchEraser"), 0, 0, 90, 90);
    auto& eraserLook = eraser.addComponent<engine::Image>();
    eraserLook.picture = "scratch_eraser";
    eraserLook.tint = Color::clear();
    eraser.addComponent<Eraser>();
    eraser.setActive(false);
    scratch.eraserTemplate = &eraser;

    button(screen, "ScratchNewCardButton", "New Card", -220, -520, 400, 150,
        [&scratch] { scratch.makeCardReadyForScratch(); });
    button(screen, "ScratchOffButton", "Stop", 220, -520, 400, 150, [&scratch] { scratch.ScratchOff(); });

    GameObject& wait = panel(screen, "ScratchWaitPanel", kOverlayColor, 0, 100, 760, 760, false);
    label(wait, "ScratchWaitText", "Please Wait...", 0, 0, 700, 120, 56, kTextColor);
    scratch.WaitPanel = &wait;

    scratch.limitPanel = &limitPanel(screen, "Scratch", nav);
    MessageBox win = messageBox(screen, "ScratchWinPanel", "You Won", "OK", hide);
    scratch.WinPanel = win.root;
    scratch.winPanelLabel = win.text;
    backButton(screen, nav);
    out.scratchScreen = &screen;
    out.scratchWin = &scratch;
}

void buildQuiz(const ScreenFactory& makeScreen, ActivityScreens& out, const std::shared_ptr<Navigation>& nav)
{
    GameObject& screen = screenRoot(makeScreen, "MathQuizScreen", "Math Quiz");
    auto& quiz = screen.addComponent<CalculatorScreen>();
    GameObject& question = panel(screen, "QuizQuestionCard", kCardColor, 0, 420, 900, 300);
    quiz.myQuestion = &label(question, "QuizQuestion", "", 0, 0, 860, 260, 80, kDarkTextColor);

    engine::Label** labels[] = { &quiz.a1, &quiz.a2, &quiz.a3, &quiz.a4 };
    engine::Image** backgrounds[] = { &quiz.i1, &quiz.i2, &quiz.i3, &quiz.i4 };
    void (CalculatorScreen::*select[])() = { &CalculatorScreen::selectAnswer1, &CalculatorScreen::selectAnswer2,
        &CalculatorScreen::selectAnswer3, &CalculatorScreen::selectAnswer4 };
    for (std::size_t i = 0; i < 4; ++i) {
        const float x = (i % 2 == 0) ? -230.0f : 230.0f;
        const float y = (i < 2) ? 80.0f : -160.0f;
        const std::string name = "QuizAnswer" + std::to_string(i + 1);
        auto& answer = button(screen, name, "", x, y, 420, 200, [&quiz, pick = select[i]] { (quiz.*pick)(); });
        *labels[i] = answer.gameObject().findChild(name + "Text")->getComponent<engine::Label>();
        (*labels[i])->fontSize = 64;
        *backgrounds[i] = answer.gameObject().getComponent<engine::Image>();
        (*backgrounds[i])->tint = CalculatorScreen::kNormalColor;
    }
    button(screen, "QuizNextButton", "Next Question", 0, -520, 600, 150, [&quiz] { quiz.setQuestion(); });

    GameObject& wait = panel(screen, "QuizPleaseWaitPanel", kOverlayColor, 0, 0, kWidth, kHeight, false);
    label(wait, "QuizPleaseWaitText", "Please Wait...", 0, 0, 800, 120, 56, kTextColor);
    quiz.pleaseWaitPanel = &wait;

    quiz.limitPanel = &limitPanel(screen, "Quiz", nav);
    // Closing the result asks the next question at once.
    MessageBox win = messageBox(screen, "QuizWinPanel", "You Won", "Next", [&quiz](GameObject& root) {
        root.setActive(false);
        quiz.setQuestion();
    });
    quiz.winpanel = win.root;
    quiz.winText = win.text;
    backButton(screen, nav);
    out.quizScreen = &screen;
    out.calculator = &quiz;
}

// The three method toggles are one choice: turning one on turns the others
// off, and the one that is on cannot be turned off by itself.
void groupToggles(Withdraw& withdraw)
{
    engine::Toggle* group[] = { withdraw.paytm, withdraw.paypal, withdraw.bank };
    for (engine::Toggle* member : group) {
        member->onValueChanged.push_back([&withdraw, member, group](bool on) {
            if (on) {
                for (engine::Toggle* other : group) {
                    if (other != member)
                        other->set(false);
                }
            } else if (!group[0]->isOn && !group[1]->isOn && !group[2]->isOn) {
                member->set(true);
                return;
            }
            withdraw.checkMethod();
        });
    }
}

void buildWithdraw(const ScreenFactory& makeScreen, ActivityScreens& out, const std::shared_ptr<Navigation>& nav)
{
    GameObject& screen = screenRoot(makeScreen, "WithdrawScreen", "Withdraw");
    auto& withdraw = screen.addComponent<Withdraw>();
    image(screen, "WithdrawCoinIcon", "coin", -300, kTop - 260, 80, 80);
    withdraw.TotalCoins = &label(screen, "WithdrawTotalCoins", "0", -60, kTop - 260, 400, 90, 52, kTextColor);

    label(screen, "WithdrawCoinsCaption", "Coins to withdraw", 0, 470, 800, 70, 40, kTextColor);
    withdraw.withdrawCoins = &inputField(screen, "WithdrawCoinsField", "Enter Coins",
        engine::InputField::Content::Integer, Withdraw::kAmountDigits, 0, 380);
    withdraw.withdrawRupee = &label(screen, "WithdrawRupee", "Rs.0", 0, 290, 800, 70, 44, kGoldColor);

    withdraw.paytm = &toggle(screen, "PaytmToggle", "Paytm", -320, 180);
    withdraw.paypal = &toggle(screen, "PaypalToggle", "PayPal", 0, 180);
    withdraw.bank = &toggle(screen, "GPayToggle", "GPay", 320, 180);
    withdraw.paytm->isOn = true; // the default method, matching payMethod
    groupToggles(withdraw);

    label(screen, "WithdrawEmailCaption", "Email", 0, 80, 800, 70, 40, kTextColor);
    withdraw.Email = &inputField(screen, "WithdrawEmailField", "Enter Email", engine::InputField::Content::Standard,
        0, 0, -10);
    withdraw.mobileLabel
        = &label(screen, "WithdrawMobileLabel", "Enter Mobile Number", 0, -110, 800, 70, 40, kTextColor);
    withdraw.Mobile = &inputField(screen, "WithdrawMobileField", "Enter Mobile Number",
        engine::InputField::Content::Standard, 0, 0, -200);

    button(screen, "WithdrawButton", "Withdraw", 0, -420, 560, 150, [&withdraw] { withdraw.MakeReadyWithdraw(); });

    // The message box lies below the form and does not shield it: while the
    // amount is above the balance the frame tick shows its message again in
    // every frame, and a box over the form would keep the player from ever
    // reaching the amount field to correct it.
    GameObject& notify = panel(screen, "WithdrawNotify", kCardColor, 0, -720, 860, 340, false);
    withdraw.Notifymessage = &label(notify, "WithdrawNotifyText", "", 0, 60, 800, 140, 48, kDarkTextColor);
    button(notify, "WithdrawNotifyOkButton", "OK", 0, -90, 300, 110, [&notify] { hide(notify); });
    withdraw.NotifyScreen = &notify;

    MessageBox success = messageBox(screen, "WithdrawSuccessPanel", "Request Sent", "OK", hide);
    success.text->text = "Your withdrawal is pending";
    success.text->fontSize = 44;
    withdraw.SuccessPanel = success.root;

    backButton(screen, nav);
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

void buildAll(engine::Scene& scene, const ScreenFactory& makeScreen, GameObject* appHome, ActivityScreens& out)
{
    auto nav = std::make_shared<Navigation>();
    nav->appHome = appHome;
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
        &context.homeScreen, out);
    auto openActivities = [app = &context.homeScreen, activities = out.home] {
        app->setActive(false);
        activities->setActive(true);
    };
    context.addHomeEntry("OpenActivitiesButton", "Earn Coins", openActivities, "OpenActivities", true);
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
