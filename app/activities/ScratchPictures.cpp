/*
 * Paints the scratch card's cover in code and registers the painter under its picture name. The
 * order of the layers matters: silver base first, then the lettering, then a sparkle in each
 * corner.
 */
#include "app/activities/ScratchPictures.h"

#include "engine/draw/Pictures.h"

#include <cmath>

namespace {

// Painters speak the drawing primitives' language throughout.
using namespace engine::draw;

Painting cover(TextMasks& text)
{
    // Square, as cards are; a wide card stretches it.
    Bitmap bitmap(512, 512);
    bitmap.shade([](float x, float y) { return sdf::roundedBox(x, y, 256, 256, 254, 254, 22); },
        [](float x, float y) {
            // Brushed silver with diagonal sheen bands.
            float band = 0.5f + 0.5f * std::sin((x + y) * 0.035f);
            float grain = 0.03f * std::sin(x * 1.7f + y * 0.3f);
            // v stays between 0.63 and 0.85, so even with 0.03 more blue no channel reaches 1.
            float v = 0.66f + 0.16f * band + grain;
            return Rgba { v, v, v + 0.03f, 1 };
        });
    for (auto [word, y] : { std::pair { "SCRATCH", 220.f }, { "HERE", 300.f } }) {
        auto mask = text.mask(word, 64, true);
        // The pale copy goes down first, 2 pixels right and below, so the dark word covers all but
        // a light edge.
        bitmap.drawMask(mask, 258, y + 2, 0, Rgba::bytes(255, 255, 255, 160));
        bitmap.drawMask(mask, 256, y, 0, Rgba::bytes(90, 90, 100));
    }
    for (auto [sx, sy] : { std::pair { 70.f, 70.f }, { 442.f, 442.f }, { 442.f, 70.f }, { 70.f, 442.f } }) {
        sdf::Star sparkle(sx, sy, 18, 5, 4);
        bitmap.fill(sparkle, Rgba::bytes(255, 255, 255, 200), sparkle.x0(), sparkle.y0(), sparkle.x1(), sparkle.y1());
    }
    return { std::move(bitmap), 0 };
}

} // namespace

void registerScratchPictures(engine::draw::PictureRegistry& pictures)
{
    pictures.add("scratch/cover", cover);
}
