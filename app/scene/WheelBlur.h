#pragma once

#include "engine/Component.h"

#include <string>

namespace engine {
struct Image;
}

// Draws a turning wheel as its blurred face, without its segment numbers:
// the wheel turns in steps close to a segment's width, and drawn sharp each
// step looks like a slow creep backwards. Only the look changes; the angle,
// its steps and the prize stay the wheel's own. Sits on the disc.
class WheelBlur : public engine::Component {
public:
    std::string blurredPicture;
    // Still this long after the last step, the wheel shows sharp again.
    static constexpr double kSettleSeconds = 0.1;

    bool blurred() const { return blurred_; }

protected:
    void awake() override;
    void update() override;

private:
    void show(bool blurred);

    engine::Image* image_ = nullptr;
    std::string sharpPicture_;
    float lastAngle_ = 0;
    double stillFor_ = 0;
    bool blurred_ = false;
};
