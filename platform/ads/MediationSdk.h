#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform::ads {

enum class MediationAdType { Interstitial, RewardedVideo, Banner };

// What the ad-available and ad-closed events carry.
struct MediationAdEvent {
    MediationAdType type = MediationAdType::Interstitial;
    std::string tag;
    bool isInterstitial() const { return type == MediationAdType::Interstitial; }
};

enum class BannerSize { Standard };
enum class BannerPosition { Bottom, Top };

// An ad mediation SDK: one configuration for many ad networks, ads asked for
// by the app's tags. Every event comes on the main thread.
class MediationSdk {
public:
    using Subscription = std::uint64_t;

    virtual ~MediationSdk() = default;

    virtual void initialize() = 0;

    virtual Subscription onConfigurationLoaded(std::function<void()> handler) = 0;
    virtual Subscription onConfigurationFailedToLoad(std::function<void(const std::string& error)> handler) = 0;
    virtual Subscription onAdAvailable(std::function<void(const MediationAdEvent&)> handler) = 0;
    virtual Subscription onAdClosed(std::function<void(const MediationAdEvent&)> handler) = 0;
    virtual void unsubscribe(Subscription subscription) = 0;

    virtual void loadInterstitial(const std::string& tag) = 0;
    virtual bool isInterstitialReady(const std::string& tag) = 0;
    virtual void showInterstitial(const std::string& tag) = 0;

    virtual void loadRewardedVideo(const std::string& tag) = 0;
    virtual bool isRewardedVideoReady(const std::string& tag) = 0;
    virtual void showRewardedVideo(const std::string& tag) = 0;

    virtual void requestBanner(const std::string& tag, BannerSize size) = 0;
    virtual bool isBannerReady(const std::string& tag) = 0;
    virtual void showBanner(const std::string& tag, BannerPosition position) = 0;
};

} // namespace platform::ads
