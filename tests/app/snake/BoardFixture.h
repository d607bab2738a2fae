#pragma once

// A bare board on its own scene, with short picture names, for the tests of
// the grid, the tiles and the snake body.

#include "app/snake/Board.h"
#include "app/snake/Tile.h"

#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Widgets.h"

#include <string>
#include <vector>

namespace snake_test {

struct BoardScene {
    explicit BoardScene(int columns = 10, int rows = 15, float width = 306,
        std::vector<std::string> bonuses = { "bonus" })
    {
        tileTemplate = &scene.createObject("Tile");
        tileTemplate->addComponent<engine::Image>();
        auto& tile = tileTemplate->addComponent<Tile>();
        tile.Empty = "empty";
        tile.Apple = "apple";
        tile.SnakesHead = "head";
        tile.SnakesBody = "body";
        tile.SnakesTail = "tail";
        tile.SnakesBulge = "bulge";
        tile.SnakesL = "corner";
        tile.SnakesLBulged = "cornerBulge";
        tile.Bonuses = std::move(bonuses);
        tileTemplate->setActive(false);

        boardObject = &scene.createObject("Board");
        boardObject->layout.pivot = { 0, 1 };
        boardObject->layout.size = { width, 100 };
        board = &boardObject->addComponent<Board>();
        board->TileTemplate = tileTemplate;
        board->Columns = columns;
        board->Rows = rows;
        scene.load();
    }

    Tile& tile(int x, int y) { return board->at(x, y); }
    // "picture@rotation" of one cell, as the window would draw it.
    std::string shows(int x, int y)
    {
        Tile& t = tile(x, y);
        return t.picture() + "@" + std::to_string(static_cast<int>(t.ZRotation()));
    }

    engine::Scene scene;
    engine::GameObject* tileTemplate = nullptr;
    engine::GameObject* boardObject = nullptr;
    Board* board = nullptr;
};

} // namespace snake_test
