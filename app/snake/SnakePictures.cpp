/*
 * Paints the snake tiles from signed distance functions, which are negative inside a shape, so
 * std::min merges two shapes under one outline. Painters start from the grass of emptyTile, and
 * the snake pieces all pass through snakeTile to get the same colours and edge width. Coordinates
 * are pixels with y growing downwards. Body pieces are centred on the middle of the tile edges
 * they reach, which lets neighbours join after quarter turns. registerSnakePictures ties each
 * painter to its picture name.
 */
#include "app/snake/SnakePictures.h"

#include "engine/draw/Pictures.h"

#include <string>

namespace {

// Painters speak the drawing primitives' language throughout.
using namespace engine::draw;

// The shapes below use literal coordinates for this size, so changing it alone would not scale
// them.
constexpr int kTile = 64;
const Rgba kGrass = Rgba::bytes(170, 215, 81);
const Rgba kGrassEdge = Rgba::bytes(150, 196, 66);
const Rgba kSnake = Rgba::bytes(78, 124, 246);
const Rgba kSnakeEdge = Rgba::bytes(38, 70, 170);

Bitmap emptyTile()
{
    Bitmap bitmap(kTile, kTile);
    // A constant -1 counts as inside everywhere, so the edge colour covers the whole tile. The box
    // on top spans 1.5 to 62.5 and leaves a rim 1.5 pixels wide.
    bitmap.fill([](float, float) { return -1.f; }, kGrassEdge);
    bitmap.fill([](float x, float y) { return sdf::roundedBox(x, y, 32, 32, 30.5f, 30.5f, 3); }, kGrass);
    return bitmap;
}

template <class Sdf>
Painting snakeTile(Sdf shape)
{
    Bitmap bitmap = emptyTile();
    bitmap.fillOutlined(shape, kSnake, kSnakeEdge, 3);
    return { std::move(bitmap), 0 };
}

float straightBody(float x, float y)
{
    // Covers x 16 to 48 and y -8 to 72. Running 8 pixels past both tile edges keeps the outline of
    // the short sides out of the picture, so joined pieces show no line between them.
    return sdf::roundedBox(x, y, 32, 32, 16, 40, 0);
}

float cornerBody(float x, float y)
{
    // The circle of radius 32 around the top right corner (64, 0) is the centre line; abs and -16
    // make it a ring between radii 16 and 48. On the top edge that is x 16 to 48, the same span as
    // the straight body.
    return std::abs(sdf::circle(x, y, 64, 0, 32)) - 16;
}

float bulge(float x, float y, float cx, float cy)
{
    // Radius 22 stands out 6 pixels on either side of the body's half width of 16.
    return sdf::circle(x, y, cx, cy, 22);
}

Painting head(TextMasks&)
{
    Painting art = snakeTile([](float x, float y) {
        // The neck box reaches y 68, past the bottom edge, to join the body without an outline
        // there.
        return std::min(sdf::roundedBox(x, y, 32, 48, 16, 20, 0), sdf::roundedBox(x, y, 32, 28, 22, 20, 16));
    });
    Bitmap& b = art.bitmap;
    b.fill([](float x, float y) { return sdf::capsule(x, y, 32, 9, 32, 2, 2); }, Rgba::bytes(220, 40, 60));
    for (float ex : { 23.f, 41.f }) {
        b.fill([&](float x, float y) { return sdf::circle(x, y, ex, 22, 6.5f); }, Rgba::bytes(255, 255, 255));
        // Painted after the white and 2.5 pixels higher, which makes the eyes look forward.
        b.fill([&](float x, float y) { return sdf::circle(x, y, ex, 19.5f, 3); }, Rgba::bytes(20, 20, 30));
    }
    return art;
}

Painting tail(TextMasks&)
{
    // The circle of radius 5 rounds off the tip, which is 37 - 27 = 10 wide; the wide end runs
    // past the bottom edge to y 70.
    sdf::ConvexPolygon taper({ { 16, 70 }, { 48, 70 }, { 37, 14 }, { 27, 14 } });
    return snakeTile([&](float x, float y) { return std::min(taper(x, y), sdf::circle(x, y, 32, 14, 5)); });
}

Painting apple(TextMasks&)
{
    Bitmap bitmap = emptyTile();
    bitmap.fillOutlined([](float x, float y) { return sdf::circle(x, y, 32, 36, 20); }, Rgba::bytes(226, 48, 48),
        Rgba::bytes(150, 20, 20), 2);
    bitmap.fill([](float x, float y) { return sdf::capsule(x, y, 32, 18, 35, 9, 2.5f); }, Rgba::bytes(110, 70, 30));
    bitmap.fill([](float x, float y) { return sdf::roundedBox(x, y, 42, 13, 7, 3.5f, 3.5f); }, Rgba::bytes(60, 160, 60));
    // Partly transparent, so the red shows through the highlight.
    bitmap.fill([](float x, float y) { return sdf::circle(x, y, 25, 29, 4.5f); }, Rgba::bytes(255, 255, 255, 170));
    return { std::move(bitmap), 0 };
}

Painting bonus(int index)
{
    Bitmap bitmap = emptyTile();
    // Ten names share five designs: index 7 gives 7 % 5 = 2, the same gem as index 2. The default
    // case takes remainder 4.
    switch (index % 5) {
    case 0: { // golden star
        sdf::Star shape(32, 34, 26, 11, 5);
        bitmap.fillOutlined(shape, Rgba::bytes(255, 210, 40), Rgba::bytes(190, 120, 10), 2);
        break;
    }
    case 1: // cherries
        // Both stalks meet at (34, 10) and are painted first, so the cherries cover their lower
        // ends.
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
        // Rows of three, two and one. Centres 12 apart with radius 8 overlap, and outlining each
        // grape separately keeps them distinguishable.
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
    return { std::move(bitmap), 0 };
}

} // namespace

void registerSnakePictures(engine::draw::PictureRegistry& pictures)
{
    pictures.add("snake/empty", [](TextMasks&) { return Painting { emptyTile(), 0 }; });
    pictures.add("snake/apple", apple);
    pictures.add("snake/head", head);
    pictures.add("snake/tail", tail);
    pictures.add("snake/body", [](TextMasks&) { return snakeTile(straightBody); });
    pictures.add("snake/bulge",
        [](TextMasks&) { return snakeTile([](float x, float y) { return std::min(straightBody(x, y), bulge(x, y, 32, 32)); }); });
    pictures.add("snake/corner", [](TextMasks&) { return snakeTile(cornerBody); });
    // The bulge sits on the corner's centre line, half-way round.
    pictures.add("snake/cornerBulge", [](TextMasks&) {
        // Half-way round is 45 degrees: 32 * 0.707 is about 22.6, both left of and below the
        // corner (64, 0).
        return snakeTile([](float x, float y) { return std::min(cornerBody(x, y), bulge(x, y, 64 - 22.6f, 22.6f)); });
    });
    // Capturing i by value gives each painter its own index after the loop has ended.
    for (int i = 0; i < 10; ++i)
        pictures.add("snake/bonus" + std::to_string(i), [i](TextMasks&) { return bonus(i); });
}
