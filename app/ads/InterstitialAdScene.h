#pragma once

#include "engine/Component.h"
#include "engine/Widgets.h"
#include "platform/ads/AdNetwork.h"

#include <memory>

// The ad network's interstitial: loaded on demand and shown as soon as it has
// loaded. Pays nothing.
class InterstitialAdScene : public engine::Component {
public:
    static inline InterstitialAdScene* i = nullptr;

    std::shared_ptr<platform::ads::InterstitialAd> interstitialAd;
    bool isLoaded = false;
    bool didClose = false;
    engine::Label* statusLabel = nullptr;

    void LoadInterstitial();
    void ShowInterstitial();

protected:
    void awake() override;
    void onDestroy() override;

private:
    void status(const std::string& text);
};
