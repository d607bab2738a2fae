#pragma once

#include "app/scene/HomeScreen.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {
class GameObject;
class Scene;
}
struct AppConfig;
class GameManager;
class Web;

// What a screen's builder gets: the canvas to put its objects under, and the
// long-lived objects it wires to.
struct AppSceneContext {
    engine::Scene& scene;
    const AppConfig& config;
    // Parent of every screen; the 1080 x 1920 canvas.
    engine::GameObject& canvas;
    engine::GameObject& homeScreen;
    GameManager& gameManager;
    Web& web;

    // A full-canvas screen panel under the canvas, hidden at start, that the
    // back key hides again (it joins GameManager::backBtn after the home
    // screen, which the back key shows).
    engine::GameObject& addScreen(const std::string& name);

    // What opens that screen alone: the home screen and every other screen
    // (one a script left open, say) are hidden, so none lies over it and
    // each one left sees that it was left.
    std::function<void()> opener(engine::GameObject& screen) const;

    // A button on the home screen that leads somewhere, also registered for
    // scripts as ActivityScreens.<command> when a command is given. The home
    // screen lays out every entry, in the order added.
    void addHomeEntry(const std::string& name, const std::string& caption, std::function<void()> open,
        const std::string& command = {}, bool earning = false);

    std::vector<HomeEntry>& homeEntries;
};

// Builds every object of the app's scene, before scene.load(). The config
// must outlive the scene: the scene provides it to every component.
void buildAppScene(engine::Scene& scene, const AppConfig& config);
