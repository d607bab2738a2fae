#pragma once

namespace engine {

// The canvas every screen is laid out on, in canvas units: the origin is the
// canvas centre, y points up, and the top-level objects' layout positions are
// measured from that centre. A window shows the whole canvas, scaled to fit.
struct Canvas {
    static constexpr float kWidth = 1080;
    static constexpr float kHeight = 1920;
};

} // namespace engine
