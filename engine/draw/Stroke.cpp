/*
 * Rubs a swept ellipse out of the alpha channel of an RGBA byte picture, leaving the colour bytes
 * alone. Dividing by the radii lets one point-to-segment distance serve ellipses of any
 * proportions. Only pixels in the sweep's bounding box, cut to the picture, are visited.
 */
#include "engine/draw/Stroke.h"

#include <algorithm>
#include <cmath>

namespace engine::draw {

void eraseStroke(std::vector<std::uint8_t>& rgba, int width, int height, Vec2 from, Vec2 to, Vec2 radii)
{
    if (radii.x <= 0 || radii.y <= 0 || width <= 0 || height <= 0
        || rgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        return;
    // In units of the radii the ellipse is a unit circle and the sweep a
    // capsule of radius 1.
    const float ax = from.x / radii.x, ay = from.y / radii.y;
    const float dx = to.x / radii.x - ax, dy = to.y / radii.y - ay;
    const float length2 = dx * dx + dy * dy;
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min(from.x, to.x) - radii.x)));
    const int x1 = std::min(width, static_cast<int>(std::ceil(std::max(from.x, to.x) + radii.x)));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min(from.y, to.y) - radii.y)));
    const int y1 = std::min(height, static_cast<int>(std::ceil(std::max(from.y, to.y) + radii.y)));
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const float px = (static_cast<float>(x) + 0.5f) / radii.x - ax;
            const float py = (static_cast<float>(y) + 0.5f) / radii.y - ay;
            // The nearest place on the sweep, from 0 at its start to 1 at its end. When both ends
            // coincide the division would be 0/0, so t stays 0 and a single ellipse is erased.
            const float t = length2 > 0 ? std::clamp((px * dx + py * dy) / length2, 0.f, 1.f) : 0.f;
            const float ex = px - dx * t, ey = py - dy * t;
            const float d = std::sqrt(ex * ex + ey * ey);
            if (d >= 1)
                continue;
            // A soft rim, like a coin's edge rubbing the foil off.
            const float keep = std::clamp((d - 0.75f) / 0.25f, 0.f, 1.f);
            std::uint8_t& alpha
                = rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4 + 3];
            // Scales what is left, so overlapping strokes can only lower alpha further.
            alpha = static_cast<std::uint8_t>(std::min<float>(alpha, static_cast<float>(alpha) * keep));
        }
    }
}

} // namespace engine::draw
