#pragma once

#include "engine/Component.h"
#include "platform/ads/MediationSdk.h"

#include <string>
#include <vector>

// The mediation SDK's placements: an interstitial shown whenever one is
// available and loaded again after each close (the SDKs' pacing keeps the
// loop bearable: one only in a break between activities, well apart from the
// last ad), and an on-demand rewarded video and bottom banner for buttons.
// Nothing here pays.
class MediationAdsManager : public engine::Component {
public:
    static constexpr const char* kInterstitialTag = "interstial";
    static constexpr const char* kRewardTag = "reward";
    static constexpr const char* kBannerTag = "default";

    void TappedInter();
    void TappedReward();
    void TappedBanner();

    void OnMediationConfigLoaded();
    void OnMediationConfigFailToLoad(const std::string& error);
    void OnAdAvailable(const platform::ads::MediationAdEvent& event);
    void OnAdClosed(const platform::ads::MediationAdEvent& event);

protected:
    void start() override;
    void onEnable() override;
    void onDisable() override;

private:
    platform::ads::MediationSdk* sdk() const;

    std::vector<platform::ads::MediationSdk::Subscription> subscriptions_;
};
