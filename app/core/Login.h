#pragma once

#include "engine/Component.h"

#include <string_view>

// Decides at start whether this installation has registered its device. The
// component sits on the login panel, which is hidden before the first frame
// either way: the login never waits for the player.
class Login : public engine::Component {
public:
    static inline Login* l = nullptr;

    // Starts the profile fetch, then hides the login panel.
    void LoginNow();

    // Whether a stored "Email" counts as a registered installation (6
    // characters or more); otherwise the login runs at start.
    static bool registered(std::string_view storedEmail);

protected:
    void awake() override;
    void start() override;
    void onDestroy() override;
};
