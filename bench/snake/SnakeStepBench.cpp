// What one game step costs: the collision test, the move and the redraw of
// every body tile, for snakes of a few lengths; and a whole frame of the
// snake screen in play with a 150-cell snake, engine ticks included.

#include "app/scene/SnakeScreen.h"
#include "app/snake/Board.h"
#include "app/snake/Game.h"
#include "app/snake/Snake.h"
#include "app/snake/Tile.h"

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/SettingsStore.h"
#include "engine/Widgets.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

using Utils::IntVector2;

namespace {

// A closed path through every cell of a board with an even number of
// columns: left along row 0, down column 0, up the odd and down the even
// columns over the other rows. It runs up column 5 through the starting snake.
IntVector2 nextOnCycle(IntVector2 c, int columns, int rows)
{
    if (c.y == 0)
        return c.x > 0 ? IntVector2(c.x - 1, 0) : IntVector2(0, 1);
    if (c.x == 0)
        return c.y < rows - 1 ? IntVector2(0, c.y + 1) : IntVector2(1, rows - 1);
    if (c.x % 2 == 1) {
        if (c.y > 1)
            return { c.x, c.y - 1 };
        return c.x < columns - 1 ? IntVector2(c.x + 1, 1) : IntVector2(c.x, 0);
    }
    return c.y < rows - 1 ? IntVector2(c.x, c.y + 1) : IntVector2(c.x + 1, rows - 1);
}

IntVector2 directionOnCycle(IntVector2 head, int columns, int rows)
{
    const IntVector2 next = nextOnCycle(head, columns, rows);
    return { next.x - head.x, head.y - next.y };
}

engine::Key keyFor(IntVector2 d)
{
    if (d == IntVector2::up())
        return engine::Key::Up;
    if (d == IntVector2::down())
        return engine::Key::Down;
    return d == IntVector2::left() ? engine::Key::Left : engine::Key::Right;
}

struct BoardOnly {
    explicit BoardOnly(int columns, int rows)
    {
        engine::GameObject& tileTemplate = scene.createObject("Tile");
        tileTemplate.addComponent<engine::Image>();
        useSnakePictures(tileTemplate.addComponent<Tile>(), { "snake/bonus0" });
        tileTemplate.setActive(false);
        engine::GameObject& object = scene.createObject("Board");
        object.layout.pivot = { 0, 1 };
        object.layout.size = { 1006, 1006 };
        board = &object.addComponent<Board>();
        board->TileTemplate = &tileTemplate;
        board->Columns = columns;
        board->Rows = rows;
        scene.load();
    }
    engine::Scene scene;
    Board* board = nullptr;
};

// One step as the game takes it: the body test, then a move without growth
// and the redraw of the whole snake.
void BM_SnakeStep(benchmark::State& state)
{
    const int length = static_cast<int>(state.range(0));
    constexpr int kColumns = 20, kRows = 20;
    BoardOnly world(kColumns, kRows);
    Snake snake(*world.board);
    for (int grown = 5; grown < length; ++grown)
        snake.Move(directionOnCycle(snake.Head(), kColumns, kRows), true);
    if (static_cast<int>(snake.Length()) != length)
        throw std::logic_error("snake did not grow");

    for (auto _ : state) {
        const IntVector2 d = directionOnCycle(snake.Head(), kColumns, kRows);
        const bool hit = snake.WithoutTailContains(snake.NextHeadPosition(d));
        benchmark::DoNotOptimize(hit);
        snake.Move(d, false);
    }
    state.counters["cells"] = static_cast<double>(snake.Length());
}
BENCHMARK(BM_SnakeStep)->Arg(5)->Arg(150)->Arg(300);

class TempSettings {
public:
    TempSettings()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zorvane-snake-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp");
        dir_ = pattern;
        store = std::make_unique<engine::SettingsStore>((dir_ / "settings.json").string());
    }
    ~TempSettings()
    {
        store.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::unique_ptr<engine::SettingsStore> store;

private:
    std::filesystem::path dir_;
};

// A frame of the snake screen in play, one step in it, with the snake
// filling the 10 x 15 board (150 cells) and running round the board.
void BM_SnakeScreenFrameWithStep(benchmark::State& state)
{
    TempSettings settings;
    engine::Scene scene;
    scene.setSettings(settings.store.get());
    engine::GameObject& canvas = scene.createObject("Canvas");
    SnakeScreenValues values;
    values.gameSpeed = 0.25f;
    SnakeScreen screen = buildSnakeScreen(scene, canvas, values);
    scene.load();
    screen.game->StartGame();
    scene.frame(0.25); // one period exactly: no step yet; from here one step a frame
    scene.frame(0.25); // the first step, up as every game begins

    auto oneFrame = [&] {
        const IntVector2 d = directionOnCycle(screen.game->snakeModel()->Head(), 10, 15);
        scene.input().keyEvent(keyFor(d), true);
        scene.input().keyEvent(keyFor(d), false);
        scene.frame(0.25);
    };
    // Eat every apple on the way until the board is full.
    for (int i = 0; i < 200000 && screen.game->snakeModel()->Length() < 150; ++i)
        oneFrame();
    if (screen.game->snakeModel()->Length() != 150 || screen.game->Paused())
        throw std::logic_error(screen.game->Paused() ? "the game ended while filling the board"
                                                     : "the snake did not fill the board");

    for (auto _ : state)
        oneFrame();
    if (screen.game->Paused())
        throw std::logic_error("the game ended");
    state.counters["cells"] = static_cast<double>(screen.game->snakeModel()->Length());
}
BENCHMARK(BM_SnakeScreenFrameWithStep);

} // namespace
