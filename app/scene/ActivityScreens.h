#pragma once

#include <vector>

namespace engine {
class Commands;
class GameObject;
class Scene;
} // namespace engine

class CalculatorScreen;
class LuckySpin;
class RotationScirpt;
class ScratchWin;
class SpinWheel;
class Withdraw;
struct AppSceneContext;

// The earning activities and the withdrawal screen, as built into a scene:
// a home panel with a button to each screen, and the screens themselves,
// hidden until opened. Each screen root carries its controller.
struct ActivityScreens {
    engine::GameObject* home = nullptr;
    engine::GameObject* spinWheelScreen = nullptr;
    engine::GameObject* luckySpinScreen = nullptr;
    engine::GameObject* scratchScreen = nullptr;
    engine::GameObject* quizScreen = nullptr;
    engine::GameObject* withdrawScreen = nullptr;

    SpinWheel* spinWheel = nullptr;
    LuckySpin* luckySpin = nullptr;
    RotationScirpt* luckyRing = nullptr;
    ScratchWin* scratchWin = nullptr;
    CalculatorScreen* calculator = nullptr;
    Withdraw* withdraw = nullptr;

    // The five screens, in the order of the home panel's buttons.
    std::vector<engine::GameObject*> screens() const;
    // What the back key should show (entry 0) and hide (the rest), in the
    // form GameManager::backBtn takes: the home panel, then the five screens.
    std::vector<engine::GameObject*> backKeyPanels() const;
};

// Builds the activity home panel and the five screens under the canvas,
// wires every controller field to its scene object, and registers the
// controllers' operations, input fields and toggles in scene.commands() under
// their class names. Call it before scene.load(); the activity home starts
// shown, the screens hidden. The back key is the caller's to wire
// (backKeyPanels()).
void buildActivityScreens(engine::Scene& scene, engine::GameObject& canvas, ActivityScreens& out);

// The same inside the app's scene: the activity home and the five screens are
// made with context.addScreen (so they join GameManager::backBtn after the
// app's home screen, hidden at start), the app's home screen gets an "Earn
// Coins" button that opens the activity home, and the activity home a Back
// button to the app's home screen.
void buildActivityScreens(AppSceneContext& context, ActivityScreens& out);

// The registration alone, for a scene whose screens are already built.
void registerActivityCommands(engine::Commands& commands, const ActivityScreens& screens);
