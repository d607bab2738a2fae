#pragma once

#include "app/ads/VideoAdsComponent.h"

// An on-demand rewarded video of the video-ad service, for a button; it
// reports an impression and pays nothing.
class RewardVideoAds : public VideoAdsComponent {
public:
    static inline RewardVideoAds* u = nullptr;

    RewardVideoAds() { mySurfacingId = "rewardedVideo"; }

    void ShowRewardedVideo();

protected:
    void awake() override;
    void start() override;
    void onDestroy() override;
};
