#pragma once

#include "engine/Component.h"
#include "engine/Widgets.h"

// The home screen. Declared here with what the backend's answers reach; the
// home screen's own work (balance labels, sharing) is built with that screen.
class Home : public engine::Component {
public:
    static inline Home* h = nullptr;

    // The operators' line of text; the top-text answer replaces its text.
    engine::Label* TopTextLabel = nullptr;

protected:
    void awake() override { h = this; }
    void onDestroy() override
    {
        if (h == this)
            h = nullptr;
    }
};
