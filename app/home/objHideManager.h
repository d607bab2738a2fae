#pragma once

#include "engine/Component.h"

#include <string>

// The visibility switch. Declared here with what the backend's answer
// reaches; the switch itself is built with the home screen's promotions.
class objHideManager : public engine::Component {
public:
    static inline objHideManager* o = nullptr;

    // Applies the visibility answer, the whole body. Empty until the
    // promotions screen fills it in.
    virtual void checkObj(const std::string& /*s*/) { }

protected:
    void awake() override { o = this; }
    void onDestroy() override
    {
        if (o == this)
            o = nullptr;
    }
};
