/*
 * Converts between window pixels, canvas units and each object's own frame. A pointer test runs
 * the whole chain: Letterbox turns the pixel into a canvas point, the inverse of objectToCanvas()
 * takes it into the object's frame, and localRect() is tested there. Nothing is cached, so results
 * follow the current layout.
 */
#include "engine/ui/Layout.h"

#include "engine/Canvas.h"
#include "engine/GameObject.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine::ui {

Transform Transform::operator*(const Transform& inner) const
{
    Transform t;
    t.a = a * inner.a + c * inner.b;
    t.b = b * inner.a + d * inner.b;
    t.c = a * inner.c + c * inner.d;
    t.d = b * inner.c + d * inner.d;
    // The inner offset is turned by the outer rotation before the outer offset is added: a 90
    // degree outer turn takes an inner offset of (10, 0) to (0, 10).
    t.tx = a * inner.tx + c * inner.ty + tx;
    t.ty = b * inner.tx + d * inner.ty + ty;
    return t;
}

float Transform::angleDegrees() const
{
    // atan2 gives -180 to 180, so a rotation of 270 reads back as -90.
    return std::atan2(b, a) * 180.f / std::numbers::pi_v<float>;
}

Transform Transform::translation(Vec2 offset)
{
    Transform t;
    t.tx = offset.x;
    t.ty = offset.y;
    return t;
}

Transform Transform::rotation(float degreesCounterClockwise)
{
    Transform t;
    if (std::fmod(degreesCounterClockwise, 360.f) == 0.f)
        return t;
    // Exact quarter turns keep snake tiles and the like pixel-exact.
    float turns = degreesCounterClockwise / 90.f;
    if (turns == std::round(turns)) {
        // C++ keeps the sign in %, hence the added 4: -90 degrees gives -1, then 3, so cosine 0
        // and sine -1.
        int quarter = ((static_cast<int>(std::round(turns)) % 4) + 4) % 4;
        static constexpr float cosines[] = { 1, 0, -1, 0 };
        static constexpr float sines[] = { 0, 1, 0, -1 };
        t.a = cosines[quarter];
        t.b = sines[quarter];
    } else {
        float radians = degreesCounterClockwise * std::numbers::pi_v<float> / 180.f;
        t.a = std::cos(radians);
        t.b = std::sin(radians);
    }
    // Keeps the axes perpendicular and of unit length, which applyInverse() relies on.
    t.c = -t.b;
    t.d = t.a;
    return t;
}

Transform objectToCanvas(const GameObject& object)
{
    Transform local = Transform::translation(object.layout.position) * Transform::rotation(object.layout.rotationZ);
    if (const GameObject* parent = object.parent())
        return objectToCanvas(*parent) * local;
    return local;
}

Rect localRect(const GameObject& object)
{
    const LayoutRect& layout = object.layout;
    // A 200 by 100 object with pivot (0.5, 0.5) gets left -100 and bottom -50.
    return { -layout.pivot.x * layout.size.x, -layout.pivot.y * layout.size.y, layout.size.x, layout.size.y };
}

bool containsCanvasPoint(const GameObject& object, Vec2 canvasPoint)
{
    return localRect(object).contains(objectToCanvas(object).applyInverse(canvasPoint));
}

Letterbox Letterbox::fit(int windowWidth, int windowHeight)
{
    Letterbox box;
    box.windowWidth = windowWidth;
    box.windowHeight = windowHeight;
    // At least 1, so a window of size zero still gives a scale above zero to divide by.
    float w = static_cast<float>(std::max(windowWidth, 1));
    float h = static_cast<float>(std::max(windowHeight, 1));
    // The smaller ratio fits both sides; the other axis gets the bars.
    box.scale = std::min(w / Canvas::kWidth, h / Canvas::kHeight);
    box.offsetX = (w - Canvas::kWidth * box.scale) / 2;
    box.offsetY = (h - Canvas::kHeight * box.scale) / 2;
    return box;
}

Vec2 Letterbox::windowToCanvas(Vec2 pixel) const
{
    return { (pixel.x - offsetX) / scale - Canvas::kWidth / 2, Canvas::kHeight / 2 - (pixel.y - offsetY) / scale };
}

Vec2 Letterbox::canvasToWindow(Vec2 canvas) const
{
    return { offsetX + (canvas.x + Canvas::kWidth / 2) * scale, offsetY + (Canvas::kHeight / 2 - canvas.y) * scale };
}

} // namespace engine::ui
