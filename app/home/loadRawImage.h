#pragma once

#include "engine/Component.h"

#include <string>

// The top banner picture. Declared here with what the backend's answer
// reaches; the download is built with the banner images.
class loadRawImage : public engine::Component {
public:
    static inline loadRawImage* l = nullptr;

    // Downloads the picture at url into the banner. Empty until the banner
    // images are built.
    virtual void loadImageNow(const std::string& /*url*/) { }

protected:
    void awake() override { l = this; }
    void onDestroy() override
    {
        if (l == this)
            l = nullptr;
    }
};
