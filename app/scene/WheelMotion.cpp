#include "app/scene/WheelMotion.h"

#include <algorithm>
#include <cmath>

void WheelMotion::rest(double angle)
{
    phase_ = Phase::Rest;
    from_ = angle;
    startSpeed_ = 0;
}

void WheelMotion::spin(double now)
{
    const double angle = angleAt(now);
    const double speed = std::min(speedAt(now), kCruiseDegreesPerSecond);
    phase_ = Phase::Spin;
    from_ = angle;
    startTime_ = now;
    startSpeed_ = speed;
    spinUp_ = kSpinUpSeconds * (1 - speed / kCruiseDegreesPerSecond);
}

void WheelMotion::land(double now, double restAngle)
{
    const double angle = angleAt(now);
    const double speed = speedAt(now);
    // The curve (a cubic from this speed to rest) never turns back when it
    // travels at least a third of what the present speed would cover, and
    // slows down all the way when it travels at most two thirds: the rest
    // angle is taken at the first turn past that third, which at the
    // cruise speed lies within those bounds.
    const double least = angle + speed * kLandingSeconds / 3;
    const double turns = std::ceil((least - restAngle) / 360.0);
    phase_ = Phase::Land;
    startTime_ = now;
    startSpeed_ = speed;
    from_ = angle;
    travel_ = restAngle + 360.0 * turns - angle;
}

double WheelMotion::angleAt(double now) const
{
    const double t = std::max(0.0, now - startTime_);
    switch (phase_) {
    case Phase::Rest:
        return from_;
    case Phase::Spin: {
        const double cruise = kCruiseDegreesPerSecond;
        if (t < spinUp_)
            return from_ + startSpeed_ * t + (cruise - startSpeed_) * t * t / (2 * spinUp_);
        return from_ + (startSpeed_ + cruise) * spinUp_ / 2 + cruise * (t - spinUp_);
    }
    case Phase::Land: {
        if (t >= kLandingSeconds)
            return from_ + travel_;
        // Hermite: from from_ at startSpeed_ to from_ + travel_ at rest.
        const double u = t / kLandingSeconds;
        const double velocity = startSpeed_ * kLandingSeconds;
        const double h10 = u * (1 - u) * (1 - u);
        const double h01 = u * u * (3 - 2 * u);
        return from_ + velocity * h10 + travel_ * h01;
    }
    }
    return from_;
}

double WheelMotion::speedAt(double now) const
{
    const double t = std::max(0.0, now - startTime_);
    switch (phase_) {
    case Phase::Rest:
        return 0;
    case Phase::Spin:
        if (t < spinUp_)
            return startSpeed_ + (kCruiseDegreesPerSecond - startSpeed_) * t / spinUp_;
        return kCruiseDegreesPerSecond;
    case Phase::Land: {
        if (t >= kLandingSeconds)
            return 0;
        const double u = t / kLandingSeconds;
        const double velocity = startSpeed_ * kLandingSeconds;
        return (velocity * (1 - 4 * u + 3 * u * u) + travel_ * 6 * u * (1 - u)) / kLandingSeconds;
    }
    }
    return 0;
}

bool WheelMotion::turning(double now) const
{
    return phase_ == Phase::Spin || (phase_ == Phase::Land && now - startTime_ < kLandingSeconds);
}
