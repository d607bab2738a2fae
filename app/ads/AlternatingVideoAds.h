#pragma once

#include "app/ads/VideoAdsComponent.h"

#include <cstdint>

// The video ad after every coin sync and at the end of a snake game, in
// reward mode only: a rewarded placement and an interstitial placement in
// turn. Which rewarded placement and game id it uses, and which interstitial,
// depend on whether the local hour is even.
class AlternatingVideoAds : public VideoAdsComponent {
public:
    static inline AlternatingVideoAds* u = nullptr;

    std::int32_t showCounter = 1;

    virtual void ShowRewardedVideo();

protected:
    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    int localHour() const;
};
