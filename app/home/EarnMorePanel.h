#pragma once

#include "engine/Component.h"

#include <string>

// The panel of promotion cards. Declared here with what the task check's
// answer reaches; the cards and their reward are built with that panel.
class EarnMorePanel : public engine::Component {
public:
    static inline EarnMorePanel* e = nullptr;

    // The task check's answer and the link of the card that was tapped. Empty
    // until the panel is built.
    virtual void getDataAfterFetch(const std::string& /*s*/, const std::string& /*link*/) { }

protected:
    void awake() override { e = this; }
    void onDestroy() override
    {
        if (e == this)
            e = nullptr;
    }
};
