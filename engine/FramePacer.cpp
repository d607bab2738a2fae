#include "engine/FramePacer.h"

#include <algorithm>
#include <thread>

namespace engine {

FramePacer::FramePacer(double framesPerSecond)
    : period_(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / framesPerSecond)))
    , start_(Clock::now())
    , last_(start_)
    , next_(start_ + period_)
{
}

double FramePacer::waitForNextFrame()
{
    auto now = Clock::now();
    if (now < next_) {
        std::this_thread::sleep_until(next_);
        now = Clock::now();
    }
    // A late frame takes the next slot from now rather than racing to catch up.
    next_ = std::max(next_ + period_, now);
    double elapsed = std::chrono::duration<double>(now - last_).count();
    last_ = now;
    return std::min(elapsed, 0.25);
}

double FramePacer::secondsSinceStart() const
{
    return std::chrono::duration<double>(Clock::now() - start_).count();
}

} // namespace engine
