#pragma once

#include "engine/Component.h"
#include "engine/Widgets.h"
#include "platform/ads/AdNetwork.h"

#include <memory>

// The ad network's rewarded video, a component of Web.w.AdsManager: loaded
// 3 s after the ad-unit answer and by the watch button, shown as soon as it
// has loaded. Its first click, server validation or close pays the pending
// watch reward (Web.w.WatchWinPoint).
class RewardedVideoAdScene : public engine::Component {
public:
    static inline RewardedVideoAdScene* r = nullptr;

    // Replaced at every load; the old one is disposed of first.
    std::shared_ptr<platform::ads::RewardedVideoAd> rewardedVideoAd;
    bool isLoaded = false;
    bool didClose = false;
    engine::Label* statusLabel = nullptr;

    void LoadRewardedVideo();
    void ShowRewardedVideo();

protected:
    void awake() override;
    void onDestroy() override;

private:
    void payPendingReward();
    void status(const std::string& text);
};
