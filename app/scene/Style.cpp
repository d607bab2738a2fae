/*
 * Paints the app's shared pictures in code and hands the painters to a picture registry under the
 * names from Style.h. Each painter fills a bitmap from back to front with shapes given as distance
 * functions, negative inside and positive outside, so a later fill covers an earlier one. It
 * returns the bitmap with its nine-slice border, or 0 where there are no corners to keep. The two
 * buttons share one painter and differ only in colours.
 */
#include "app/scene/Style.h"

#include "engine/draw/Pictures.h"

#include <cmath>

namespace style {
namespace {

// Painters speak the drawing primitives' language throughout.
using namespace engine::draw;

Rgba rgba(Color c)
{
    return { c.r, c.g, c.b, c.a };
}

// Blends linearly, alpha included: t = 0 gives a, t = 1 gives b. t is not clamped here, so callers
// keep it within 0 to 1.
Rgba mix(Rgba a, Rgba b, float t)
{
    return { a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t };
}

// A soft shadow under a rounded box: painted first, offset down.
template <class Shape>
void shadow(Bitmap& bitmap, Shape shape, float softness, float strength)
{
    // Subtracting softness widens the painted area by that many pixels: the fade lies outside the
    // shape and would otherwise be cut off at its edge.
    bitmap.shade([&](float x, float y) { return shape(x, y) - softness; },
        [&](float x, float y) {
            float d = shape(x, y);
            // Full strength inside, zero at softness pixels out. Squared below, the fade thins
            // faster: strength 0.45 and softness 8 give alpha 0.2 at the edge and 0.05 four pixels
            // out.
            float a = strength * std::clamp(1.f - d / softness, 0.f, 1.f);
            return Rgba { 0, 0, 0.05f, a * a };
        });
}

// Nine-slice pictures are 128 pixels square with a 48-pixel border: the
// corners keep their roundness on any size.
constexpr int kSlice = 128;
constexpr int kBorder = 48;

Painting card(TextMasks&)
{
    Bitmap bitmap(kSlice, kSlice);
    auto body = [](float x, float y) { return sdf::roundedBox(x, y, 64, 60, 54, 52, 30); };
    // The shadow's box ends at 66 + 52 = 118 and its fade at 126, just inside the 128 pixels; a
    // larger offset or softness would be clipped.
    shadow(bitmap, [](float x, float y) { return sdf::roundedBox(x, y, 64, 66, 54, 52, 30); }, 8, 0.45f);
    bitmap.fill(body, Rgba::bytes(255, 255, 255));
    return { std::move(bitmap), kBorder };
}

// A raised button: a darker lip at the bottom, a face with a light top.
Painting button(Rgba face, Rgba lip, Rgba edge)
{
    Bitmap bitmap(kSlice, kSlice);
    shadow(bitmap, [](float x, float y) { return sdf::roundedBox(x, y, 64, 70, 56, 50, 34); }, 6, 0.35f);
    // The lip is the face's box moved down by 6, so only a strip below the face stays visible.
    bitmap.fill([](float x, float y) { return sdf::roundedBox(x, y, 64, 66, 56, 50, 34); }, lip);
    // A quarter white down to y = 12, fading to the plain face colour at y = 72.
    bitmap.shade([](float x, float y) { return sdf::roundedBox(x, y, 64, 60, 56, 50, 34); },
        [&](float, float y) { return mix(mix(face, Rgba::bytes(255, 255, 255), 0.25f), face, std::clamp((y - 12) / 60.f, 0.f, 1.f)); });
    // The absolute distance less 1.5 leaves a band 3 pixels wide along the face's edge.
    bitmap.fill([](float x, float y) { return std::abs(sdf::roundedBox(x, y, 64, 60, 56, 50, 34)) - 1.5f; }, edge);
    return { std::move(bitmap), kBorder };
}

Painting primaryButton(TextMasks&)
{
    return button(rgba(kGold), rgba(kGoldDark), Rgba::bytes(150, 95, 10, 200));
}

Painting secondaryButton(TextMasks&)
{
    return button(rgba(kNavyLight), Rgba::bytes(16, 22, 58), rgba(kGold).withAlpha(0.9f));
}

Painting field(TextMasks&)
{
    Bitmap bitmap(kSlice, kSlice);
    bitmap.fillOutlined([](float x, float y) { return sdf::roundedBox(x, y, 64, 64, 60, 58, 26); }, Rgba::bytes(255, 255, 255),
        Rgba::bytes(200, 206, 228), 3);
    return { std::move(bitmap), kBorder };
}

Painting header(TextMasks&)
{
    // Square at the top (it meets the window's edge), round below.
    Bitmap bitmap(kSlice, kSlice);
    auto shape = [](float x, float y) {
        // The smaller distance joins both shapes: the square box covers the round one's upper
        // corners.
        return std::min(sdf::roundedBox(x, y, 64, 56, 64, 52, 36), sdf::roundedBox(x, y, 64, 20, 64, 20, 0));
    };
    shadow(bitmap, [&](float x, float y) { return shape(x, y - 6); }, 8, 0.5f);
    bitmap.shade(shape, [](float, float y) { return mix(Rgba::bytes(46, 62, 138), rgba(kNavyLight), y / 128.f); });
    return { std::move(bitmap), kBorder };
}

Painting pill(TextMasks&)
{
    // Round ends: the border is half the picture, so only a sliver stretches.
    Bitmap bitmap(96, 96);
    bitmap.fillOutlined([](float x, float y) { return sdf::roundedBox(x, y, 48, 48, 46, 46, 46); }, Rgba::bytes(12, 18, 50, 230),
        rgba(kGold).withAlpha(0.8f), 3);
    // 96 - 2 * 47 leaves 2 pixels to stretch.
    return { std::move(bitmap), 47 };
}

Painting background(TextMasks&)
{
    // Small: it is stretched over the whole screen, and a gradient stays smooth.
    Bitmap bitmap(16, 256);
    // A constant negative distance counts every pixel as inside; the gradient reaches plain navy
    // at y = 200.
    bitmap.shade([](float, float) { return -1.f; },
        [](float, float y) { return mix(Rgba::bytes(44, 60, 140), rgba(kNavy), std::clamp(y / 200.f, 0.f, 1.f)); });
    return { std::move(bitmap), 0 };
}

Painting coin(TextMasks&)
{
    Bitmap bitmap(128, 128);
    bitmap.fillOutlined([](float x, float y) { return sdf::circle(x, y, 64, 64, 61); }, Rgba::bytes(250, 200, 50),
        Rgba::bytes(180, 120, 15), 5);
    bitmap.fill([](float x, float y) { return std::abs(sdf::circle(x, y, 64, 64, 46)) - 2.5f; }, Rgba::bytes(200, 140, 20));
    sdf::Star star(64, 66, 34, 15, 5);
    // The star supplies its own bounds, which must match the shape being filled.
    bitmap.fill(star, Rgba::bytes(255, 236, 140), star.x0(), star.y0(), star.x1(), star.y1());
    bitmap.fill([](float x, float y) { return sdf::capsule(x, y, 30, 44, 42, 28, 4); }, Rgba::bytes(255, 255, 255, 150));
    return { std::move(bitmap), 0 };
}

Painting spark(TextMasks&)
{
    Bitmap bitmap(64, 64);
    sdf::Star star(32, 32, 30, 7, 4);
    bitmap.fill(star, Rgba::bytes(255, 226, 110), star.x0(), star.y0(), star.x1(), star.y1());
    bitmap.fill([](float x, float y) { return sdf::circle(x, y, 32, 32, 6); }, Rgba::bytes(255, 255, 240));
    return { std::move(bitmap), 0 };
}

} // namespace

void registerStylePictures(engine::draw::PictureRegistry& pictures)
{
    pictures.add(kBackgroundPicture, background);
    pictures.add(kButtonPicture, primaryButton);
    pictures.add(kSecondaryButtonPicture, secondaryButton);
    pictures.add(kCardPicture, card);
    pictures.add(kFieldPicture, field);
    pictures.add(kHeaderPicture, header);
    pictures.add(kPillPicture, pill);
    pictures.add(kCoinPicture, coin);
    pictures.add(kSparkPicture, spark);
}

} // namespace style
