/*
 * Checks a five-cell snake on a real board, both as a list of cells and as the pictures the tiles
 * show. Each test gets a fresh board and snake from the fixture, drives the snake with single
 * moves and compares the result with text such as "head@-90". The cell list runs from tail to
 * head, and y shrinks going up. No clock or input takes part, so a position depends only on the
 * moves made since the start or the last reset.
 */
#include "tests/app/snake/BoardFixture.h"

#include "app/snake/Snake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using snake_test::BoardScene;
using Utils::IntVector2;

namespace {

const IntVector2 kUp = IntVector2::up();
const IntVector2 kDown = IntVector2::down();
const IntVector2 kLeft = IntVector2::left();
const IntVector2 kRight = IntVector2::right();

struct Drawn {
    int x, y;
    std::string shows; // picture@rotation
};

class SnakeBody : public ::testing::Test {
protected:
    // Checks only the cells listed, so a stray picture elsewhere goes unnoticed here; the tests
    // pair it with occupiedTiles() for that. A mismatch does not stop the loop, so one run reports
    // every wrong cell.
    void expectDrawn(const std::vector<Drawn>& cells)
    {
        for (const Drawn& d : cells)
            EXPECT_EQ(s.shows(d.x, d.y), d.shows) << "cell " << d.x << "," << d.y;
    }
    // Tail first: front() is (5,13) at the start, and the head is the last element.
    std::vector<IntVector2> cells() const { return { snake.begin(), snake.end() }; }
    // Counts by content, not by picture, and skips the apple, so with no bonus on the board the
    // result is the snake's length. A tail cell left uncleared after a move would give 6 instead
    // of 5.
    int occupiedTiles()
    {
        int n = 0;
        for (Tile* tile : *s.board)
            n += tile->Content() != TileContent::Empty && tile->Content() != TileContent::Apple;
        return n;
    }

    // Must stay declared before the snake, which is built from its board: members are initialised
    // in declaration order.
    BoardScene s;
    Snake snake { *s.board };
};

TEST_F(SnakeBody, StartsFiveLongFacingUp)
{
    EXPECT_EQ(cells(), (std::vector<IntVector2> { { 5, 13 }, { 5, 12 }, { 5, 11 }, { 5, 10 }, { 5, 9 } }));
    EXPECT_EQ(snake.Head(), IntVector2(5, 9));
    EXPECT_TRUE(snake.Bulges().empty());
    expectDrawn({ { 5, 9, "head@0" }, { 5, 10, "body@0" }, { 5, 11, "body@0" }, { 5, 12, "body@0" },
        { 5, 13, "tail@180" } });
    EXPECT_EQ(occupiedTiles(), 5);
    EXPECT_EQ(snake.NextHeadPosition(kUp), IntVector2(5, 8));
    // Down points back into the body, yet the cell is still returned: the call only computes a
    // position and judges nothing.
    EXPECT_EQ(snake.NextHeadPosition(kDown), IntVector2(5, 10));
}

TEST_F(SnakeBody, WithoutTailLeavesTheTailCellOut)
{
    std::vector<IntVector2> listed;
    for (IntVector2 cell : snake.WithoutTail())
        listed.push_back(cell);
    EXPECT_EQ(listed, (std::vector<IntVector2> { { 5, 12 }, { 5, 11 }, { 5, 10 }, { 5, 9 } }));
    EXPECT_FALSE(snake.WithoutTailContains({ 5, 13 }));
    EXPECT_TRUE(snake.WithoutTailContains({ 5, 12 }));
    EXPECT_FALSE(snake.WithoutTailContains({ 4, 9 }));
}

TEST_F(SnakeBody, MovesAndTurnsWithTheRightPictures)
{
    struct Case {
        const char* name;
        IntVector2 direction;
        IntVector2 head;
        std::vector<Drawn> drawn;
    };
    const std::vector<Case> cases {
        { "up", kUp, { 5, 8 }, { { 5, 8, "head@0" }, { 5, 9, "body@0" }, { 5, 12, "tail@180" }, { 5, 13, "empty@0" } } },
        { "right", kRight, { 6, 9 }, { { 6, 9, "head@-90" }, { 5, 9, "corner@270" }, { 5, 12, "tail@180" } } },
        { "left", kLeft, { 4, 9 }, { { 4, 9, "head@90" }, { 5, 9, "corner@180" }, { 5, 12, "tail@180" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the snake back to its starting cells, so each case turns from (5,9) whatever the
        // case before it did.
        snake.Reset();
        snake.Move(c.direction, false);
        EXPECT_EQ(snake.Head(), c.head);
        EXPECT_EQ(snake.Length(), 5u);
        expectDrawn(c.drawn);
        EXPECT_EQ(occupiedTiles(), 5);
    }
}

TEST_F(SnakeBody, DrawsEveryCornerAndEveryEnd)
{
    // A corner's rotation depends on the two sides it joins, not on the direction of travel: 0 is
    // above and right, 90 above and left, 180 below and left, 270 below and right. Here (6,9)
    // joins left and below, hence 180.
    snake.Move(kRight, false); // head (6,9)
    snake.Move(kDown, false);  // head (6,10)
    expectDrawn({ { 6, 10, "head@180" }, { 6, 9, "corner@180" }, { 5, 9, "corner@270" } });

    snake.Reset();
    // Six moves push all five starting cells out, so only the staircase remains.
    snake.Move(kUp, false);    // (5,8)
    snake.Move(kLeft, false);  // (4,8)
    snake.Move(kDown, false);  // (4,9)
    snake.Move(kLeft, false);  // (3,9)
    snake.Move(kDown, false);  // (3,10)
    snake.Move(kRight, false); // (4,10)
    // Tail to head: (4,8) (4,9) (3,9) (3,10) (4,10).
    expectDrawn({ { 4, 10, "head@-90" }, { 3, 10, "corner@0" }, { 3, 9, "corner@270" }, { 4, 9, "corner@90" },
        { 4, 8, "tail@0" } });
    EXPECT_EQ(occupiedTiles(), 5);
    snake.Move(kRight, false); // tail (4,9), its neighbour (3,9) to the left
    EXPECT_EQ(s.shows(4, 9), "tail@-90");
    snake.Move(kUp, false); // head (5,9); tail (3,9) with (3,10) below
    EXPECT_EQ(s.shows(3, 9), "tail@0");
    EXPECT_EQ(s.shows(5, 10), "corner@90");
    snake.Move(kRight, false); // tail (3,10) with (4,10) to the right
    EXPECT_EQ(s.shows(3, 10), "tail@90");
}

TEST_F(SnakeBody, AGrowthTravelsBackAsABulgeAndLeavesWithTheTail)
{
    snake.Move(kUp, true); // swallowed at (5,8)
    EXPECT_EQ(snake.Length(), 6u);
    // The tail stays put on a growing move; that is where the extra cell comes from.
    EXPECT_EQ(cells().front(), IntVector2(5, 13));
    EXPECT_TRUE(snake.Bulges().contains({ 5, 8 }));
    EXPECT_EQ(s.shows(5, 8), "head@0"); // never a bulged head

    snake.Move(kUp, false);
    EXPECT_EQ(s.shows(5, 8), "bulge@0");
    snake.Move(kRight, false); // (6,7): the turn is at (5,7), the bulge still at (5,8)
    EXPECT_EQ(s.shows(5, 7), "corner@270");
    EXPECT_EQ(s.shows(5, 8), "bulge@0");

    // A growth on a corner shows the bulged corner, a horizontal bulge turns.
    snake.Move(kRight, true); // (7,7) swallowed
    snake.Move(kUp, false);   // (7,6): (7,7) is a corner
    EXPECT_EQ(s.shows(7, 7), "cornerBulge@90");
    snake.Move(kLeft, true); // (6,6) swallowed
    snake.Move(kLeft, false); // (5,6): (6,6) runs sideways
    EXPECT_EQ(s.shows(6, 6), "bulge@90");

    // Slide until (5,8) is the tail: a tail, never a bulge; then it leaves the set.
    while (cells().front() != IntVector2(5, 8))
        snake.Move(kLeft, false);
    EXPECT_EQ(s.shows(5, 8), "tail@180");
    EXPECT_TRUE(snake.Bulges().contains({ 5, 8 }));
    snake.Move(kLeft, false);
    EXPECT_FALSE(snake.Bulges().contains({ 5, 8 }));
    EXPECT_EQ(s.shows(5, 8), "empty@0");
}

TEST_F(SnakeBody, HeadMayTakeTheCellTheTailLeaves)
{
    // Six cells on a ring of six: the head's next cell is the tail's.
    snake.Move(kRight, true); // (6,9), one longer
    snake.Move(kDown, false); // (6,10)
    snake.Move(kDown, false); // (6,11)
    ASSERT_EQ(cells().front(), IntVector2(5, 11));
    snake.Move(kLeft, false); // onto (5,11) as the tail leaves it
    EXPECT_EQ(snake.Head(), IntVector2(5, 11));
    EXPECT_EQ(snake.Length(), 6u);
    // Fails if the tail's old tile is emptied after the head is drawn, since both are the same
    // cell.
    EXPECT_EQ(s.shows(5, 11), "head@90");
    EXPECT_EQ(s.shows(5, 10), "tail@180");
    EXPECT_EQ(occupiedTiles(), 6);
}

TEST_F(SnakeBody, HideAndShowRestoreExactlyThePicturesShown)
{
    // Growing on the turn puts a bulged corner at (6,9), so the comparison covers more than plain
    // pictures.
    snake.Move(kRight, true);
    snake.Move(kDown, false);
    std::vector<std::string> before;
    for (IntVector2 cell : snake)
        before.push_back(s.shows(cell.x, cell.y));
    snake.Hide();
    for (IntVector2 cell : snake) {
        EXPECT_EQ(s.tile(cell.x, cell.y).picture(), "empty");
        // Hiding changes the picture only: the content stays, so the cells still count as
        // occupied.
        EXPECT_NE(s.tile(cell.x, cell.y).Content(), TileContent::Empty);
    }
    snake.Show();
    std::vector<std::string> after;
    for (IntVector2 cell : snake)
        after.push_back(s.shows(cell.x, cell.y));
    EXPECT_EQ(after, before);
}

} // namespace
