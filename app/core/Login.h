#pragma once

#include "engine/Component.h"

// Decides at start whether this installation has registered its device. The
// component sits on the login panel, which is hidden before the first frame
// either way: the login never waits for the player.
class Login : public engine::Component {
public:
    static inline Login* l = nullptr;

    // Starts the profile fetch, then hides the login panel.
    void LoginNow();

protected:
    void awake() override;
    void start() override;
    void onDestroy() override;
};
