#pragma once

#include "engine/Component.h"

#include <functional>
#include <vector>

namespace engine {
struct AudioSource;
struct Label;
}

// Shows the player's balance in its label: when it rises, the number counts
// up to the new balance over half a second with the coin sound; when it
// falls (a withdrawal), it shows the new one at once. The controllers keep
// writing their own balance label, which scripts and tests read; this is
// what the player sees beside the coin. A rise waits while any hold says so
// (a result not yet drawn, coins still flying to it), at most kLongestHold.
// Sits on the shown label's object.
class BalanceDisplay : public engine::Component {
public:
    static constexpr double kCountSeconds = 0.5;
    static constexpr const char* kCoinClip = "coin";

    static constexpr double kLongestHold = 4;

    void addHold(std::function<bool()> hold) { holds_.push_back(std::move(hold)); }

protected:
    void awake() override;
    void onEnable() override;
    void update() override;

private:
    double balance() const;
    bool held() const;
    void show(double value);

    engine::Label* label_ = nullptr;
    engine::AudioSource* sound_ = nullptr;
    double shown_ = 0;
    double from_ = 0;
    double target_ = 0;
    double elapsed_ = 0;
    double heldFor_ = 0;
    bool counting_ = false;
    std::vector<std::function<bool()>> holds_;
};
