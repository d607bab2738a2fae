#pragma once

#include "app/scene/WheelMotion.h"

#include "engine/Component.h"

class WheelScreen;

// Draws a wheel screen's wheel turning: sits on the face the player sees and
// turns it as WheelMotion says, following the controller's wheel object,
// which moves in the spin's own steps and is not drawn. The face therefore
// speeds up, turns, slows down and comes to rest exactly where the spin
// stopped: on the prize's segment.
class WheelView : public engine::Component {
public:
    WheelScreen* wheel = nullptr;

    // Still turning (speeding up, spinning or slowing down), as of the last
    // frame tick.
    bool turning() const { return motion_.turning(now_); }
    // The face's angle, degrees counter-clockwise in [0, 360).
    float drawnAngle() const;

protected:
    void onEnable() override;
    void update() override;

private:
    double wheelAngle() const;
    void apply();

    WheelMotion motion_;
    double now_ = 0;
};
