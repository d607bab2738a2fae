#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {
class GameObject;
}
struct AppSceneContext;

// One button of the home screen that leads somewhere. Builders add theirs
// with AppSceneContext::addHomeEntry; the home screen lays them all out, in
// the order they were added, once every screen is built.
struct HomeEntry {
    std::string name;    // the button object's name
    std::string caption;
    std::function<void()> open;
    // Shown only in reward mode (the visibility switch reveals it).
    bool earning = false;
    // The snake game's entry, which reward mode hides.
    bool snake = false;
};

// The home screen's own parts: balance, top text, banner picture, notices,
// visibility switch. Its entries come later (layOutHomeEntries).
void buildHomeScreen(AppSceneContext& context);

// Puts every added entry on the home screen and wires the visibility switch
// to them.
void layOutHomeEntries(AppSceneContext& context);
