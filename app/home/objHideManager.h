#pragma once

#include "engine/Component.h"
#include "engine/Widgets.h"

#include <string>
#include <vector>

namespace engine {
class GameObject;
}

// The visibility switch: the backend's "1" puts the app in reward mode for
// the rest of the run (the earning objects show, the snake entry hides, the
// balance caption changes, coin syncs bring video ads).
class objHideManager : public engine::Component {
public:
    static inline objHideManager* o = nullptr;

    std::vector<engine::GameObject*> objLists;
    engine::Label* rupee = nullptr;
    engine::GameObject* Snake = nullptr;
    bool isshow = false;

    // Applies the visibility answer, the whole body; then the top banner
    // picture is asked for, whatever the answer.
    void checkObj(const std::string& s);

protected:
    void awake() override;
    void start() override;
    void onDestroy() override;
};
