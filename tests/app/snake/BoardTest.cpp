/*
 * Checks the board's geometry, indexing and position ranges, and how a tile turns content, hidden
 * flag and rotation into what is drawn. Each test builds its own BoardScene, which loads the scene
 * and so creates the tiles, and no change carries over to the next test. Tests write through a
 * tile's setters and read back both the stored state and the picture, since the two can differ
 * while a tile is hidden. Cells are given as x, then y, with row 0 at the top.
 */
#include "tests/app/snake/BoardFixture.h"

#include "app/snake/ArgumentOutOfRange.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using snake_test::BoardScene;
using Utils::IntVector2;

namespace {

TEST(SnakeBoard, LaysTheTilesOutInsideItsRectangle)
{
    BoardScene s; // 10 x 15, Margins 3, 306 units wide
    EXPECT_FLOAT_EQ(s.boardObject->layout.size.x, 306);
    // The tile size follows from the width: (306 - 2 * 3) / 10 = 30. The height is then 15 * 30 +
    // 2 * 3 = 456, replacing the 100 the fixture set.
    EXPECT_FLOAT_EQ(s.boardObject->layout.size.y, 456);
    ASSERT_EQ(s.board->tiles().size(), 150u);

    struct Case {
        int x, y;
        float centreX, centreY;
    };
    // A centre is the margin, the tiles before it and half a tile: 3 + 9 * 30 + 15 = 288 for
    // column 9. The pivot is the top left corner, so y runs negative downwards: -(3 + 14 * 30 +
    // 15) = -438.
    for (const Case& c : std::vector<Case> { { 0, 0, 18, -18 }, { 9, 14, 288, -438 }, { 1, 0, 48, -18 }, { 0, 1, 18, -48 } }) {
        engine::GameObject& tile = s.tile(c.x, c.y).gameObject();
        EXPECT_EQ(tile.parent(), s.boardObject);
        EXPECT_FLOAT_EQ(tile.layout.position.x, c.centreX) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(tile.layout.position.y, c.centreY) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(tile.layout.size.x, 30);
        EXPECT_FLOAT_EQ(tile.layout.size.y, 30);
        EXPECT_TRUE(tile.activeInHierarchy());
    }
    // Row by row.
    EXPECT_EQ(s.board->tiles()[14 * 10 + 9], &s.tile(9, 14));
}

TEST(SnakeBoard, StartsEmptyButForTheAppleAtFiveFive)
{
    BoardScene s;
    for (int y = 0; y < 15; ++y) {
        for (int x = 0; x < 10; ++x) {
            const bool apple = x == 5 && y == 5;
            EXPECT_EQ(s.tile(x, y).Content(), apple ? TileContent::Apple : TileContent::Empty);
            EXPECT_EQ(s.shows(x, y), apple ? "apple@0" : "empty@0");
        }
    }
}

TEST(SnakeBoard, IndexingOutsideNamesTheCoordinateXFirst)
{
    BoardScene s;
    const std::string xMessage = "x coordinate must be between 0 and the number of columns.";
    const std::string yMessage = "y coordinate must be between 0 and the number of rows.";
    struct Case {
        int x, y;
        std::string param, message;
    };
    // 10 and 15 are the first values past the end. The last case is wrong in both coordinates and
    // must name x, which fixes the order of the checks.
    for (const Case& c : std::vector<Case> { { 10, 0, "x", xMessage }, { -1, 0, "x", xMessage },
             { 0, 15, "y", yMessage }, { 0, -1, "y", yMessage }, { -1, 20, "x", xMessage } }) {
        try {
            (void)(*s.board)[IntVector2(c.x, c.y)];
            // Reached only when indexing did not throw; the remaining cases still run.
            ADD_FAILURE() << c.x << "," << c.y << " did not fail";
        } catch (const ArgumentOutOfRange& error) {
            EXPECT_EQ(error.paramName(), c.param) << c.x << "," << c.y;
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
    EXPECT_NO_THROW((void)s.board->at(9, 14));
}

TEST(SnakeBoard, EmptyPositionsAreReadLazilyRowByRowByContent)
{
    BoardScene s;
    // Loading put an apple at (5,5), so without this reset only 149 cells would be empty.
    s.board->Reset();
    const auto all = s.board->EmptyPositions().toList();
    ASSERT_EQ(all.size(), 150u);
    EXPECT_EQ(all[0], IntVector2(0, 0));
    EXPECT_EQ(all[1], IntVector2(1, 0));
    EXPECT_EQ(all[10], IntVector2(0, 1));
    EXPECT_EQ(all.back(), IntVector2(9, 14));
    EXPECT_EQ(s.board->Positions().toList(), all);

    // A hidden bonus counts by its content; a hidden empty tile is still empty.
    auto empty = s.board->EmptyPositions();
    s.tile(0, 0).setContent(TileContent::Bonus);
    s.tile(0, 0).setContentHidden(true);
    s.tile(9, 14).setContent(TileContent::SnakesBody);
    s.tile(3, 3).setContentHidden(true);
    const auto after = empty.toList(); // the same range, walked after the change
    EXPECT_EQ(after.size(), 148u);
    EXPECT_EQ(after.front(), IntVector2(1, 0));
    EXPECT_EQ(after.back(), IntVector2(8, 14));

    // Reset empties every tile and turns it back, but leaves hidden flags.
    s.tile(4, 4).setContent(TileContent::SnakesL);
    s.tile(4, 4).setZRotation(270);
    s.board->Reset();
    EXPECT_EQ(s.board->EmptyPositions().toList().size(), 150u);
    EXPECT_EQ(s.tile(4, 4).ZRotation(), 0);
    EXPECT_TRUE(s.tile(0, 0).ContentHidden());
}

TEST(SnakeTile, ABonusDrawsItsPictureAnewEachTime)
{
    BoardScene s(10, 15, 306, { "cherry", "star", "gem" });
    std::set<std::string> seen;
    // Setting the same content again must still pick a picture. With an even draw, the chance that
    // 60 picks miss one of the three is below one in a billion.
    for (int i = 0; i < 60; ++i) {
        s.tile(2, 2).setContent(TileContent::Bonus);
        seen.insert(s.tile(2, 2).picture());
    }
    EXPECT_EQ(seen, (std::set<std::string> { "cherry", "star", "gem" }));
}

TEST(SnakeTile, HiddenTileShowsANewContentAtOnceAndKeepsItsFlag)
{
    BoardScene s;
    Tile& t = s.tile(1, 1);
    t.setContent(TileContent::Apple);
    t.setContentHidden(true);
    EXPECT_EQ(t.picture(), "empty");
    EXPECT_EQ(t.Content(), TileContent::Apple);

    t.setContent(TileContent::SnakesHead);
    EXPECT_EQ(t.picture(), "head");
    EXPECT_TRUE(t.ContentHidden());
    // The flag is already true here, yet the call must hide the new picture. Returning early on an
    // unchanged flag would leave the head visible.
    t.setContentHidden(true);
    EXPECT_EQ(t.picture(), "empty");
    t.setContentHidden(false);
    EXPECT_EQ(t.picture(), "head");
}

TEST(SnakeTile, RotationIsAbsoluteOnScreen)
{
    BoardScene s;
    // With the board turned by 90, a tile needs -90 - 90 = -180 of its own to appear at -90. The
    // value is not wrapped to 180.
    s.boardObject->layout.rotationZ = 90;
    Tile& t = s.tile(0, 0);
    t.setZRotation(-90);
    EXPECT_EQ(t.ZRotation(), -90);
    EXPECT_EQ(t.gameObject().layout.rotationZ, -180);
    t.setContent(TileContent::Apple); // back to 0 on screen
    EXPECT_EQ(t.gameObject().layout.rotationZ, -90);
}

} // namespace
