#pragma once

#include "engine/Component.h"
#include "engine/Task.h"

// Turns its object without end, 2 degrees every 0.012 s: a decoration that
// pays nothing. Every movewheel() adds another chain beside the running ones.
// Hiding the object ends every chain; showing it again starts one, so the
// decoration keeps turning whenever its screen is seen.
class RotationScirpt : public engine::Component {
public:
    static inline RotationScirpt* r = nullptr;

    static constexpr float kStepDegrees = 2;
    static constexpr double kStepSeconds = 0.012;

    void movewheel();

protected:
    void awake() override;
    void onEnable() override;
    void onDestroy() override;

private:
    engine::Task rotation();
};
