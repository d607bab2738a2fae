#pragma once

#include "engine/Component.h"

// The video ad after every coin sync. Declared here with what the coin sync
// calls; the placements are built with the ads.
class AlternatingVideoAds : public engine::Component {
public:
    static inline AlternatingVideoAds* u = nullptr;

    // Asks for the next video ad; shows one only in reward mode. Empty until
    // the ads are built.
    virtual void ShowRewardedVideo() { }

protected:
    void awake() override { u = this; }
    void onDestroy() override
    {
        if (u == this)
            u = nullptr;
    }
};
