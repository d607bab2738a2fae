#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform::ads {

// Where a banner stands: at the bottom or top of the screen, or with its
// centre at a canvas point.
struct AdPosition {
    enum class Kind { Bottom, Top, Custom };
    Kind kind = Kind::Bottom;
    float x = 0;
    float y = 0;

    static AdPosition bottom() { return { Kind::Bottom, 0, 0 }; }
    static AdPosition custom(float x, float y) { return { Kind::Custom, x, y }; }
    friend bool operator==(const AdPosition&, const AdPosition&) = default;
};

// An ad object of the ad network. Handlers are set before load(); they are
// called on the main thread, only once the ad is registered with a scene
// object (the network delivers through it) and never after dispose().
class NetworkAd {
public:
    virtual ~NetworkAd() = default;

    // The name of the scene object the callbacks are delivered through.
    virtual void registerWith(const std::string& sceneObject) = 0;
    virtual void load() = 0;
    // Loaded, not yet shown, not disposed.
    virtual bool isValid() const = 0;
    virtual void dispose() = 0;
    virtual bool disposed() const = 0;
};

class RewardedVideoAd : public NetworkAd {
public:
    struct Handlers {
        std::function<void()> loaded;
        std::function<void(const std::string& error)> failedToLoad;
        std::function<void()> impression;
        std::function<void()> clicked;
        std::function<void()> rewardValidated;
        std::function<void()> rewardNotValidated;
        std::function<void()> closed;
        std::function<void()> activityDestroyed;
    };
    Handlers handlers;
    // The player asked for this video (it pays them): it shows as soon as it
    // can, outside the pacing of the ads nobody asked for.
    bool playerRequested = false;

    // False when it is not valid.
    virtual bool show() = 0;
};

class InterstitialAd : public NetworkAd {
public:
    struct Handlers {
        std::function<void()> loaded;
        std::function<void(const std::string& error)> failedToLoad;
        std::function<void()> impression;
        std::function<void()> clicked;
        std::function<void()> closed;
        std::function<void()> activityDestroyed;
    };
    Handlers handlers;

    virtual bool show() = 0;
};

class AdView : public NetworkAd {
public:
    struct Handlers {
        std::function<void()> loaded;
        std::function<void(const std::string& error)> failedToLoad;
        std::function<void()> impression;
        std::function<void()> clicked;
    };
    Handlers handlers;

    // Shows the banner (loaded or not: it fills once loaded) at a position.
    virtual bool show(AdPosition position) = 0;
};

// The ad network: ad objects by placement id.
class AdNetwork {
public:
    virtual ~AdNetwork() = default;

    virtual void initialize() = 0;
    virtual std::shared_ptr<RewardedVideoAd> createRewardedVideo(const std::string& placementId) = 0;
    virtual std::shared_ptr<InterstitialAd> createInterstitial(const std::string& placementId) = 0;
    // A banner of that height in points.
    virtual std::shared_ptr<AdView> createAdView(const std::string& placementId, float height) = 0;
};

} // namespace platform::ads
