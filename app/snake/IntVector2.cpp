#include "app/snake/IntVector2.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace Utils {

namespace {

// Round half to even without depending on the floating-point environment.
std::int32_t roundHalfToEven(float value)
{
    const double v = value;
    const double below = std::floor(v);
    const double fraction = v - below; // exact in double
    double rounded = below;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0))
        rounded = below + 1.0;
    // Outside the 32-bit range the game never converts; clamp rather than
    // leave the cast undefined.
    if (!(rounded >= -2147483648.0))
        return rounded != rounded ? 0 : INT32_MIN;
    if (rounded > 2147483647.0)
        return INT32_MAX;
    return static_cast<std::int32_t>(rounded);
}

} // namespace

IntVector2::IntVector2(engine::Vec2 v) : x(roundHalfToEven(v.x)), y(roundHalfToEven(v.y)) { }

bool IntVector2::Equals(const std::any& other) const
{
    const auto* vector = std::any_cast<IntVector2>(&other);
    return vector != nullptr && *vector == *this;
}

std::int32_t IntVector2::ManhattanDistance(IntVector2 first, IntVector2 second)
{
    const auto dx = std::llabs(static_cast<long long>(second.x) - first.x);
    const auto dy = std::llabs(static_cast<long long>(second.y) - first.y);
    return static_cast<std::int32_t>(dx + dy);
}

} // namespace Utils
