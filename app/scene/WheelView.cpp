#include "app/scene/WheelView.h"

#include "app/activities/WheelScreen.h"

#include "engine/Clock.h"
#include "engine/GameObject.h"

#include <cmath>

namespace {

double wrapped(double degrees)
{
    const double angle = std::fmod(degrees, 360.0);
    return angle < 0 ? angle + 360.0 : angle;
}

} // namespace

double WheelView::wheelAngle() const
{
    return wheel && wheel->Wheel ? static_cast<double>(wheel->Wheel->layout.rotationZ) : 0.0;
}

float WheelView::drawnAngle() const
{
    return static_cast<float>(wrapped(motion_.angleAt(now_)));
}

void WheelView::onEnable()
{
    // A screen opens on its wheel as it stands.
    now_ = time().time();
    motion_.rest(wheelAngle());
    apply();
}

void WheelView::update()
{
    now_ = time().time();
    const bool spinning = wheel && wheel->spinning();
    if (spinning && !motion_.spinning()) {
        motion_.spin(now_);
    } else if (!spinning && motion_.spinning()) {
        // The spin has set its final angle (or was stopped where it stood).
        motion_.land(now_, wheelAngle());
    } else if (!spinning && !motion_.turning(now_) && wrapped(motion_.angleAt(now_)) != wrapped(wheelAngle())) {
        motion_.rest(wheelAngle());
    }
    apply();
}

void WheelView::apply()
{
    gameObject().layout.rotationZ = drawnAngle();
}
