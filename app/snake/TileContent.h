#pragma once

#include <cstdint>

// What one cell of the snake board shows.
enum class TileContent : std::int32_t {
    Empty = 0,
    Apple = 1,
    Bonus = 2,
    SnakesHead = 3,
    SnakesBody = 4,
    SnakesTail = 5,
    SnakesBulge = 6,
    SnakesL = 7,
    SnakesLBulged = 8,
};
