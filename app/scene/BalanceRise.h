#pragma once

#include "engine/Component.h"

#include <functional>

// For a result whose amount only the server knows (an accepted referral):
// while its card is up, waits for the balance to rise above what it was when
// the card appeared, then calls onRise once with the rise. Sits on the card's
// root.
class BalanceRise : public engine::Component {
public:
    std::function<void(int coins)> onRise;

    // Up, and the rise not yet come.
    bool waiting() const { return waiting_; }

protected:
    void onEnable() override;
    void onDisable() override;
    void update() override;

private:
    static double balance();

    double before_ = 0;
    bool waiting_ = false;
};
