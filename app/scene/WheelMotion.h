#pragma once

// How a wheel is drawn turning: it speeds up when a spin starts, turns at a
// steady speed while the spin runs, and once the spin has stopped it slows
// down smoothly and comes to rest exactly at the angle where the spin left
// it. The spin itself moves in coarse steps and settles on its segment only
// at its very end; this is only what the player sees of it.
//
// Angles are degrees counter-clockwise, as the wheel's own rotation, and
// never wrap while the wheel turns: the drawn angle only ever grows.
class WheelMotion {
public:
    static constexpr double kCruiseDegreesPerSecond = 1080;
    static constexpr double kSpinUpSeconds = 0.3;
    static constexpr double kLandingSeconds = 1.0;

    // Stands still at this angle.
    void rest(double angle);
    // Starts turning from where it stands now, at the speed it has now.
    void spin(double now);
    // Starts slowing down from where it stands now, to come to rest at
    // restAngle (modulo 360) kLandingSeconds later.
    void land(double now, double restAngle);

    // The drawn angle at that time (unwrapped), and its speed.
    double angleAt(double now) const;
    double speedAt(double now) const;
    // Turning, speeding up or slowing down; at rest otherwise.
    bool turning(double now) const;
    bool spinning() const { return phase_ == Phase::Spin; }

private:
    enum class Phase { Rest, Spin, Land };
    Phase phase_ = Phase::Rest;
    double from_ = 0;      // the angle where the phase began
    double startTime_ = 0; // when it began
    double startSpeed_ = 0;
    double spinUp_ = 0;  // spin: seconds to reach the cruise speed
    double travel_ = 0;  // land: degrees from from_ to the rest angle
};
