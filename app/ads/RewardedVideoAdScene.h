#pragma once

#include "engine/Component.h"

// The ad network's rewarded video, a component of Web.w.AdsManager. Declared
// here with what the ad-unit answer's timer calls; the video flow is built
// with the ads.
class RewardedVideoAdScene : public engine::Component {
public:
    static inline RewardedVideoAdScene* r = nullptr;

    // Loads a rewarded video and shows it once loaded. Empty until the ads are
    // built.
    virtual void LoadRewardedVideo() { }

protected:
    void awake() override { r = this; }
    void onDestroy() override
    {
        if (r == this)
            r = nullptr;
    }
};
