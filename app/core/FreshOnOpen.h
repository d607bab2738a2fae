#pragma once

#include "engine/Component.h"

#include <functional>
#include <vector>

class Web;

// Sits on a screen and reads again what the screen shows (the balance, its
// turns) each time the screen is shown, so that a number changed on the
// server meanwhile (an operator's credit, a friend's referral, a new day)
// shows as the server holds it. A screen shown at load is not read then: the
// start-up requests already ask for everything.
class FreshOnOpen : public engine::Component {
public:
    std::vector<std::function<void(Web&)>> reads;

protected:
    void awake() override;
    void onEnable() override;

private:
    bool skipNextEnable_ = false;
};
