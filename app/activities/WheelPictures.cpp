/*
 * Paints the wheel screens' pictures into bitmaps and registers each painter under a name. Shapes
 * are distance functions, negative inside, sized as fractions of the bitmap so that they scale
 * with kWheel. Both wheel faces share paintWheelFace, which takes its segment centres from
 * WheelScreen::kSegmentAngles, so the painted segments follow the angles at which the wheel stops.
 * Layers are painted back to front, and their order matters.
 */
#include "app/activities/WheelPictures.h"

#include "app/activities/WheelScreen.h"

#include "engine/draw/Pictures.h"

#include <cmath>
#include <numbers>

namespace {

// Painters speak the drawing primitives' language throughout.
using namespace engine::draw;

constexpr float kPi = std::numbers::pi_v<float>;

float radians(float degrees)
{
    return degrees * kPi / 180.f;
}

// Picture direction (y down) of a counter-clockwise angle.
sdf::Point direction(float degreesCounterClockwise)
{
    // The sine is negated because y grows downwards: 90 degrees gives (0, -1), straight up.
    return { std::cos(radians(degreesCounterClockwise)), -std::sin(radians(degreesCounterClockwise)) };
}

float angleOf(float dx, float dyDown)
{
    // The inverse of direction(): a pixel right above the centre has dyDown below 0 and gets 90.
    // atan2 gives negative angles for the lower half, which the next line lifts by a full turn.
    float degrees = std::atan2(-dyDown, dx) * 180.f / kPi;
    return degrees < 0 ? degrees + 360.f : degrees;
}

// The offset of an angle from another, in (-180, 180].
float angleBetween(float a, float b)
{
    float d = a - b;
    // Taking off the nearest whole number of turns gives the short way round: 350 against 10 is
    // 340 apart, which becomes -20. It also copes with the centres below 0 that centreOf gives for
    // angles above 90.
    return d - 360.f * std::round(d / 360.f);
}

// reach sets the box handed to fill and must exceed radius, or the dot's edge would be cut off.
void paintDot(Bitmap& bitmap, float cx, float cy, float radius, float reach, Rgba colour)
{
    bitmap.fill([&](float x, float y) { return sdf::circle(x, y, cx, cy, radius); }, colour, static_cast<int>(cx - reach),
        static_cast<int>(cy - reach), static_cast<int>(cx + reach), static_cast<int>(cy + reach));
}

// The wheels are the largest pictures; 640 pixels stays sharp on a window
// twice the default size.
constexpr int kWheel = 640;

// A wheel of ten 36-degree segments; colourOf(i) fills segment i, centred
// where the pointer is after a turn of kSegmentAngles[i]: at the picture's
// counter-clockwise angle 90 - kSegmentAngles[i].
template <class ColourOf>
void paintWheelFace(Bitmap& bitmap, ColourOf colourOf)
{
    const auto& angles = WheelScreen::kSegmentAngles;
    auto centreOf = [&](int i) { return 90.f - static_cast<float>(angles[static_cast<std::size_t>(i)]); };
    // The width stands for both sides, so the bitmap has to be square. At 640 pixels the rim's
    // radius is 313.6 and the face's 284.8, which leaves a gold band between them.
    const float size = static_cast<float>(bitmap.width());
    const float c = size / 2;
    const float rim = size * 0.49f;
    const float face = size * 0.445f;

    bitmap.fillOutlined([&](float x, float y) { return sdf::circle(x, y, c, c, rim); }, Rgba::bytes(246, 190, 40),
        Rgba::bytes(150, 95, 10), size * 0.008f);

    bitmap.shade([&](float x, float y) { return sdf::circle(x, y, c, c, face); },
        [&](float x, float y) {
            float r = std::sqrt((x - c) * (x - c) + (y - c) * (y - c));
            // Darkens with the square of the distance, from full brightness at the centre to 0.82
            // at the edge of the face.
            float shade = 1.f - 0.18f * (r / face) * (r / face);
            float angle = angleOf(x - c, y - c);
            int best = 0;
            float bestOffset = 1e9f;
            // The nearest centre wins, so the segments need not be listed in order around the
            // wheel.
            for (int i = 0; i < 10; ++i) {
                float offset = std::abs(angleBetween(angle, centreOf(i)));
                if (offset < bestOffset) {
                    bestOffset = offset;
                    best = i;
                }
            }
            Rgba colour = colourOf(best);
            // Distance to the nearest border ray, in pixels: thin white lines.
            float toBorder = r * std::sin(radians(std::max(0.f, 18.f - bestOffset)));
            // At 640 pixels the line is fully white up to 2.06 pixels from the border and fades
            // out by 3.06. toBorder is measured in pixels, not degrees, which keeps the line
            // equally wide from hub to rim.
            float line = std::clamp(size * 0.004f + 0.5f - toBorder, 0.f, 1.f);
            Rgba base = colour.scaled(shade);
            return Rgba { base.r + (1 - base.r) * line, base.g + (1 - base.g) * line, base.b + (1 - base.b) * line, 1 };
        });

    // Bulbs on the rim at every segment border.
    for (int i = 0; i < 10; ++i) {
        // Half a segment, 18 degrees, past a centre lies the border to the next one. The bulbs sit
        // midway across the gold band, 299.2 pixels out.
        sdf::Point d = direction(centreOf(i) + 18.f);
        float bx = c + d.x * (rim + face) / 2, by = c + d.y * (rim + face) / 2;
        paintDot(bitmap, bx, by, size * 0.014f, size * 0.03f, Rgba::bytes(255, 252, 225));
    }
}

void paintHub(Bitmap& bitmap, float radiusFraction)
{
    const float size = static_cast<float>(bitmap.width());
    const float c = size / 2;
    const float r = size * radiusFraction;
    // The hub is centred on a square, so one pair of bounds serves both axes. The extra pixels
    // leave room for the soft edge.
    const int x0 = static_cast<int>(c - r - 2), x1 = static_cast<int>(c + r + 3);
    bitmap.fill([&](float x, float y) { return sdf::circle(x, y, c, c, r); }, Rgba::bytes(150, 95, 10), x0, x0, x1, x1);
    // Covers all but a thin ring of the brown disc, 5.12 pixels wide at 640, which remains as the
    // outline.
    bitmap.fill([&](float x, float y) { return sdf::circle(x, y, c, c, r - size * 0.008f); }, Rgba::bytes(255, 214, 70), x0,
        x0, x1, x1);
    bitmap.fill([&](float x, float y) { return sdf::circle(x, y, c, c, r * 0.45f); }, Rgba::bytes(255, 245, 200), x0, x0,
        x1, x1);
}

// Light colours, so that the dark numbers the screen puts on them read well.
const Rgba kSegmentColours[10] = {
    Rgba::bytes(243, 166, 158), Rgba::bytes(248, 200, 145), Rgba::bytes(150, 208, 161), Rgba::bytes(154, 188, 237),
    Rgba::bytes(198, 162, 214), Rgba::bytes(139, 208, 202), Rgba::bytes(234, 152, 188), Rgba::bytes(158, 173, 218),
    Rgba::bytes(230, 183, 138), Rgba::bytes(173, 178, 183),
};

Painting spinFace()
{
    Bitmap bitmap(kWheel, kWheel);
    paintWheelFace(bitmap, [](int i) { return kSegmentColours[i]; });
    paintHub(bitmap, 0.09f);
    return { std::move(bitmap), 0 };
}

Painting luckyFace(TextMasks& text)
{
    Bitmap bitmap(kWheel, kWheel);
    const Rgba lilac = Rgba::bytes(200, 170, 235), gold = Rgba::bytes(250, 215, 110);
    // Ten is even, so the two colours also alternate between segments 9 and 0.
    paintWheelFace(bitmap, [&](int i) { return i % 2 ? gold : lilac; });
    // A wider hub than spinFace's, 83.2 pixels in radius, to hold the word drawn over it.
    paintHub(bitmap, 0.13f);
    bitmap.drawMask(text.mask("LUCKY", 25, true), kWheel / 2.f, kWheel / 2.f, 0, Rgba::bytes(120, 60, 10));
    return { std::move(bitmap), 0 };
}

// A ring of lights around a wheel; it turns, so the lights alternate.
Painting lights(TextMasks&)
{
    Bitmap bitmap(kWheel, kWheel);
    const float size = kWheel, c = size / 2;
    // Taking abs of the circle's distance and subtracting half a width turns the disc into a ring,
    // here from about 283 to 319 pixels, just inside the bitmap's half of 320.
    bitmap.fill([&](float x, float y) { return std::abs(sdf::circle(x, y, c, c, size * 0.47f)) - size * 0.028f; },
        Rgba::bytes(190, 40, 60));
    for (int i = 0; i < 24; ++i) {
        sdf::Point d = direction(15.f * static_cast<float>(i));
        float bx = c + d.x * size * 0.47f, by = c + d.y * size * 0.47f, r = size * 0.016f;
        Rgba colour = i % 2 ? Rgba::bytes(255, 250, 200) : Rgba::bytes(255, 190, 40);
        paintDot(bitmap, bx, by, r, 2 * r, colour);
    }
    return { std::move(bitmap), 0 };
}

Painting pointer(TextMasks&)
{
    Bitmap bitmap(128, 160);
    sdf::ConvexPolygon arrow({ { 20, 44 }, { 108, 44 }, { 64, 152 } });
    // min joins the two shapes into one, so the white outline follows their common edge and does
    // not cross the inside. The arrow's tip, at (64, 152), points down.
    auto shape = [&](float x, float y) { return std::min(arrow(x, y), sdf::circle(x, y, 64, 48, 40)); };
    bitmap.fillOutlined(shape, Rgba::bytes(220, 40, 40), Rgba::bytes(255, 255, 255), 6);
    bitmap.fill([](float x, float y) { return sdf::circle(x, y, 64, 48, 14); }, Rgba::bytes(255, 214, 70));
    return { std::move(bitmap), 0 };
}

} // namespace

void registerWheelPictures(engine::draw::PictureRegistry& pictures)
{
    pictures.add("wheel/spin", [](TextMasks&) { return spinFace(); });
    pictures.add("wheel/lucky", luckyFace);
    pictures.add("wheel/lights", lights);
    pictures.add("wheel/pointer", pointer);
}
