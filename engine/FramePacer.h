#pragma once

#include <chrono>

namespace engine {

// Paces the app's own loop on real time: waits for the next frame's slot and
// tells how much real time passed since the last frame.
class FramePacer {
public:
    explicit FramePacer(double framesPerSecond = 60.0);

    // Sleeps until the next slot, then returns the seconds since the last
    // call (at most a quarter second, so a stall does not jump the clock).
    double waitForNextFrame();
    double secondsSinceStart() const;

private:
    using Clock = std::chrono::steady_clock;
    Clock::duration period_;
    Clock::time_point start_;
    Clock::time_point last_;
    Clock::time_point next_;
};

} // namespace engine
