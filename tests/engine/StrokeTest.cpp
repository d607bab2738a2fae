/*
 * Erases strokes from opaque RGBA buffers and samples single alpha bytes to see which pixels were
 * cleared. Alpha 0 means erased and 255 means untouched, so each test builds a new buffer first.
 */
#include "engine/draw/Stroke.h"

#include <gtest/gtest.h>

namespace {

// A fully opaque picture.
std::vector<std::uint8_t> opaque(int width, int height)
{
    return std::vector<std::uint8_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 255);
}

std::uint8_t alphaAt(const std::vector<std::uint8_t>& rgba, int width, int x, int y)
{
    // Rows are stored one after another with four bytes per pixel and alpha last: in a picture 200
    // wide, x 100 and y 50 give (50 * 200 + 100) * 4 + 3 = 40403.
    return rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4 + 3];
}

TEST(Stroke, AJoinedStrokeClearsThePixelsBetweenFarApartEnds)
{
    auto pixels = opaque(200, 100);
    engine::draw::eraseStroke(pixels, 200, 100, { 20, 50 }, { 180, 50 }, { 10, 10 });
    for (int x = 20; x <= 180; x += 10)
        EXPECT_EQ(alphaAt(pixels, 200, x, 50), 0) << x;
    // Row 80 is 30 rows from the stroke's centre line, well outside a size of 10.
    EXPECT_EQ(alphaAt(pixels, 200, 100, 80), 255) << "beside the path";
    EXPECT_EQ(alphaAt(pixels, 200, 195, 50), 255) << "past its end";
}

TEST(Stroke, AStrokeOfNoLengthIsOneHoleAndEdgesAreClipped)
{
    auto pixels = opaque(50, 50);
    engine::draw::eraseStroke(pixels, 50, 50, { 0, 0 }, { 0, 0 }, { 12, 12 });
    EXPECT_EQ(alphaAt(pixels, 50, 2, 2), 0);
    EXPECT_EQ(alphaAt(pixels, 50, 20, 2), 255);
    // Off the picture, or with no size: nothing, and no write out of bounds.
    engine::draw::eraseStroke(pixels, 50, 50, { -100, -100 }, { -80, -90 }, { 5, 5 });
    engine::draw::eraseStroke(pixels, 50, 50, { 25, 25 }, { 25, 25 }, { 0, 0 });
    EXPECT_EQ(alphaAt(pixels, 50, 25, 25), 255);
}

} // namespace
