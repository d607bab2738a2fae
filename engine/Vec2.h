/*
 * Two floats, zero by default, that compare equal only when both match.
 */
#pragma once

namespace engine {

struct Vec2 {
    float x = 0;
    float y = 0;
    friend bool operator==(Vec2, Vec2) = default;
};

} // namespace engine
