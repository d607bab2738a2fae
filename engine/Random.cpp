/*
 * Draws seeds, integers and floats from 64-bit random values.
 */
#include "engine/Random.h"

#include <algorithm>

namespace engine {

std::uint64_t Random::entropySeed()
{
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

int Random::intRange(int min, int max)
{
    if (max <= min)
        return min;
    // Widened first, as the difference of two ints can overflow an int.
    auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
    // Rejection keeps every value equally likely.
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    std::uint64_t draw;
    do {
        // limit is a multiple of span, so draws below it spread evenly over the remainders.
        draw = engine_();
    } while (draw >= limit);
    return static_cast<int>(static_cast<std::int64_t>(min) + static_cast<std::int64_t>(draw % span));
}

float Random::floatRange(float min, float max)
{
    // 24 bits over [0, 2^24 - 1] reach both ends exactly.
    constexpr std::uint64_t kSteps = (1u << 24) - 1;
    auto draw = static_cast<double>(engine_() >> 40) / static_cast<double>(kSteps);
    auto value = static_cast<float>(min + (static_cast<double>(max) - min) * draw);
    // Rounding to float must not pass an end; the ends may also come in reverse order.
    return std::clamp(value, std::min(min, max), std::max(min, max));
}

} // namespace engine
