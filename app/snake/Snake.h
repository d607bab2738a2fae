#pragma once

#include "app/snake/IntVector2.h"

#include <cstddef>
#include <list>
#include <ranges>
#include <unordered_set>

class Board;

// The cells the snake occupies, tail first, and the cells where it has
// swallowed something. Moves and grows when told to and redraws its whole
// body after every change; the game decides about walls, collisions and food.
class Snake {
public:
    explicit Snake(Board& board);

    Utils::IntVector2 Head() const { return body.back(); }
    Utils::IntVector2 Tail() const { return body.front(); }
    // Directions count up as +y, rows count down: up (0, 1) leads to the row above.
    Utils::IntVector2 NextHeadPosition(Utils::IntVector2 direction) const
    {
        return { Head().x + direction.x, Head().y - direction.y };
    }

    // The body tail to head without the cells equal to the current tail, read
    // when walked: the head may enter the cell the tail leaves in the same step.
    auto WithoutTail() const
    {
        return body | std::views::filter([this](Utils::IntVector2 cell) { return cell != body.front(); });
    }
    bool WithoutTailContains(Utils::IntVector2 cell) const;

    auto begin() const { return body.begin(); }
    auto end() const { return body.end(); }
    std::size_t Length() const { return body.size(); }
    const std::unordered_set<Utils::IntVector2>& Bulges() const { return bulges; }

    // Checks neither bounds nor collisions; a head off the board fails in the
    // board's indexer.
    void Move(Utils::IntVector2 direction, bool extend);
    // Back to five cells from (5, 13) to (5, 9), facing up.
    void Reset();
    // For the blinking at game over; contents stay as they are.
    void Hide();
    void Show();

private:
    void UpdateSnakeState();
    void setHidden(bool hidden);

    std::list<Utils::IntVector2> body;
    std::unordered_set<Utils::IntVector2> bulges;
    Board& board;
};
