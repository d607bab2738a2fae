#pragma once

#include "engine/Component.h"

#include <functional>
#include <vector>

namespace engine {
struct Color;
}

// Lets a result card appear when the player can take it in: shown, it stays
// see-through until mayShow() allows it (a wheel still turning to its prize),
// then fades in and calls onShown (which sends the prize's coins on their
// way). The card is shown all the while for its controller and its buttons;
// only what is drawn waits. Sits on the card's root.
class ResultReveal : public engine::Component {
public:
    static constexpr double kFadeSeconds = 0.15;

    std::function<bool()> mayShow; // none: at once
    std::function<void()> onShown;

    // Shown but not yet fully drawn.
    bool pending() const { return live_ && opacity_ < 1; }

protected:
    void onEnable() override;
    void onDisable() override;
    void update() override;

private:
    struct Faded {
        engine::Color* colour;
        float alpha;
    };
    void collect();
    void setOpacity(float opacity);

    std::vector<Faded> faded_;
    float opacity_ = 1;
    bool waiting_ = false;
    bool live_ = false;
};
