#include "app/snake/Snake.h"

#include "app/snake/Board.h"

#include <algorithm>

using Utils::IntVector2;

Snake::Snake(Board& board_) : board(board_)
{
    Reset();
}

bool Snake::WithoutTailContains(IntVector2 cell) const
{
    if (cell == body.front())
        return false;
    return std::find(body.begin(), body.end(), cell) != body.end();
}

void Snake::Reset()
{
    for (IntVector2 cell : body)
        board[cell].setContent(TileContent::Empty);
    body.clear();
    bulges.clear();
    for (int row = 13; row >= 9; --row)
        body.push_back({ 5, row });
    UpdateSnakeState();
}

void Snake::Move(IntVector2 direction, bool extend)
{
    const IntVector2 head = NextHeadPosition(direction);
    body.push_back(head);
    if (extend) {
        bulges.insert(head);
    } else {
        const IntVector2 tail = body.front();
        bulges.erase(tail);
        board[tail].setContent(TileContent::Empty);
        body.pop_front();
    }
    UpdateSnakeState();
}

void Snake::Hide()
{
    setHidden(true);
}

void Snake::Show()
{
    setHidden(false);
}

void Snake::setHidden(bool hidden)
{
    for (IntVector2 cell : body)
        board[cell].setContentHidden(hidden);
}

namespace {

// Rotation of a head or tail picture (drawn joining the body at its bottom
// edge) whose one neighbour is n.
float endRotation(IntVector2 cell, IntVector2 n)
{
    if (n.y > cell.y)
        return 0; // below
    if (n.y < cell.y)
        return 180; // above
    if (n.x > cell.x)
        return 90; // right
    return -90; // left
}

// Rotation of a corner picture (drawn joining its right and top edges); of a
// and b one shares the row of c and the other its column.
float cornerRotation(IntVector2 c, IntVector2 a, IntVector2 b)
{
    const IntVector2 rowNeighbour = a.y == c.y ? a : b;
    const IntVector2 columnNeighbour = a.y == c.y ? b : a;
    const bool right = rowNeighbour.x > c.x;
    const bool above = columnNeighbour.y < c.y;
    if (right && above)
        return 0;
    if (!right && above)
        return 90;
    if (!right)
        return 180;
    return 270;
}

} // namespace

void Snake::UpdateSnakeState()
{
    // Head, then the middle from the neck back, then the tail.
    auto cell = body.rbegin();
    const IntVector2 head = *cell;
    IntVector2 towardsHead = head;
    ++cell;
    Tile& headTile = board[head];
    headTile.setContent(TileContent::SnakesHead);
    headTile.setZRotation(endRotation(head, *cell));

    const auto tailEnd = std::prev(body.rend());
    for (; cell != tailEnd; ++cell) {
        const IntVector2 c = *cell;
        const IntVector2 a = towardsHead;
        const IntVector2 b = *std::next(cell);
        const bool bulged = bulges.contains(c);
        Tile& tile = board[c];
        if (a.x == b.x) {
            tile.setContent(bulged ? TileContent::SnakesBulge : TileContent::SnakesBody);
        } else if (a.y == b.y) {
            tile.setContent(bulged ? TileContent::SnakesBulge : TileContent::SnakesBody);
            tile.setZRotation(90);
        } else {
            tile.setContent(bulged ? TileContent::SnakesLBulged : TileContent::SnakesL);
            tile.setZRotation(cornerRotation(c, a, b));
        }
        towardsHead = c;
    }

    const IntVector2 tail = *tailEnd;
    Tile& tailTile = board[tail];
    tailTile.setContent(TileContent::SnakesTail);
    tailTile.setZRotation(endRotation(tail, towardsHead));
}
