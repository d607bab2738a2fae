#pragma once

#include "engine/Vec2.h"

namespace engine {
class GameObject;
}

namespace engine::ui {

// A rigid 2D transform (rotation and translation; layouts never scale or
// shear): p' = (a*x + c*y + tx, b*x + d*y + ty).
struct Transform {
    float a = 1, b = 0, c = 0, d = 1;
    float tx = 0, ty = 0;

    Vec2 apply(Vec2 p) const { return { a * p.x + c * p.y + tx, b * p.x + d * p.y + ty }; }
    // The inverse of a rigid transform is its transpose with the translation undone.
    Vec2 applyInverse(Vec2 p) const
    {
        float x = p.x - tx;
        float y = p.y - ty;
        return { a * x + b * y, c * x + d * y };
    }
    // this, then inner: (*this)(inner(p)).
    Transform operator*(const Transform& inner) const;
    // Counter-clockwise angle of the x axis, in degrees.
    float angleDegrees() const;

    static Transform translation(Vec2 offset);
    static Transform rotation(float degreesCounterClockwise);
};

// An axis-aligned rectangle in some object's own frame, y up.
struct Rect {
    float left = 0, bottom = 0, width = 0, height = 0;

    float right() const { return left + width; }
    float top() const { return bottom + height; }
    Vec2 centre() const { return { left + width / 2, bottom + height / 2 }; }
    bool contains(Vec2 p) const { return p.x >= left && p.x <= right() && p.y >= bottom && p.y <= top(); }
};

// From the object's own frame (origin at its pivot, canvas units, y up) to
// the canvas (origin at its centre), through every parent's position and
// rotation.
Transform objectToCanvas(const GameObject& object);

// The object's rectangle in its own frame: its size placed around the pivot.
Rect localRect(const GameObject& object);

// Whether a canvas point lies inside the object's (possibly rotated) rectangle.
bool containsCanvasPoint(const GameObject& object, Vec2 canvasPoint);

// How the canvas sits in a window: scaled to fit whole, centred, with bars
// on the two sides that are left over.
struct Letterbox {
    int windowWidth = 0;
    int windowHeight = 0;
    float scale = 1;   // window pixels per canvas unit
    float offsetX = 0; // window pixels left of the canvas
    float offsetY = 0; // window pixels above the canvas

    static Letterbox fit(int windowWidth, int windowHeight);

    // Window pixels from the top left <-> canvas units from the centre, y up.
    Vec2 windowToCanvas(Vec2 pixel) const;
    Vec2 canvasToWindow(Vec2 canvas) const;
};

} // namespace engine::ui
