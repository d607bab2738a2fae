#pragma once

#include "engine/Vec2.h"

#include <any>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace Utils {

// A cell of the snake board or a unit step. As a cell, y is the row counted
// downwards from the top; as a direction, +y means up. Snake::NextHeadPosition
// is the one place that joins the two readings.
struct IntVector2 {
    std::int32_t x = 0;
    std::int32_t y = 0;

    constexpr IntVector2() = default;
    constexpr IntVector2(std::int32_t x_, std::int32_t y_) : x(x_), y(y_) { }
    // Rounds each component to the nearest integer, an exact half to the even
    // neighbour, so the four unit directions convert exactly.
    IntVector2(engine::Vec2 v); // NOLINT: implicit on purpose

    // True only for another IntVector2 with the same components; false for an
    // empty value or any other type.
    bool Equals(const std::any& other) const;
    // x XOR y, nothing else mixed in.
    constexpr std::int32_t GetHashCode() const { return x ^ y; }

    friend constexpr bool operator==(IntVector2 a, IntVector2 b) { return a.x == b.x && a.y == b.y; }
    friend constexpr bool operator!=(IntVector2 a, IntVector2 b) { return !(a == b); }
    // Component-wise, wrapping at 32 bits like the arithmetic it stands for.
    friend constexpr IntVector2 operator+(IntVector2 a, IntVector2 b)
    {
        return { static_cast<std::int32_t>(static_cast<std::uint32_t>(a.x) + static_cast<std::uint32_t>(b.x)),
            static_cast<std::int32_t>(static_cast<std::uint32_t>(a.y) + static_cast<std::uint32_t>(b.y)) };
    }

    static std::int32_t ManhattanDistance(IntVector2 first, IntVector2 second);

    static constexpr IntVector2 up() { return { 0, 1 }; }
    static constexpr IntVector2 down() { return { 0, -1 }; }
    static constexpr IntVector2 left() { return { -1, 0 }; }
    static constexpr IntVector2 right() { return { 1, 0 }; }
};

} // namespace Utils

template <>
struct std::hash<Utils::IntVector2> {
    std::size_t operator()(Utils::IntVector2 v) const noexcept
    {
        return static_cast<std::size_t>(static_cast<std::uint32_t>(v.GetHashCode()));
    }
};
