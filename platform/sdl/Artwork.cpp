/*
 * Paints the program's pictures from signed distance functions, negative inside a shape, so later
 * fills in a painter cover earlier ones. artworkPainters() maps names to painter functions, and
 * paintArtwork() runs them in table order and gives each result its table name. The wheel painters
 * share one face routine and one hub routine, and draw the face first, then labels, then the hub.
 * Angles are counter-clockwise degrees from the right while bitmap y runs down; direction() and
 * angleOf() convert between the two. spinSegmentAt() reads the same kSpinAngles as the painted
 * spin wheel, so its answer matches the picture.
 */
#include "platform/sdl/Artwork.h"

#include "platform/sdl/Fonts.h"

#include <cmath>
#include <numbers>

namespace platform::sdl {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

float radians(float degrees)
{
    return degrees * kPi / 180.f;
}

// Picture direction (y down) of a counter-clockwise angle.
sdf::Point direction(float degreesCounterClockwise)
{
    // The sine is negated because y grows downwards: 90 degrees gives (0, -1), which is up in the
    // picture.
    return { std::cos(radians(degreesCounterClockwise)), -std::sin(radians(degreesCounterClockwise)) };
}

// The inverse of direction(), with the negative half of atan2's range moved up by a full turn. An
// offset of (0, 1), straight down, gives -90 and so returns 270.
float angleOf(float dx, float dyDown)
{
    float degrees = std::atan2(-dyDown, dx) * 180.f / kPi;
    return degrees < 0 ? degrees + 360.f : degrees;
}

// The offset of an angle from another, in (-180, 180].
float angleBetween(float a, float b)
{
    float d = a - b;
    // Takes away the nearest whole number of turns, so inputs need not be normalised. For 350 and
    // 10, d is 340, 340 / 360 rounds to 1, and the result is -20 rather than 340.
    return d - 360.f * std::round(d / 360.f);
}

// A round dot, painted only within `reach` of its centre.
void paintDot(Bitmap& bitmap, float cx, float cy, float radius, float reach, Rgba colour)
{
    // The box saves running the distance function over the whole bitmap for a small dot. It cuts
    // hard, so reach has to exceed the radius by enough to keep the soft edge; the callers here
    // pass at least twice the radius.
    bitmap.fill([&](float x, float y) { return sdf::circle(x, y, cx, cy, radius); }, colour, static_cast<int>(cx - reach),
        static_cast<int>(cy - reach), static_cast<int>(cx + reach), static_cast<int>(cy + reach));
}

// A wheel of ten 36-degree segments; colourOf(i) fills segment i, whose
// centre lies at the counter-clockwise angle firstCentre - 36 i.
template <class ColourOf>
void paintWheelFace(Bitmap& bitmap, float firstCentre, ColourOf colourOf)
{
    // Segment numbers rise clockwise: with firstCentre 72, segments 0, 1 and 2 are centred at 72,
    // 36 and 0 degrees.
    auto centreOf = [&](int i) { return firstCentre - 36.f * static_cast<float>(i); };
    // Only the width is read and c serves as the centre on both axes, so the bitmap must be
    // square.
    const float size = static_cast<float>(bitmap.width());
    const float c = size / 2;
    const float rim = size * 0.49f;
    const float face = size * 0.445f;

    // Gold rim with a darker edge.
    bitmap.fillOutlined([&](float x, float y) { return sdf::circle(x, y, c, c, rim); }, Rgba::bytes(246, 190, 40),
        Rgba::bytes(150, 95, 10), size * 0.008f);

    // Segments: each pixel takes the colour of the segment its angle falls in;
    // the segment borders are thin white lines.
    bitmap.shade([&](float x, float y) { return sdf::circle(x, y, c, c, face); },
        [&](float x, float y) {
            float angle = angleOf(x - c, y - c);
            // Rounds to the nearest segment, then wraps into 0 to 9; the extra + 10 is needed
            // because % keeps a negative sign. With firstCentre 72 and angle 350, -278 / 36 rounds
            // to -8, which wraps to segment 2, centred at 0 degrees and 10 degrees away.
            int best = ((static_cast<int>(std::lround((firstCentre - angle) / 36.f)) % 10) + 10) % 10;
            float bestOffset = std::abs(angleBetween(angle, centreOf(best)));
            Rgba colour = colourOf(best);
            // Distance to the nearest border ray, in pixels.
            float r = std::sqrt((x - c) * (x - c) + (y - c) * (y - c));
            // Borders lie 18 degrees from a segment's centre, so this is the perpendicular
            // distance to the nearer one. Multiplying by r keeps the lines equally wide from hub
            // to rim. The max stops rounding from making the distance negative. At 640 pixels a
            // line is fully white up to about 2 pixels from the border and gone just past 3.
            float toBorder = r * std::sin(radians(std::max(0.f, 18.f - bestOffset)));
            float line = std::clamp(size * 0.004f + 0.5f - toBorder, 0.f, 1.f);
            // A soft shade towards the rim gives the face some depth.
            float shade = 1.f - 0.18f * (r / face) * (r / face);
            // Shading comes before the mix towards white, so the border lines stay pure white even
            // at the rim, where the face has dropped to 0.82 of its colour.
            Rgba base = colour.scaled(shade);
            return Rgba { base.r + (1 - base.r) * line, base.g + (1 - base.g) * line, base.b + (1 - base.b) * line, 1 };
        });

    // Bulbs on the rim at every segment border.
    for (int i = 0; i < 10; ++i) {
        // Adding 18 degrees, half a segment, moves from a centre to a border. The bulb's radius is
        // the mean of rim and face, which puts it in the middle of the gold band.
        sdf::Point d = direction(centreOf(i) + 18.f);
        float bx = c + d.x * (rim + face) / 2, by = c + d.y * (rim + face) / 2;
        paintDot(bitmap, bx, by, size * 0.014f, size * 0.03f, Rgba::bytes(255, 252, 225));
    }
}

// Three discs, each smaller than the last; what stays visible of the first is a dark edge 0.008 of
// the width. It hides whatever is already at the centre, so it has to follow the face, and any
// word on the hub has to follow it.
void paintHub(Bitmap& bitmap, float radiusFraction)
{
    const float size = static_cast<float>(bitmap.width());
    const float c = size / 2;
    const float r = size * radiusFraction;
    // One pair of limits serves both axes because the centre lies on the diagonal of a square
    // bitmap. For a fraction of 0.09 at 640 pixels, r is 57.6 and the box runs from 260 to 380,
    // leaving room for the soft edge.
    const int x0 = static_cast<int>(c - r - 2), x1 = static_cast<int>(c + r + 3);
    bitmap.fill([&](float x, float y) { return sdf::circle(x, y, c, c, r); }, Rgba::bytes(150, 95, 10), x0, x0, x1, x1);
    bitmap.fill([&](float x, float y) { return sdf::circle(x, y, c, c, r - size * 0.008f); }, Rgba::bytes(255, 214, 70), x0,
        x0, x1, x1);
    bitmap.fill([&](float x, float y) { return sdf::circle(x, y, c, c, r * 0.45f); }, Rgba::bytes(255, 245, 200), x0, x0,
        x1, x1);
}

// Text with a dark shadow so it reads on every segment colour.
void paintLabel(Bitmap& bitmap, const AlphaMask& mask, float cx, float cy, float degreesClockwise, Rgba colour)
{
    // The shadow turns with the text. Unturned it falls at -60 degrees, down and to the right, so
    // it falls the same way for each label once the wheel has brought that label upright.
    sdf::Point shadow = direction(-degreesClockwise - 60.f);
    float offset = std::max(1.5f, static_cast<float>(mask.height) * 0.05f);
    bitmap.drawMask(mask, cx + shadow.x * offset, cy + shadow.y * offset, degreesClockwise, Rgba::bytes(40, 20, 10, 170));
    bitmap.drawMask(mask, cx, cy, degreesClockwise, colour);
}

const Rgba kSegmentColours[10] = {
    Rgba::bytes(231, 76, 60), Rgba::bytes(241, 145, 35), Rgba::bytes(46, 160, 67), Rgba::bytes(52, 120, 219),
    Rgba::bytes(142, 68, 173), Rgba::bytes(22, 160, 150), Rgba::bytes(214, 48, 120), Rgba::bytes(60, 90, 180),
    Rgba::bytes(205, 110, 20), Rgba::bytes(90, 100, 110),
};

// The wheels are the largest pictures; 640 pixels stays sharp on a window
// twice the default size.
constexpr int kWheel = 640;

// Font sizes are written for a 768-pixel wheel and follow kWheel. The multiplication must come
// first, since this is integer division: 62 * 640 / 768 gives 51, while 62 / 768 alone would be 0.
int scaledFont(int pixelsAt768)
{
    return pixelsAt768 * kWheel / 768;
}

// The lucky wheels' hub, with its word on it.
void paintLuckyHub(Bitmap& bitmap, Fonts& fonts)
{
    paintHub(bitmap, 0.13f);
    AlphaMask lucky = fonts.mask("LUCKY", scaledFont(30), true);
    bitmap.drawMask(lucky, kWheel / 2.f, kWheel / 2.f, 0, Rgba::bytes(120, 60, 10));
}

Artwork spinWheel(Fonts& fonts)
{
    // The face takes only kSpinAngles[0] and then steps by 36 degrees, while the labels read every
    // entry. The table therefore has to rise in steps of 36, or numbers would drift off their
    // segments.
    Bitmap bitmap(kWheel, kWheel);
    const float size = kWheel, c = size / 2;
    // Segment i is centred at 90 - kSpinAngles[i] = 72 - 36 i degrees.
    paintWheelFace(bitmap, 90.f - static_cast<float>(kSpinAngles[0]), [](int i) { return kSegmentColours[i]; });
    AlphaMask unit = fonts.mask("coins", scaledFont(22), true);
    for (int i = 0; i < 10; ++i) {
        float turn = static_cast<float>(kSpinAngles[static_cast<std::size_t>(i)]);
        // A clockwise turn from the top becomes a counter-clockwise angle from the right. Text
        // rotated by the same turn has its top towards the rim, so the unit, at the smaller
        // radius, reads as a line below the number.
        sdf::Point d = direction(90.f - turn);
        AlphaMask number = fonts.mask(std::to_string(kSpinPrizes[static_cast<std::size_t>(i)]), scaledFont(62), true);
        // Upright when the wheel has turned to this segment's angle.
        paintLabel(bitmap, number, c + d.x * size * 0.325f, c + d.y * size * 0.325f, turn, Rgba::bytes(255, 255, 255));
        paintLabel(bitmap, unit, c + d.x * size * 0.255f, c + d.y * size * 0.255f, turn, Rgba::bytes(255, 244, 210));
    }
    paintHub(bitmap, 0.09f);
    return { "wheel/spin", std::move(bitmap), 0 };
}

Artwork luckyWheel(Fonts& fonts)
{
    Bitmap bitmap(kWheel, kWheel);
    const float size = kWheel, c = size / 2;
    const Rgba purple = Rgba::bytes(108, 52, 160), gold = Rgba::bytes(236, 170, 30);
    // Ten segments is an even count, so the alternation closes: gold segment 9 meets purple
    // segment 0. The first centre of 90 agrees with the labels' turns, which start at 0 for the
    // top.
    paintWheelFace(bitmap, 90.f, [&](int i) { return i % 2 ? gold : purple; });
    AlphaMask question = fonts.mask("?", scaledFont(86), true);
    for (int i = 0; i < 10; ++i) {
        float turn = 36.f * static_cast<float>(i);
        sdf::Point d = direction(90.f - turn);
        paintLabel(bitmap, question, c + d.x * size * 0.32f, c + d.y * size * 0.32f, turn, Rgba::bytes(255, 255, 255));
    }
    paintLuckyHub(bitmap, fonts);
    return { "wheel/lucky", std::move(bitmap), 0 };
}

// The faces alone, for screens that put the segments' numbers on as labels
// (dark text, so the colours are lighter).
Artwork spinWheelFace(Fonts&)
{
    Bitmap bitmap(kWheel, kWheel);
    paintWheelFace(bitmap, 90.f - static_cast<float>(kSpinAngles[0]), [](int i) {
        // Moves each channel half-way to white: 0.2 becomes 0.6 and 1 stays 1. The hue order
        // matches the wheel with painted numbers.
        Rgba c = kSegmentColours[i];
        return Rgba { c.r + (1 - c.r) * 0.5f, c.g + (1 - c.g) * 0.5f, c.b + (1 - c.b) * 0.5f, 1 };
    });
    paintHub(bitmap, 0.09f);
    return { "spin_wheel", std::move(bitmap), 0 };
}

Artwork luckyWheelFace(Fonts& fonts)
{
    Bitmap bitmap(kWheel, kWheel);
    const Rgba lilac = Rgba::bytes(200, 170, 235), gold = Rgba::bytes(250, 215, 110);
    paintWheelFace(bitmap, 90.f, [&](int i) { return i % 2 ? gold : lilac; });
    paintLuckyHub(bitmap, fonts);
    return { "lucky_wheel", std::move(bitmap), 0 };
}

// A ring of lights around a wheel; it turns, so the lights alternate.
Artwork lightRing(Fonts&)
{
    Bitmap bitmap(kWheel, kWheel);
    const float size = kWheel, c = size / 2;
    // The absolute distance to a circle minus half a width gives a band. Here it reaches from
    // about 283 to 319 pixels, just inside the bitmap's half width of 320.
    bitmap.fill([&](float x, float y) { return std::abs(sdf::circle(x, y, c, c, size * 0.47f)) - size * 0.028f; },
        Rgba::bytes(190, 40, 60));
    // 24 lights at 15 degrees fill the circle exactly, and the even count keeps the two colours
    // alternating across the start.
    for (int i = 0; i < 24; ++i) {
        sdf::Point d = direction(15.f * static_cast<float>(i));
        float bx = c + d.x * size * 0.47f, by = c + d.y * size * 0.47f, r = size * 0.016f;
        Rgba colour = i % 2 ? Rgba::bytes(255, 250, 200) : Rgba::bytes(255, 190, 40);
        paintDot(bitmap, bx, by, r, 2 * r, colour);
    }
    return { "light_ring", std::move(bitmap), 0 };
}

Artwork wheelPointer(Fonts&)
{
    Bitmap bitmap(128, 160);
    // Points down at the wheel from above it.
    sdf::ConvexPolygon arrow({ { 20, 44 }, { 108, 44 }, { 64, 152 } });
    // The smaller of two distances is their union. Joining the shapes before outlining keeps the
    // white edge around the whole pointer and not across the place where arrow and disc overlap.
    auto shape = [&](float x, float y) { return std::min(arrow(x, y), sdf::circle(x, y, 64, 48, 40)); };
    bitmap.fillOutlined(shape, Rgba::bytes(220, 40, 40), Rgba::bytes(255, 255, 255), 6);
    bitmap.fill([](float x, float y) { return sdf::circle(x, y, 64, 48, 14); }, Rgba::bytes(255, 214, 70));
    return { "wheel/pointer", std::move(bitmap), 0 };
}

// A star is not convex: the union of its inner polygon and its tips, each a
// convex quadrilateral through the centre.
class Star {
public:
    Star(float cx, float cy, float outer, float inner, int points)
        : centre_ { cx, cy }
    {
        std::vector<sdf::Point> corners;
        // Corners go counter-clockwise from the top, tips at even indices and inner corners at odd
        // ones. Five points give ten corners 36 degrees apart: a tip at 90, an inner corner at
        // 126, a tip at 162.
        for (int i = 0; i < points * 2; ++i) {
            float r = i % 2 ? inner : outer;
            sdf::Point d = direction(90.f + 180.f * static_cast<float>(i) / static_cast<float>(points));
            corners.push_back({ cx + d.x * r, cy + d.y * r });
        }
        std::size_t n = corners.size();
        std::vector<sdf::Point> middle;
        for (std::size_t i = 1; i < n; i += 2)
            middle.push_back(corners[i]);
        parts_.emplace_back(middle);
        // Each tip is joined to its two neighbours and the centre. Adding n before subtracting 1
        // lets tip 0 wrap to the last corner. Neighbouring quadrilaterals share an edge where both
        // distances are zero; the middle polygon is negative there and so hides the seams.
        for (std::size_t i = 0; i < n; i += 2)
            parts_.emplace_back(std::vector<sdf::Point> { corners[(i + n - 1) % n], corners[i], corners[(i + 1) % n], centre_ });
        // Two pixels beyond the tips leave room for the soft edge. The upper box limits add 1
        // because the cast drops the fraction.
        reach_ = outer + 2;
    }
    float operator()(float x, float y) const
    {
        float distance = 1e9f;
        for (const auto& part : parts_)
            distance = std::min(distance, part(x, y));
        return distance;
    }
    // The box to paint it in.
    int x0() const { return static_cast<int>(centre_.x - reach_); }
    int y0() const { return static_cast<int>(centre_.y - reach_); }
    int x1() const { return static_cast<int>(centre_.x + reach_) + 1; }
    int y1() const { return static_cast<int>(centre_.y + reach_) + 1; }

private:
    sdf::Point centre_;
    float reach_ = 0;
    std::vector<sdf::ConvexPolygon> parts_;
};

Artwork coin(Fonts&)
{
    Bitmap bitmap(128, 128);
    bitmap.fillOutlined([](float x, float y) { return sdf::circle(x, y, 64, 64, 61); }, Rgba::bytes(250, 200, 50),
        Rgba::bytes(180, 120, 15), 5);
    bitmap.fill([](float x, float y) { return std::abs(sdf::circle(x, y, 64, 64, 46)) - 2.5f; }, Rgba::bytes(200, 140, 20));
    // A five-pointed star reaches 34 pixels up but only about 27.5 down, so a centre 2 pixels
    // below the coin's makes it look centred.
    Star shape(64, 66, 34, 15, 5);
    bitmap.fill(shape, Rgba::bytes(255, 236, 140), shape.x0(), shape.y0(), shape.x1(), shape.y1());
    // A glint at the top left.
    bitmap.fill([](float x, float y) { return sdf::capsule(x, y, 30, 44, 42, 28, 4); }, Rgba::bytes(255, 255, 255, 150));
    return { "coin", std::move(bitmap), 0 };
}

Artwork scratchCover(Fonts& fonts)
{
    // Square, as cards are; a wide card stretches it.
    Bitmap bitmap(512, 512);
    bitmap.shade([](float x, float y) { return sdf::roundedBox(x, y, 256, 256, 254, 254, 22); },
        [](float x, float y) {
            // Brushed silver with diagonal sheen bands.
            float band = 0.5f + 0.5f * std::sin((x + y) * 0.035f);
            float grain = 0.03f * std::sin(x * 1.7f + y * 0.3f);
            // Band lies in 0 to 1 and grain within 0.03 of zero, so v stays between 0.63 and 0.85.
            // Even with the extra 0.03 of blue no channel passes 1, and no clamp is needed.
            float v = 0.66f + 0.16f * band + grain;
            return Rgba { v, v, v + 0.03f, 1 };
        });
    for (auto [word, y] : { std::pair { "SCRATCH", 220.f }, { "HERE", 300.f } }) {
        AlphaMask text = fonts.mask(word, 64, true);
        // The light copy goes first, 2 pixels right and down, and the dark letters cover all but
        // its lower right edge, which makes the words look pressed in.
        bitmap.drawMask(text, 258, y + 2, 0, Rgba::bytes(255, 255, 255, 160));
        bitmap.drawMask(text, 256, y, 0, Rgba::bytes(90, 90, 100));
    }
    for (auto [sx, sy] : { std::pair { 70.f, 70.f }, { 442.f, 442.f }, { 442.f, 70.f }, { 70.f, 442.f } }) {
        Star sparkle(sx, sy, 18, 5, 4);
        bitmap.fill(sparkle, Rgba::bytes(255, 255, 255, 200), sparkle.x0(), sparkle.y0(), sparkle.x1(), sparkle.y1());
    }
    return { "scratch/cover", std::move(bitmap), 0 };
}

Artwork scratchEraser(Fonts&)
{
    // Erasers are drawn as holes in the cover (see the renderer); this soft
    // disc is their look should one be drawn elsewhere.
    Bitmap bitmap(64, 64);
    bitmap.fill([](float x, float y) { return sdf::circle(x, y, 32, 32, 30); }, Rgba::bytes(255, 255, 255, 200));
    return { "scratch/eraser", std::move(bitmap), 0 };
}

Artwork uiPanel(Fonts&)
{
    Bitmap bitmap(96, 96);
    bitmap.fillOutlined([](float x, float y) { return sdf::roundedBox(x, y, 48, 48, 47, 47, 28); }, Rgba::bytes(255, 255, 255),
        Rgba::bytes(205, 205, 215), 3);
    return { "ui/panel", std::move(bitmap), 32 };
}

Artwork uiButton(Fonts&)
{
    Bitmap bitmap(96, 96);
    auto shape = [](float x, float y) { return sdf::roundedBox(x, y, 48, 48, 47, 47, 30); };
    // A darker lip at the bottom, then a face with a light top.
    bitmap.fill(shape, Rgba::bytes(170, 170, 180));
    // The face spans y 2 to 88 inside a shape spanning 1 to 95, so 7 pixels of the darker grey
    // show at the bottom and 1 on the other sides.
    bitmap.shade([](float x, float y) { return sdf::roundedBox(x, y, 48, 45, 46, 43, 29); },
        [](float, float y) {
            float v = 1.f - 0.14f * (y / 96.f);
            return Rgba { v, v, v, 1 };
        });
    return { "ui/button", std::move(bitmap), 32 };
}

Artwork uiCheckbox(Fonts&)
{
    Bitmap bitmap(64, 64);
    bitmap.fillOutlined([](float x, float y) { return sdf::roundedBox(x, y, 32, 32, 30, 30, 10); }, Rgba::bytes(255, 255, 255),
        Rgba::bytes(120, 120, 130), 4);
    return { "ui/checkbox", std::move(bitmap), 0 };
}

Artwork uiCheck(Fonts&)
{
    Bitmap bitmap(64, 64);
    auto tick = [](float x, float y) {
        // The two strokes share the end point (27, 46), so their round ends merge into a smooth
        // joint.
        return std::min(sdf::capsule(x, y, 15, 33, 27, 46, 5), sdf::capsule(x, y, 27, 46, 50, 18, 5));
    };
    bitmap.fill(tick, Rgba::bytes(40, 150, 70));
    return { "ui/check", std::move(bitmap), 0 };
}

// Snake tiles, 64 x 64. At rotation 0: the head and the tail join the body
// at their bottom edge (the head looks up, the tail's tip is at the top); a
// straight piece runs from the top edge to the bottom edge; a corner joins
// the right edge and the top edge.
constexpr int kTile = 64;
const Rgba kGrass = Rgba::bytes(170, 215, 81);
const Rgba kGrassEdge = Rgba::bytes(150, 196, 66);
const Rgba kSnake = Rgba::bytes(78, 124, 246);
const Rgba kSnakeEdge = Rgba::bytes(38, 70, 170);

Bitmap emptyTile()
{
    Bitmap bitmap(kTile, kTile);
    // A constant negative distance counts as inside everywhere, which fills the whole tile
    // including its corners. The inset grass then leaves a darker border of 1.5 pixels, or 3 where
    // two tiles meet.
    bitmap.fill([](float, float) { return -1.f; }, kGrassEdge);
    bitmap.fill([](float x, float y) { return sdf::roundedBox(x, y, 32, 32, 30.5f, 30.5f, 3); }, kGrass);
    return bitmap;
}

template <class Sdf>
Artwork snakeTile(const char* name, Sdf shape)
{
    Bitmap bitmap = emptyTile();
    bitmap.fillOutlined(shape, kSnake, kSnakeEdge, 3);
    return { name, std::move(bitmap), 0 };
}

float straightBody(float x, float y)
{
    // Covers x 16 to 48 and runs 8 pixels past the top and bottom. The ends fall outside the tile,
    // so no outline is drawn across the joins between pieces.
    return sdf::roundedBox(x, y, 32, 32, 16, 40, 0);
}

float cornerBody(float x, float y)
{
    // A band around the tile's top right corner, 16 pixels either side of radius 32. It crosses
    // the top edge at x 16 to 48 and the right edge at y 16 to 48, the same width as the straight
    // piece, so the two line up.
    return std::abs(sdf::circle(x, y, 64, 0, 32)) - 16;
}

float bulge(float x, float y, float cx, float cy)
{
    // A radius of 22 against the body's half width of 16 makes the snake swell by 6 pixels on each
    // side.
    return sdf::circle(x, y, cx, cy, 22);
}

Artwork snakeHead(Fonts&)
{
    Artwork art = snakeTile("snake/head", [](float x, float y) {
        // The first box is the neck, as wide as the body and running past the bottom edge so that
        // it joins without an outline. The second is the wider, rounded skull.
        return std::min(sdf::roundedBox(x, y, 32, 48, 16, 20, 0), sdf::roundedBox(x, y, 32, 28, 22, 20, 16));
    });
    Bitmap& b = art.bitmap;
    // Tongue at the top, eyes looking forward.
    b.fill([](float x, float y) { return sdf::capsule(x, y, 32, 9, 32, 2, 2); }, Rgba::bytes(220, 40, 60));
    for (float ex : { 23.f, 41.f }) {
        b.fill([&](float x, float y) { return sdf::circle(x, y, ex, 22, 6.5f); }, Rgba::bytes(255, 255, 255));
        // The pupils sit 2.5 pixels above the middle of the eyes, so the head looks the way it
        // moves at rotation 0.
        b.fill([&](float x, float y) { return sdf::circle(x, y, ex, 19.5f, 3); }, Rgba::bytes(20, 20, 30));
    }
    return art;
}

Artwork snakeTail(Fonts&)
{
    // The base lies at y 70, below the tile, so no outline closes it where it meets the body. The
    // circle of radius 5 rounds off the narrow end, which is 10 pixels wide.
    sdf::ConvexPolygon taper({ { 16, 70 }, { 48, 70 }, { 37, 14 }, { 27, 14 } });
    return snakeTile("snake/tail", [&](float x, float y) { return std::min(taper(x, y), sdf::circle(x, y, 32, 14, 5)); });
}

Artwork apple(Fonts&)
{
    Bitmap bitmap = emptyTile();
    bitmap.fillOutlined([](float x, float y) { return sdf::circle(x, y, 32, 36, 20); }, Rgba::bytes(226, 48, 48),
        Rgba::bytes(150, 20, 20), 2);
    bitmap.fill([](float x, float y) { return sdf::capsule(x, y, 32, 18, 35, 9, 2.5f); }, Rgba::bytes(110, 70, 30));
    bitmap.fill([](float x, float y) { return sdf::roundedBox(x, y, 42, 13, 7, 3.5f, 3.5f); }, Rgba::bytes(60, 160, 60));
    bitmap.fill([](float x, float y) { return sdf::circle(x, y, 25, 29, 4.5f); }, Rgba::bytes(255, 255, 255, 170));
    return { "snake/apple", std::move(bitmap), 0 };
}

Artwork bonus(int index)
{
    Bitmap bitmap = emptyTile();
    // Five pictures serve the ten bonus names: index 7 paints the same gem as index 2. The name
    // built at the end keeps the full index.
    switch (index % 5) {
    case 0: { // golden star
        Star shape(32, 34, 26, 11, 5);
        bitmap.fillOutlined(shape, Rgba::bytes(255, 210, 40), Rgba::bytes(190, 120, 10), 2);
        break;
    }
    case 1: // cherries
        // Stalks go first so that the fruit covers their lower ends.
        bitmap.fill([](float x, float y) { return sdf::capsule(x, y, 22, 38, 34, 10, 2); }, Rgba::bytes(80, 120, 40));
        bitmap.fill([](float x, float y) { return sdf::capsule(x, y, 44, 40, 34, 10, 2); }, Rgba::bytes(80, 120, 40));
        for (float cx : { 21.f, 44.f })
            bitmap.fillOutlined([&](float x, float y) { return sdf::circle(x, y, cx, 44, 12); }, Rgba::bytes(200, 20, 60),
                Rgba::bytes(120, 10, 30), 2);
        break;
    case 2: { // blue gem
        sdf::ConvexPolygon gem({ { 32, 56 }, { 8, 28 }, { 18, 12 }, { 46, 12 }, { 56, 28 } });
        bitmap.fillOutlined(gem, Rgba::bytes(60, 190, 240), Rgba::bytes(20, 90, 170), 2);
        bitmap.fill([](float x, float y) { return sdf::capsule(x, y, 20, 24, 28, 16, 2.5f); }, Rgba::bytes(255, 255, 255, 180));
        break;
    }
    case 3: // grapes
        for (auto [cx, cy] : { std::pair { 22.f, 24.f }, { 34.f, 24.f }, { 46.f, 24.f }, { 28.f, 36.f }, { 40.f, 36.f },
                 { 34.f, 48.f } })
            bitmap.fillOutlined([&](float x, float y) { return sdf::circle(x, y, cx, cy, 8); }, Rgba::bytes(140, 60, 180),
                Rgba::bytes(80, 30, 110), 1.5f);
        bitmap.fill([](float x, float y) { return sdf::capsule(x, y, 34, 15, 38, 6, 2); }, Rgba::bytes(110, 70, 30));
        break;
    default: // orange
        bitmap.fillOutlined([](float x, float y) { return sdf::circle(x, y, 32, 36, 21); }, Rgba::bytes(250, 150, 30),
            Rgba::bytes(190, 90, 10), 2);
        bitmap.fill([](float x, float y) { return sdf::roundedBox(x, y, 38, 13, 8, 4, 4); }, Rgba::bytes(60, 160, 60));
        break;
    }
    return { "snake/bonus" + std::to_string(index), std::move(bitmap), 0 };
}

} // namespace

// Accepts an angle of any size or sign, since angleBetween() wraps it. With centres at 72, 36, 0
// and so on, 350 degrees lies 10 from segment 2 and returns 2. On a border the strict comparison
// keeps the lower index: 54 is 18 from both segments 0 and 1, and returns 0.
int spinSegmentAt(float degreesCounterClockwise)
{
    int best = 0;
    float bestOffset = 1e9f;
    for (int i = 0; i < 10; ++i) {
        float centre = 90.f - static_cast<float>(kSpinAngles[static_cast<std::size_t>(i)]);
        float offset = std::abs(angleBetween(degreesCounterClockwise, centre));
        if (offset < bestOffset) {
            bestOffset = offset;
            best = i;
        }
    }
    return best;
}

// Both spellings are entries in the painter table and give the same picture. Another alias for the
// cover added there has to be added here too, or it will not be recognised.
bool isCoverPicture(const std::string& name)
{
    return name == "scratch/cover" || name == "scratch_cover";
}

bool isEraserPicture(const std::string& name)
{
    return name == "scratch/eraser" || name == "scratch_eraser";
}

const std::vector<ArtworkPainter>& artworkPainters()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference.
    static const std::vector<ArtworkPainter> painters = [] {
        std::vector<ArtworkPainter> list {
            { "wheel/spin", spinWheel },
            { "wheel/lucky", luckyWheel },
            { "wheel/pointer", wheelPointer },
            { "spin_wheel", spinWheelFace },
            { "lucky_wheel", luckyWheelFace },
            { "light_ring", lightRing },
            // The names some screens use for the same pictures.
            { "wheel_pointer", wheelPointer },
            { "scratch_cover", scratchCover },
            { "scratch_eraser", scratchEraser },
            { "button", uiButton },
            { "panel", uiPanel },
            { "coin", coin },
            { "scratch/cover", scratchCover },
            { "scratch/eraser", scratchEraser },
            { "ui/panel", uiPanel },
            { "ui/button", uiButton },
            { "ui/checkbox", uiCheckbox },
            { "ui/check", uiCheck },
            { "snake/empty", [](Fonts&) { return Artwork { "snake/empty", emptyTile(), 0 }; } },
            { "snake/body", [](Fonts&) { return snakeTile("snake/body", straightBody); } },
            { "snake/bulge",
                [](Fonts&) {
                    return snakeTile("snake/bulge", [](float x, float y) { return std::min(straightBody(x, y), bulge(x, y, 32, 32)); });
                } },
            { "snake/corner", [](Fonts&) { return snakeTile("snake/corner", cornerBody); } },
            // The bulge sits on the corner's centre line, half-way round.
            { "snake/cornerBulge",
                [](Fonts&) {
                    // The centre line is the circle of radius 32 about (64, 0). Half-way round is
                    // 45 degrees, and 32 * sin 45 is about 22.6, taken left of and below that
                    // corner.
                    return snakeTile("snake/cornerBulge",
                        [](float x, float y) { return std::min(cornerBody(x, y), bulge(x, y, 64 - 22.6f, 22.6f)); });
                } },
            { "snake/head", snakeHead },
            { "snake/tail", snakeTail },
            { "snake/apple", apple },
        };
        // Stops the build when the count changes. Without it, a larger count would leave null
        // function pointers at the end of the array below.
        static_assert(kSnakeBonusPictures == 10);
        // A lambda that captures a value cannot become a plain function pointer, so each index is
        // written out instead of captured in a loop.
        Artwork (*bonuses[kSnakeBonusPictures])(Fonts&) = {
            [](Fonts&) { return bonus(0); }, [](Fonts&) { return bonus(1); }, [](Fonts&) { return bonus(2); },
            [](Fonts&) { return bonus(3); }, [](Fonts&) { return bonus(4); }, [](Fonts&) { return bonus(5); },
            [](Fonts&) { return bonus(6); }, [](Fonts&) { return bonus(7); }, [](Fonts&) { return bonus(8); },
            [](Fonts&) { return bonus(9); },
        };
        for (int i = 0; i < kSnakeBonusPictures; ++i)
            list.push_back({ "snake/bonus" + std::to_string(i), bonuses[i] });
        return list;
    }();
    return painters;
}

std::vector<Artwork> paintArtwork(Fonts& fonts)
{
    std::vector<Artwork> art;
    for (const ArtworkPainter& painter : artworkPainters()) {
        art.push_back(painter.paint(fonts));
        // The table's name replaces the one the painter set. The entries "button" and "ui/button"
        // share a painter that returns "ui/button"; without this line both pictures would carry
        // that name and the alias would be lost. Aliases are painted again, each with its own
        // bitmap.
        art.back().name = painter.name;
    }
    return art;
}

} // namespace platform::sdl
