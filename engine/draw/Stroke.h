#pragma once

#include "engine/Vec2.h"

#include <cstdint>
#include <vector>

namespace engine::draw {

// Rubs a stroke out of 8-bit RGBA pixels (rows from the top): the ellipse of
// the given radii swept from `from` to `to`, in pixel coordinates, with a soft
// rim. Only lowers alpha. A stroke of length 0 is one round hole; a long one
// is a joined path, however far apart its ends are.
void eraseStroke(std::vector<std::uint8_t>& rgba, int width, int height, Vec2 from, Vec2 to, Vec2 radii);

} // namespace engine::draw
