/*
 * Clones one tile object per cell when the board awakes and keeps the tiles row by row, so a
 * coordinate pair turns into a vector index. Lookups work only after that layout: the bounds come
 * from Columns and Rows, the storage from what was laid out. Reset() changes tile contents and
 * keeps the objects.
 */
#include "app/snake/Board.h"

#include "app/snake/ArgumentOutOfRange.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"

#include <stdexcept>

Tile& Board::at(std::int32_t x, std::int32_t y) const
{
    if (x < 0 || x >= Columns)
        throw ArgumentOutOfRange("x", "x coordinate must be between 0 and the number of columns.");
    if (y < 0 || y >= Rows)
        throw ArgumentOutOfRange("y", "y coordinate must be between 0 and the number of rows.");
    const auto index = static_cast<std::size_t>(y) * static_cast<std::size_t>(Columns) + static_cast<std::size_t>(x);
    // Reached when at() runs before awake(), while tiles_ is still empty.
    if (index >= tiles_.size())
        throw std::logic_error("the board has not been laid out");
    return *tiles_[index];
}

void Board::Reset()
{
    for (Tile* tile : tiles_)
        tile->setContent(TileContent::Empty);
}

void Board::awake()
{
    layOut();
}

void Board::layOut()
{
    if (!TileTemplate)
        throw std::logic_error("board " + gameObject().name() + " has no tile template");
    if (Columns <= 0 || Rows <= 0)
        throw std::logic_error("board " + gameObject().name() + " needs at least one column and one row");

    engine::LayoutRect& rect = gameObject().layout;
    const float width = rect.size.x;
    // The width is kept and the height follows from it: width 306, Margins 3 and 10 columns give
    // tiles of 30, and 15 rows a height of 456.
    const float tileSize = (width - 2 * Margins) / static_cast<float>(Columns);
    rect.size = { width, 2 * Margins + tileSize * static_cast<float>(Rows) };

    tiles_.clear();
    tiles_.reserve(static_cast<std::size_t>(Columns) * static_cast<std::size_t>(Rows));
    engine::Scene& scene = gameObject().scene();
    for (std::int32_t row = 0; row < Rows; ++row) {
        for (std::int32_t column = 0; column < Columns; ++column) {
            engine::GameObject& clone = scene.clone(*TileTemplate, &gameObject());
            // Rows go downwards as negative y; with tiles of 30 and Margins 3, cell (0, 0) is
            // placed at (18, -18).
            clone.layout.position = { Margins + static_cast<float>(column) * tileSize + tileSize / 2,
                -(Margins + static_cast<float>(row) * tileSize) - tileSize / 2 };
            clone.layout.rotationZ = 0;
            // The template stays hidden in the scene; its copies are the board.
            clone.setActive(true);
            Tile* tile = clone.getComponent<Tile>();
            if (!tile)
                throw std::logic_error("the tile template has no Tile");
            clone.layout.size = { tileSize, tileSize };
            tiles_.push_back(tile);
        }
    }
    at(5, 5).setContent(TileContent::Apple);
}
