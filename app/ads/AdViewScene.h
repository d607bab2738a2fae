/*
 * Declares a component that keeps one banner view at a time and remembers where it was last
 * placed.
 */
#pragma once

#include "engine/Component.h"
#include "engine/Widgets.h"
#include "platform/ads/AdNetwork.h"

#include <memory>

// The ad network's banner at the bottom of the screen.
class AdViewScene : public engine::Component {
public:
    static inline AdViewScene* a = nullptr;
    static constexpr float kBannerHeight = 50;

    // Null until LoadBanner has created a view; LoadBanner replaces it, while onDestroy only
    // disposes it.
    std::shared_ptr<platform::ads::AdView> adView;
    platform::ads::AdPosition currentAdViewPosition = platform::ads::AdPosition::bottom();
    engine::Label* statusLabel = nullptr;

    void LoadBanner();

protected:
    void awake() override;
    void onDestroy() override;

private:
    void status(const std::string& text);
    void showAt(platform::ads::AdPosition position);
};
