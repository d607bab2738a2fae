#pragma once

#include "engine/Component.h"
#include "engine/Widgets.h"

#include <optional>

namespace engine {
class GameObject;
class Scene;
}
namespace platform::ads {
class AdStage;
}

// Draws what the simulated ad SDKs have on screen, over everything else: a
// full-screen card with what a player sees of an ad ("Ad", the advertiser,
// its call to action; the SDK and placement go to the debug log), its
// countdown, a close button once the countdown has run out, and the card
// itself as the ad's click area; banners as a strip at the bottom. Clicks go
// back to the stage.
class AdOverlay : public engine::Component {
public:
    // The banner's strip across the bottom of the canvas: screens keep what
    // must stay reachable above it.
    static constexpr float kBannerStripHeight = 100;

    engine::GameObject* screen = nullptr;
    engine::Label* advertiser = nullptr;
    engine::Label* callToAction = nullptr;
    engine::Label* countdown = nullptr;
    engine::GameObject* closeButton = nullptr;
    engine::GameObject* banner = nullptr;
    engine::Label* bannerText = nullptr;

    void Close();
    void Click();
    void ClickBanner();

protected:
    void update() override;

private:
    platform::ads::AdStage* stage() const;
    std::optional<std::uint64_t> bannerId_;
    std::optional<std::uint64_t> shownId_;
    std::optional<std::uint64_t> loggedBannerId_;
};

// Builds the overlay as the scene's last top-level object, so that it lies
// over every screen, and registers its buttons for scripts ("Ads", "Close").
AdOverlay& buildAdOverlay(engine::Scene& scene);
