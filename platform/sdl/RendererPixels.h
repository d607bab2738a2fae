#pragma once

// What the renderer's files share about window pixels.

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace platform::sdl {

inline Uint8 channel(float v)
{
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f));
}

// The window pixels an op can touch: its rectangle turned about its centre.
inline SDL_Rect boundsOf(const SDL_FRect& target, float angle)
{
    const float radians = angle * 3.14159265f / 180.f;
    const float c = std::abs(std::cos(radians)), s = std::abs(std::sin(radians));
    const float w = target.w * c + target.h * s, h = target.w * s + target.h * c;
    const float cx = target.x + target.w / 2, cy = target.y + target.h / 2;
    const int x0 = static_cast<int>(std::floor(cx - w / 2)) - 2, y0 = static_cast<int>(std::floor(cy - h / 2)) - 2;
    const int x1 = static_cast<int>(std::ceil(cx + w / 2)) + 2, y1 = static_cast<int>(std::ceil(cy + h / 2)) + 2;
    return { x0, y0, x1 - x0, y1 - y0 };
}

inline SDL_Rect unite(const SDL_Rect& a, const SDL_Rect& b)
{
    if (a.w <= 0 || a.h <= 0)
        return b;
    SDL_Rect out;
    SDL_UnionRect(&a, &b, &out);
    return out;
}

} // namespace platform::sdl
