#pragma once

#include "engine/Component.h"

#include <functional>

// The system back key (Escape) leaves the screen it sits on, for a screen
// that the back key's list of panels does not reach.
class BackKeyLeaves : public engine::Component {
public:
    std::function<void()> leave;

protected:
    void update() override;
};
