/*
 * Turns seconds into rounded whole microseconds and advances scene time, counting negative or NaN
 * seconds and negative steps as zero.
 */
#include "engine/Clock.h"

#include <cmath>

namespace engine {

std::int64_t Clock::toMicros(double seconds)
{
    if (!(seconds > 0.0))
        return 0;
    return static_cast<std::int64_t>(std::llround(seconds * kMicrosPerSecond));
}

void Clock::advance(std::int64_t micros)
{
    if (micros < 0)
        micros = 0;
    delta_ = micros;
    now_ += micros;
}

} // namespace engine
