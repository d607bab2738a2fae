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
// full-screen "Ad" card naming the placement with its countdown, a close
// button once the countdown has run out, and the card itself as the ad's click
// area; banners as a strip at the bottom. Clicks go back to the stage.
class AdOverlay : public engine::Component {
public:
    engine::GameObject* screen = nullptr;
    engine::Label* network = nullptr;
    engine::Label* placement = nullptr;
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
};

// Builds the overlay as the scene's last top-level object, so that it lies
// over every screen, and registers its buttons for scripts ("Ads", "Close").
AdOverlay& buildAdOverlay(engine::Scene& scene);
