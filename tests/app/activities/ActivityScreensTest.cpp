/*
 * Drives the activity screens through button clicks, simulated touches, the back key and named
 * commands, then checks which screen is shown and whether each controller points at its widgets.
 * The fixture builds the screens in its constructor, and each fixture test loads the scene before
 * it clicks anything. click() calls a button directly, while press() goes through the scene's
 * input, so only the latter can show that a card covers what lies under it. The last test does
 * without the fixture and builds the screens into an app scene of its own, where they share the
 * back key's list with the app's home.
 */
#include "tests/app/activities/ActivityFixture.h"

#include "app/activities/CalculatorScreen.h"
#include "app/activities/LuckySpin.h"
#include "app/activities/ScratchWin.h"
#include "app/activities/SpinWheel.h"
#include "app/config/AppConfig.h"
#include "app/scene/AppScene.h"
#include "app/wallet/Withdraw.h"

#include "engine/Commands.h"
#include "engine/Input.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Layout.h"

namespace {

using ActivityScreensTest = ActivityFixture;

// Each round starts and ends on the activity home, so a screen that fails to close spoils the
// checks of the next round as well.
TEST_F(ActivityScreensTest, HomeOpensEachScreenAndBackReturns)
{
    scene.load();
    EXPECT_TRUE(shown(screens.home));
    const std::pair<const char*, engine::GameObject*> entries[] = {
        { "OpenSpinWheelButton", screens.spinWheelScreen },
        { "OpenLuckySpinButton", screens.luckySpinScreen },
        { "OpenScratchCardButton", screens.scratchScreen },
        { "OpenMathQuizButton", screens.quizScreen },
        { "OpenWithdrawButton", screens.withdrawScreen },
    };
    // The whole list of screens is checked after each click, not only the one opened, so a screen
    // left open beneath another is caught too.
    for (const auto& [button, screen] : entries) {
        click(*screens.home, button);
        for (engine::GameObject* other : screens.screens())
            EXPECT_EQ(shown(other), other == screen) << button << " / " << other->name();
        EXPECT_FALSE(shown(screens.home));
        scene.frame(1.0 / 60);
        // Back buttons are named after their screen: SpinWheelScreen has
        // SpinWheelScreenBackButton. Renaming a screen object therefore breaks this lookup unless
        // its button is renamed with it.
        click(*screen, screen->name() + "BackButton");
        EXPECT_TRUE(shown(screens.home));
        EXPECT_FALSE(shown(screen));
    }
}

// While a message card is up, a press anywhere on the screen is the card's:
// Back and the screen's own buttons under it do nothing.
TEST_F(ActivityScreensTest, APressOnBackOrAButtonUnderAnOpenCardChangesNothing)
{
    // press() reaches widgets only through an event system, so without this line the presses would
    // hit nothing and the test would pass whatever the cards did.
    engine::ui::EventSystem::install(scene);
    scene.load();
    click(*screens.home, "OpenSpinWheelButton");
    scene.frame(kFrame);
    // The names, the cards and the screen objects are three lists read by the same index, so a
    // screen added to one must be added at the same place in the others. The names serve only to
    // label a failure.
    const std::string screenNames[] = { "SpinWheelScreen", "ScratchCardScreen", "MathQuizScreen", "WithdrawScreen" };
    const std::pair<engine::GameObject*, const char*> cards[] = {
        { screens.spinWheel->winPanel, "SpinWheelSpinButton" },
        { screens.scratchWin->WinPanel, "ScratchNewCardButton" },
        { screens.calculator->winpanel, "QuizNextButton" },
        { screens.withdraw->SuccessPanel, "WithdrawButton" },
    };
    engine::GameObject* screenObjects[] = { screens.spinWheelScreen, screens.scratchScreen, screens.quizScreen,
        screens.withdrawScreen };
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(screenNames[i]);
        engine::GameObject* screen = screenObjects[i];
        // Screens are switched by their active flags here rather than by the home buttons, which
        // puts each card up without playing its activity first.
        for (engine::GameObject* other : screens.screens())
            other->setActive(other == screen);
        screens.home->setActive(false);
        cards[i].first->setActive(true);
        scene.frame(kFrame); // a screen's first frame may ask for the balance
        // Counted after the frame above, so that a balance request made by the screen itself is
        // not mistaken for a reaction to the press.
        const std::size_t requests = http.count();
        // Maps the object's own origin to canvas coordinates, the form press() takes. An object at
        // the canvas point (0, 0) is then pressed at (270, 480) in the 540 x 960 window.
        const auto canvasOf = [&](const std::string& name) {
            engine::GameObject* object = screen->findChild(name);
            EXPECT_NE(object, nullptr) << name;
            return engine::ui::objectToCanvas(*object).apply({ 0, 0 });
        };
        const engine::Vec2 back = canvasOf(screen->name() + "BackButton");
        press(back.x, back.y);
        EXPECT_TRUE(shown(screen)) << "Back under the card went home";
        EXPECT_TRUE(shown(cards[i].first)) << "the card is still up";
        const engine::Vec2 action = canvasOf(cards[i].second);
        press(action.x, action.y);
        // A button that got the press would show either as a new request or as a turning wheel, so
        // both are checked.
        EXPECT_EQ(http.count(), requests) << cards[i].second << " under the card reacted";
        EXPECT_FALSE(screens.spinWheel->spinning());
        cards[i].first->setActive(false);
    }
}

// A pointer the builder forgot to set would otherwise show up only when some later step of an
// activity used it.
TEST_F(ActivityScreensTest, ControllersAreWiredToTheirObjects)
{
    EXPECT_EQ(screens.spinWheelScreen->getComponent<SpinWheel>(), screens.spinWheel);
    EXPECT_EQ(screens.luckySpinScreen->getComponent<LuckySpin>(), screens.luckySpin);
    // The static instance pointers are compared after the load, while the components themselves
    // can be found on their objects before it.
    scene.load();
    EXPECT_EQ(SpinWheel::s, screens.spinWheel);
    EXPECT_EQ(LuckySpin::l, screens.luckySpin);
    EXPECT_EQ(Withdraw::w, screens.withdraw);

    // Both wheels are handled through their common base, so one list of checks covers the two.
    for (WheelScreen* wheel : { static_cast<WheelScreen*>(screens.spinWheel), static_cast<WheelScreen*>(screens.luckySpin) }) {
        EXPECT_NE(wheel->Wheel, nullptr);
        EXPECT_NE(wheel->winPanel, nullptr);
        EXPECT_NE(wheel->winptLabel, nullptr);
        EXPECT_NE(wheel->LimitPanel, nullptr);
        EXPECT_NE(wheel->TotalCoin, nullptr);
        EXPECT_NE(wheel->turnleftText, nullptr);
    }
    const ScratchWin& s = *screens.scratchWin;
    // The fields point to different widget types, so they are compared as plain addresses. A
    // failure says that some field is null, not which one.
    for (const void* field : { static_cast<const void*>(s.TotalCoin), static_cast<const void*>(s.WaitPanel),
             static_cast<const void*>(s.eraserTemplate), static_cast<const void*>(s.winLabel),
             static_cast<const void*>(s.ScratchPanel), static_cast<const void*>(s.WinPanel),
             static_cast<const void*>(s.winPanelLabel), static_cast<const void*>(s.chanceLeft),
             static_cast<const void*>(s.limitPanel) })
        EXPECT_NE(field, nullptr);
    const CalculatorScreen& q = *screens.calculator;
    // Of the four answers and their four images only the first and the last are checked.
    for (const void* field : { static_cast<const void*>(q.myQuestion), static_cast<const void*>(q.a1),
             static_cast<const void*>(q.a4), static_cast<const void*>(q.i1), static_cast<const void*>(q.i4),
             static_cast<const void*>(q.winpanel), static_cast<const void*>(q.winText),
             static_cast<const void*>(q.limitPanel), static_cast<const void*>(q.pleaseWaitPanel) })
        EXPECT_NE(field, nullptr);
    const Withdraw& w = *screens.withdraw;
    for (const void* field : { static_cast<const void*>(w.TotalCoins), static_cast<const void*>(w.withdrawCoins),
             static_cast<const void*>(w.withdrawRupee), static_cast<const void*>(w.NotifyScreen),
             static_cast<const void*>(w.Notifymessage), static_cast<const void*>(w.paytm),
             static_cast<const void*>(w.paypal), static_cast<const void*>(w.bank), static_cast<const void*>(w.Email),
             static_cast<const void*>(w.Mobile), static_cast<const void*>(w.SuccessPanel),
             static_cast<const void*>(w.mobileLabel) })
        EXPECT_NE(field, nullptr);

    // The spin wheel's numbers sit where the pointer reads them: at each
    // final angle short of the top.
    for (std::size_t i = 0; i < 10; ++i) {
        engine::GameObject* number = screens.spinWheelScreen->findChild("SpinWheelDiscSegment" + std::to_string(i));
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(number->getComponent<engine::Label>()->text, std::to_string(SpinWheel::kPrizes[i]));
        // The number is turned back by exactly the angle the wheel stops at, so the two cancel
        // out: with a stop at 90 the number sits at -90, and the wheel's turn brings it to 0, the
        // top.
        EXPECT_FLOAT_EQ(number->layout.rotationZ, -static_cast<float>(WheelScreen::kSegmentAngles[i]));
    }
}

TEST_F(ActivityScreensTest, BackKeyThroughGameManagerShowsHome)
{
    // The fixture builds the screens without the app's scene, so the test hands the back key's
    // list to the game manager itself.
    gm->backBtn = screens.backKeyPanels();
    gm->backBtn.push_back(&scene.createObject("Spare"));
    scene.load();
    click(*screens.home, "OpenScratchCardButton");
    scene.input().keyEvent(engine::Key::Escape, true);
    // The key event is only queued by the line above; the frame is what lets the game manager act
    // on it.
    scene.frame(1.0 / 60);
    EXPECT_TRUE(shown(screens.home));
    for (engine::GameObject* screen : screens.screens())
        EXPECT_FALSE(shown(screen)) << screen->name();
}

TEST_F(ActivityScreensTest, CommandsDriveTheScreensByTheirNames)
{
    // The spin at the end of the test needs a turn left.
    gm->SpinTurnLeft = 3;
    scene.load();
    engine::Commands& commands = scene.commands();
    // Operations are looked up by these exact strings, so the spelling counts, RotationScirpt
    // included. Renaming one breaks whatever calls it by name.
    const std::pair<const char*, const char*> operations[] = {
        { "SpinWheel", "SpinWheelNow" }, { "SpinWheel", "ResetWheel" }, { "SpinWheel", "AfterWonButton" },
        { "SpinWheel", "SpinPrize" }, { "SpinWheel", "SpinChances" }, { "SpinWheel", "LimitReached" },
        { "LuckySpin", "SpinWheelNow" }, { "LuckySpin", "ResetWheel" }, { "RotationScirpt", "movewheel" },
        { "ScratchWin", "makeCardReadyForScratch" }, { "ScratchWin", "ScratchOff" }, { "ScratchWin", "WonPoint" },
        { "CalculatorScreen", "setQuestion" }, { "CalculatorScreen", "selectAnswer1" },
        { "CalculatorScreen", "selectAnswer4" }, { "CalculatorScreen", "correctAns" },
        { "CalculatorScreen", "wrongAns" }, { "Withdraw", "checkMethod" }, { "Withdraw", "MakeReadyWithdraw" },
        { "Withdraw", "WithdrawNow" }, { "ActivityScreens", "OpenSpinWheel" }, { "ActivityScreens", "ShowHome" },
        { "ActivityScreens", "OpenWithdraw" },
    };
    for (const auto& [className, name] : operations)
        EXPECT_NE(commands.operation(className, name), nullptr) << className << "." << name;
    // The same widget must come back, not just one of that name: text typed through the command
    // has to land in the field the withdrawal screen holds.
    EXPECT_EQ(commands.inputField("Withdraw", "withdrawCoins"), screens.withdraw->withdrawCoins);
    EXPECT_EQ(commands.inputField("Withdraw", "Mobile"), screens.withdraw->Mobile);
    EXPECT_EQ(commands.inputField("Withdraw", "Email"), screens.withdraw->Email);
    EXPECT_EQ(commands.toggle("Withdraw", "paypal"), screens.withdraw->paypal);
    EXPECT_EQ(commands.toggle("Withdraw", "bank"), screens.withdraw->bank);

    (*commands.operation("ActivityScreens", "OpenSpinWheel"))(std::nullopt);
    EXPECT_TRUE(shown(screens.spinWheelScreen));
    // The wheel gets one frame after its screen opens and before the spin is asked for, the same
    // order as in the end-to-end test.
    scene.frame(1.0 / 60);
    (*commands.operation("SpinWheel", "SpinWheelNow"))(std::nullopt);
    EXPECT_TRUE(screens.spinWheel->spinning());
}

// Inside the app's scene the screens join the back key's list after the
// app's home, and the app's home leads to the activity home and back.
TEST(ActivityScreensInAppTest, BuiltIntoTheAppScene)
{
    engine::Scene scene;
    AppConfig config;
    GameManager& gm = scene.createObject("GameManager").addComponent<GameManager>();
    Web& web = scene.createObject("Web").addComponent<Web>();
    engine::GameObject& canvas = scene.createObject("Canvas");
    engine::GameObject& appHome = canvas.createChild("HomeScreen");
    // The app's home goes in before the screens are built, so the order checked below shows that
    // the builder appends to the list and does not replace it.
    gm.backBtn.push_back(&appHome);
    std::vector<HomeEntry> entries;
    AppSceneContext context { scene, config, canvas, appHome, gm, web, entries };

    ActivityScreens screens;
    buildActivityScreens(context, screens);
    // The expected order is the app's home, then the screens in the order screens() gives them,
    // and the activity home last.
    std::vector<engine::GameObject*> expected { &appHome };
    for (engine::GameObject* screen : screens.screens())
        expected.push_back(screen);
    expected.push_back(screens.home);
    EXPECT_EQ(gm.backBtn, expected);
    // The activity home starts hidden because the app's own home is the first screen here; in the
    // fixture's scene it is shown from the load on.
    EXPECT_FALSE(screens.home->activeSelf());

    // One entry on the app's home, laid out with the others by the home screen.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "OpenActivitiesButton");
    EXPECT_TRUE(entries[0].earning);
    // From here the test walks down two levels and back up: app home, activity home, withdrawal,
    // activity home, app home. At each step the screen left must be hidden as well as the next one
    // shown.
    entries[0].open();
    EXPECT_FALSE(appHome.activeSelf());
    EXPECT_TRUE(screens.home->activeSelf());
    screens.home->findChild("OpenWithdrawButton")->getComponent<engine::Button>()->click();
    EXPECT_TRUE(screens.withdrawScreen->activeSelf());
    EXPECT_FALSE(screens.home->activeSelf());
    screens.withdrawScreen->findChild("WithdrawScreenBackButton")->getComponent<engine::Button>()->click();
    EXPECT_TRUE(screens.home->activeSelf());
    screens.home->findChild("ActivityHomeBackButton")->getComponent<engine::Button>()->click();
    EXPECT_FALSE(screens.home->activeSelf());
    EXPECT_TRUE(appHome.activeSelf());
    EXPECT_NE(scene.commands().operation("ActivityScreens", "OpenActivities"), nullptr);
}

} // namespace
