/*
 * Keeps one interstitial tag running in a loop: the loaded configuration requests it,
 * OnAdAvailable shows it, and OnAdClosed requests the next. The Tapped methods show an ad that is
 * ready or else request one. The SDK's events are subscribed to in onEnable and dropped in
 * onDisable; without an SDK no request is made.
 */
#include "app/ads/MediationAdsManager.h"

#include "engine/Log.h"
#include "engine/Scene.h"

using platform::ads::MediationAdEvent;

platform::ads::MediationSdk* MediationAdsManager::sdk() const
{
    return scene().service<platform::ads::MediationSdk>();
}

void MediationAdsManager::start()
{
    if (auto* mediation = sdk())
        mediation->initialize();
    else
        log().info("MediationAdsManager: no ad mediation SDK on this platform");
}

void MediationAdsManager::onEnable()
{
    auto* mediation = sdk();
    if (!mediation)
        return;
    // The callbacks capture this, so the handles are kept for onDisable to unsubscribe.
    subscriptions_ = {
        mediation->onConfigurationLoaded([this] { OnMediationConfigLoaded(); }),
        mediation->onConfigurationFailedToLoad([this](const std::string& error) { OnMediationConfigFailToLoad(error); }),
        mediation->onAdAvailable([this](const MediationAdEvent& event) { OnAdAvailable(event); }),
        mediation->onAdClosed([this](const MediationAdEvent& event) { OnAdClosed(event); }),
    };
}

void MediationAdsManager::onDisable()
{
    if (auto* mediation = sdk()) {
        for (auto subscription : subscriptions_)
            mediation->unsubscribe(subscription);
    }
    subscriptions_.clear();
}

void MediationAdsManager::OnMediationConfigLoaded()
{
    if (auto* mediation = sdk())
        mediation->loadInterstitial(kInterstitialTag);
}

// A failed configuration requests nothing, so the loop does not start from here.
void MediationAdsManager::OnMediationConfigFailToLoad(const std::string&) { }

void MediationAdsManager::OnAdAvailable(const MediationAdEvent& event)
{
    // Rewarded videos, banners and interstitials under other tags are only logged, not shown.
    if (event.isInterstitial() && event.tag == kInterstitialTag) {
        if (auto* mediation = sdk())
            mediation->showInterstitial(kInterstitialTag);
    }
    log().info("ads Availablee");
}

void MediationAdsManager::OnAdClosed(const MediationAdEvent& event)
{
    if (!event.isInterstitial())
        return;
    // Reloads under the closed ad's own tag; OnAdAvailable then shows it only if that is
    // kInterstitialTag.
    if (auto* mediation = sdk())
        mediation->loadInterstitial(event.tag);
}

void MediationAdsManager::TappedInter()
{
    auto* mediation = sdk();
    if (!mediation)
        return;
    // If it is not ready, one tap is enough: OnAdAvailable shows the interstitial once it arrives.
    if (mediation->isInterstitialReady(kInterstitialTag))
        mediation->showInterstitial(kInterstitialTag);
    else
        mediation->loadInterstitial(kInterstitialTag);
}

void MediationAdsManager::TappedReward()
{
    auto* mediation = sdk();
    if (!mediation)
        return;
    // Unlike the interstitial, a loaded video is not shown by OnAdAvailable, so it takes another
    // tap.
    if (mediation->isRewardedVideoReady(kRewardTag))
        mediation->showRewardedVideo(kRewardTag);
    else
        mediation->loadRewardedVideo(kRewardTag);
}

void MediationAdsManager::TappedBanner()
{
    auto* mediation = sdk();
    if (!mediation)
        return;
    // As with the rewarded video, one tap requests the banner and a later one shows it.
    if (mediation->isBannerReady(kBannerTag))
        mediation->showBanner(kBannerTag, platform::ads::BannerPosition::Bottom);
    else
        mediation->requestBanner(kBannerTag, platform::ads::BannerSize::Standard);
}
