#pragma once

#include "engine/Component.h"
#include "engine/Widgets.h"

namespace engine {
class GameObject;
}

// The share-code screen. Declared here with what the share-code request and
// its answer use; the screen's own work is built with the small rewards.
class ShareWin : public engine::Component {
public:
    static inline ShareWin* s = nullptr;

    // A friend's code, as typed.
    engine::InputField* enteredCode = nullptr;
    engine::GameObject* WinBanner = nullptr;
    engine::GameObject* WrongInfoBanner = nullptr;

protected:
    void awake() override { s = this; }
    void onDestroy() override
    {
        if (s == this)
            s = nullptr;
    }
};
