#pragma once

// The snake screen as the app builds it, on a scene with the backend client
// over the fake HTTP client, a recorder for the video ads and a settings
// store in a fresh folder. GameSpeed is 0.25 s and frames are a quarter of
// it, so every wait of the game lands on a frame exactly.

#include "app/ads/AlternatingVideoAds.h"
#include "app/backend/Web.h"
#include "app/config/AppConfig.h"
#include "app/scene/SnakeScreen.h"
#include "app/snake/Board.h"
#include "app/snake/Controller.h"
#include "app/snake/Game.h"
#include "app/snake/GameOverPanel.h"
#include "app/snake/GamePanel.h"
#include "app/snake/MenuPanel.h"
#include "app/snake/SoundManager.h"

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/SettingsStore.h"
#include "engine/Widgets.h"
#include "platform/http/FakeHttpClient.h"
#include "tests/app/FakeServices.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace snake_test {

using Utils::IntVector2;

struct RecordingVideoAds : AlternatingVideoAds {
    int shows = 0;
    void ShowRewardedVideo() override { ++shows; }
};

// Keeps every empty cell of the board filled with a content the game never
// writes, but for the one cell it is told, so that apples and bonuses can only
// land there. It ticks after the game, so what a step empties is filled again
// before the game's tasks run in that frame.
struct Crowd : engine::Component {
    static constexpr TileContent kFiller = static_cast<TileContent>(99);
    Board* board = nullptr;
    std::function<std::optional<IntVector2>()> keepEmpty;

    void update() override
    {
        if (!board || !keepEmpty)
            return;
        const std::optional<IntVector2> keep = keepEmpty();
        for (IntVector2 position : board->Positions().toList()) {
            Tile& tile = board->at(position);
            if (keep && position == *keep) {
                if (tile.Content() == kFiller)
                    tile.setContent(TileContent::Empty);
            } else if (tile.Content() == TileContent::Empty) {
                tile.setContent(kFiller);
            }
        }
    }
};

// A closed path through every cell of the 10 x 15 board: left along row 0,
// down column 0, then up the odd and down the even columns over rows 1 to 14.
// It runs up column 5 through the starting snake.
inline IntVector2 nextOnCycle(IntVector2 c)
{
    if (c.y == 0)
        return c.x > 0 ? IntVector2(c.x - 1, 0) : IntVector2(0, 1);
    if (c.x == 0)
        return c.y < 14 ? IntVector2(0, c.y + 1) : IntVector2(1, 14);
    if (c.x % 2 == 1) { // up
        if (c.y > 1)
            return { c.x, c.y - 1 };
        return c.x < 9 ? IntVector2(c.x + 1, 1) : IntVector2(9, 0);
    }
    return c.y < 14 ? IntVector2(c.x, c.y + 1) : IntVector2(c.x + 1, 14); // down
}

inline IntVector2 aheadOnCycle(IntVector2 c, int steps)
{
    for (int i = 0; i < steps; ++i)
        c = nextOnCycle(c);
    return c;
}

// Direction (up = +y) from a cell to a neighbour.
inline IntVector2 directionTo(IntVector2 from, IntVector2 to)
{
    return { to.x - from.x, from.y - to.y };
}

inline engine::Key keyFor(IntVector2 d)
{
    if (d == IntVector2::up())
        return engine::Key::Up;
    if (d == IntVector2::down())
        return engine::Key::Down;
    return d == IntVector2::left() ? engine::Key::Left : engine::Key::Right;
}

class SnakeGame : public ::testing::Test, public app_test::FakeServices {
protected:
    static constexpr float kSpeed = 0.25f;
    static constexpr double kFrame = kSpeed / 4.0;
    static constexpr const char* kEmail = "device-1";

    SnakeGame()
    {
        registerPlayer(kEmail);
        scene.random().seed(4711);
        web = &scene.createObject("Web").addComponent<Web>();
        ads = &scene.createObject("VideoAds").addComponent<RecordingVideoAds>();
        canvas = &scene.createObject("Canvas");
    }

    void build(SnakeScreenValues values = speedValues())
    {
        screen = buildSnakeScreen(scene, *canvas, values);
        crowd = &scene.createObject("Crowd").addComponent<Crowd>();
        crowd->board = screen.board;
        game = screen.game;
    }
    static SnakeScreenValues speedValues()
    {
        SnakeScreenValues values;
        values.gameSpeed = kSpeed;
        return values;
    }
    void load()
    {
        scene.load();
        scene.frame(kFrame);
    }

    // Starts a game; the next step comes with the fourth frame after it.
    void startGame()
    {
        game->StartGame();
        scene.frame(kFrame);
        lastHead = head();
        pressPending = false;
    }

    void frame()
    {
        if (pilot && pressPending) {
            press(keyFor(directionTo(head(), nextOnCycle(head()))));
            pressPending = false;
        }
        scene.frame(kFrame);
        if (head() != lastHead) {
            lastHead = head();
            pressPending = true;
        }
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            frame();
    }
    // One game step: four frames, the step in the last.
    void step(int n = 1) { frames(4 * n); }
    // Frames until the condition holds, at most `limit` seconds; false if it never did.
    bool runUntil(const std::function<bool()>& condition, double limit)
    {
        const double end = now() + limit;
        while (now() < end - 1e-9) {
            frame();
            if (condition())
                return true;
        }
        return false;
    }

    void press(engine::Key key)
    {
        scene.input().keyEvent(key, true);
        scene.input().keyEvent(key, false);
    }
    // Turns at the next step.
    void steer(IntVector2 direction) { press(keyFor(direction)); }

    // Steers the snake from the start of a game (head (5,9), the first step
    // up) to the apple, along an L that its body never crosses.
    void eatTheApple()
    {
        const IntVector2 target = game->ApplePosition();
        const int score = game->Score();
        std::vector<IntVector2> path;
        IntVector2 at { 5, 8 };
        auto go = [&](IntVector2 d, int n) {
            for (int i = 0; i < n; ++i) {
                path.push_back(d);
                at = { at.x + d.x, at.y - d.y };
            }
        };
        if (target.x == 5 && target.y == 14) {
            go(IntVector2::right(), 1);
            go(IntVector2::down(), 6);
            go(IntVector2::left(), 1);
        } else {
            const int dx = target.x - 5;
            go(dx < 0 ? IntVector2::left() : IntVector2::right(), dx < 0 ? -dx : dx);
            if (target.y < 8)
                go(IntVector2::up(), 8 - target.y);
            else
                go(IntVector2::down(), target.y - 8);
        }
        ASSERT_EQ(at, target);
        step(); // the first step of a game goes up
        for (IntVector2 d : path) {
            ASSERT_EQ(game->Score(), score) << "ate something on the way";
            steer(d);
            step();
        }
        ASSERT_EQ(head(), target);
    }

    // From the start of a game, runs into a wall without eating: straight up,
    // or along row 8 to the side the apple is not on.
    void crashWithoutEating()
    {
        const IntVector2 apple = game->ApplePosition();
        ASSERT_NE(apple, IntVector2(5, 8)) << "the first step would eat it; pick another seed";
        step();
        if (apple.x == 5)
            steer(IntVector2::left());
        else if (apple.y == 8)
            steer(apple.x < 5 ? IntVector2::right() : IntVector2::left());
        while (!game->Paused())
            step();
        ASSERT_EQ(game->Score(), 0);
    }

    IntVector2 head() const { return game->snakeModel()->Head(); }
    double now() const { return scene.clock().time(); }
    Tile& tile(IntVector2 p) const { return screen.board->at(p); }
    bool shown(const engine::Component* c) const { return c->gameObject().activeInHierarchy(); }
    bool snakeHidden() const { return tile(head()).ContentHidden(); }

    // The bodies of every coin sync sent so far. Syncs leave one at a time,
    // so each is answered here, letting the next one out.
    std::vector<std::string> payments()
    {
        for (bool more = true; more;) {
            more = false;
            for (std::size_t i : http.find("/SyncCoin.php")) {
                if (!http.request(i).finished) {
                    http.answer(i, "0");
                    scene.frame(kFrame);
                    more = true;
                    break;
                }
            }
        }
        std::vector<std::string> bodies;
        for (std::size_t i : http.find("/SyncCoin.php"))
            bodies.push_back(http.request(i).body);
        return bodies;
    }
    static std::string paid(int score) { return std::string("Email=") + kEmail + "&CoinA=" + std::to_string(score); }
    std::string label(const std::string& name, const engine::Component* panel) const
    {
        return panel->gameObject().findChild(name)->getComponent<engine::Label>()->text;
    }

    Web* web = nullptr;
    RecordingVideoAds* ads = nullptr;
    engine::GameObject* canvas = nullptr;
    SnakeScreen screen;
    Crowd* crowd = nullptr;
    Game* game = nullptr;

    bool pilot = false;
    bool pressPending = false;
    IntVector2 lastHead;
};

} // namespace snake_test
