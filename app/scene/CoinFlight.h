#pragma once

#include "engine/Component.h"
#include "engine/Vec2.h"

#include <vector>

namespace engine {
class GameObject;
}

// A screen's layer of little celebrations: coins that fly from a result to
// the balance, and a burst of glints around a big prize. Only drawn; what
// the prize is and when the balance changes stay with the controllers and
// the backend. Sits on a bare full-screen object over the screen's other
// parts; build it with addCoinFlight().
class CoinFlight : public engine::Component {
public:
    static constexpr int kBigPrize = 25;
    static constexpr double kFlightSeconds = 0.55;
    static constexpr double kCoinGapSeconds = 0.07;
    static constexpr double kBurstSeconds = 0.7;
    static constexpr int kMostCoins = 10;
    static constexpr int kSparks = 12;

    std::vector<engine::GameObject*> coins;  // kMostCoins, hidden
    std::vector<engine::GameObject*> sparks; // kSparks, hidden

    // Canvas points. A prize of 0 or less sends nothing.
    void celebrate(engine::Vec2 from, engine::Vec2 to, int prize);
    static int coinsFor(int prize);

    // Coins are on their way and none has reached the balance yet: the
    // balance waits for them before it counts up.
    bool holding() const { return flying_ > 0 && !arrived_; }
    bool busy() const { return flying_ > 0 || bursting_; }

protected:
    void update() override;
    void onDisable() override;

private:
    void stop();
    engine::Vec2 toLocal(engine::Vec2 canvas) const;
    void place(engine::GameObject& object, engine::Vec2 at, float size, float alpha, float angle);

    engine::Vec2 from_ {}, to_ {};
    double elapsed_ = 0;
    int flying_ = 0;
    bool arrived_ = false;
    bool bursting_ = false;
};

// A full-screen effects layer as the screen's last child, so that it is
// drawn over what the screen has so far; the same one on a second call.
CoinFlight& addCoinFlight(engine::GameObject& screen);
