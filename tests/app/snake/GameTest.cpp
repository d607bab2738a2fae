#include "tests/app/snake/GameFixture.h"

#include "engine/ui/EventSystem.h"
#include "engine/ui/Layout.h"

#include <list>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace snake_test;

namespace {

const IntVector2 kUp = IntVector2::up();
const IntVector2 kDown = IntVector2::down();
const IntVector2 kLeft = IntVector2::left();
const IntVector2 kRight = IntVector2::right();

bool near(double a, double b)
{
    return std::abs(a - b) < 1e-6;
}

TEST_F(SnakeGame, OpensOnTheMenuWithTheStartingSnakeAndTheStoredBest)
{
    store->setInt("High Score", 7);
    build();
    load();
    EXPECT_TRUE(shown(screen.menu));
    EXPECT_FALSE(shown(screen.gamePanel));
    EXPECT_FALSE(shown(screen.gameOver));
    EXPECT_EQ(label("High Score", screen.menu), "High Score: 7");
    EXPECT_EQ(label("High Score", screen.gamePanel), "7");
    EXPECT_EQ(tile({ 5, 9 }).Content(), TileContent::SnakesHead);
    EXPECT_EQ(tile({ 5, 13 }).Content(), TileContent::SnakesTail);
    EXPECT_EQ(tile({ 5, 5 }).Content(), TileContent::Apple);
    EXPECT_TRUE(game->Paused());

    // The menu does not step, whatever is pressed.
    press(engine::Key::Left);
    frames(80);
    EXPECT_EQ(head(), IntVector2(5, 9));
    EXPECT_TRUE(payments().empty());
}

TEST_F(SnakeGame, StepsStrictlyAfterEachPeriodAndCatchesUpAfterASlowFrame)
{
    build();
    load();
    game->StartGame();
    scene.frame(kSpeed); // exactly one period: not yet
    EXPECT_EQ(head(), IntVector2(5, 9));
    scene.frame(kSpeed);
    EXPECT_EQ(head(), IntVector2(5, 8));
    scene.frame(4 * kSpeed); // four periods at once: four steps
    EXPECT_EQ(head(), IntVector2(5, 4));
}

TEST_F(SnakeGame, TheFirstStepOfEveryGameGoesUp)
{
    build();
    load();
    press(engine::Key::Right); // in the menu: discarded at the start
    frame();
    startGame();
    steer(kLeft); // after the start: queued behind the first up
    step();
    EXPECT_EQ(head(), IntVector2(5, 8));
    step();
    EXPECT_EQ(head(), IntVector2(4, 8));
    EXPECT_EQ(label("Score", screen.gamePanel), "0");
    EXPECT_TRUE(shown(screen.gamePanel));
    EXPECT_FALSE(shown(screen.menu));
}

TEST_F(SnakeGame, WallsAndTheBodyEndTheGameWhereTheSnakeIs)
{
    build();
    load();
    struct Case {
        const char* name;
        std::vector<IntVector2> turns; // one per step after the first
        int steps;                     // steps taken before the fatal one
        IntVector2 last;               // where the head stays
    };
    const std::vector<Case> cases {
        { "top wall", {}, 9, { 5, 0 } },
        { "left wall", { kLeft }, 6, { 0, 8 } },
        { "right wall", { kRight }, 5, { 9, 8 } },
        { "bottom wall", { kRight, kDown }, 8, { 6, 14 } },
        { "own body", { kLeft, kDown, kRight }, 3, { 4, 9 } },
    };
    std::vector<std::string> owed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startGame();
        for (int i = 0; i < c.steps; ++i) {
            if (i >= 1 && static_cast<std::size_t>(i - 1) < c.turns.size())
                steer(c.turns[static_cast<std::size_t>(i - 1)]);
            step();
            ASSERT_FALSE(game->Paused()) << "ended early at step " << i + 1;
        }
        if (static_cast<std::size_t>(c.steps - 1) < c.turns.size())
            steer(c.turns[static_cast<std::size_t>(c.steps - 1)]);
        step();
        EXPECT_TRUE(game->Paused());
        EXPECT_EQ(head(), c.last);
        // An apple on the way makes it longer, but the path stays the same.
        EXPECT_EQ(game->snakeModel()->Length(), 5u + static_cast<unsigned>(game->Score()));
        owed.push_back(paid(game->Score()));
        step(12); // the blinking ends; the game is paid
    }
    EXPECT_EQ(payments(), owed);
}

TEST_F(SnakeGame, AnAppleScoresOneGrowsAndIsReplantedOnAnEmptyCell)
{
    build();
    load();
    startGame();
    const IntVector2 apple = game->ApplePosition();
    EXPECT_EQ(tile(apple).Content(), TileContent::Apple);
    eatTheApple();
    EXPECT_EQ(game->Score(), 1);
    EXPECT_EQ(game->snakeModel()->Length(), 6u);
    EXPECT_EQ(screen.soundManager->appleSource()->playCount(), 1);
    EXPECT_NE(game->ApplePosition(), apple);
    EXPECT_EQ(tile(game->ApplePosition()).Content(), TileContent::Apple);
    int apples = 0;
    for (Tile* t : *screen.board)
        apples += t->Content() == TileContent::Apple;
    EXPECT_EQ(apples, 1);
    EXPECT_EQ(label("Score", screen.gamePanel), "1");

    // The best score is stored as it rises, before the game ends.
    EXPECT_EQ(label("High Score", screen.gamePanel), "1");
    EXPECT_EQ(engine::SettingsStore(store->path()).getInt("High Score"), 1);
    EXPECT_FALSE(game->Paused());
    EXPECT_TRUE(payments().empty());
}

TEST_F(SnakeGame, TheHeadMayEnterTheCellTheTailLeaves)
{
    build();
    load();
    startGame();
    eatTheApple(); // six long now
    // A 2 x 3 ring: after one round the head follows the tail into its cell.
    const std::vector<IntVector2> ring { kRight, kDown, kDown, kLeft, kUp, kUp };
    const IntVector2 start = head();
    bool followedTail = false;
    for (int i = 0; i < 12 && !game->Paused(); ++i) {
        IntVector2 d = ring[static_cast<std::size_t>(i) % ring.size()];
        // Mirror the ring when the apple left the snake too close to a wall.
        if (start.x >= 9)
            d = { -d.x, d.y };
        if (start.y >= 13)
            d = { d.x, -d.y };
        const IntVector2 next = game->snakeModel()->NextHeadPosition(d);
        const bool intoTail = next == game->snakeModel()->Tail();
        steer(d);
        step();
        ASSERT_FALSE(game->Paused()) << "ended at step " << i;
        followedTail = followedTail || intoTail;
    }
    EXPECT_TRUE(followedTail);
    EXPECT_EQ(tile(head()).Content(), TileContent::SnakesHead);
}

TEST_F(SnakeGame, GameOverBlinksForNineStepsThenShowsThePanelAndPaysTheScore)
{
    build();
    load();
    struct Case {
        bool eatFirst;
        int score;
    };
    for (const Case& c : std::vector<Case> { { false, 0 }, { true, 1 } }) {
        SCOPED_TRACE(c.score);
        const std::size_t paidBefore = payments().size();
        const int adsBefore = ads->shows;
        startGame();
        if (c.eatFirst) {
            eatTheApple();
            steer(head().x > 0 ? kLeft : kRight); // then straight into a side wall
            while (!game->Paused())
                step();
        } else {
            crashWithoutEating();
        }
        const double over = now();
        EXPECT_EQ(screen.soundManager->gameOverSource()->playCount(), c.eatFirst ? 2 : 1);
        EXPECT_TRUE(snakeHidden());
        EXPECT_TRUE(shown(screen.gamePanel));

        // Hidden and shown every 1.5 steps, three times.
        const std::vector<std::pair<double, bool>> blink { { 1.5, false }, { 3, true }, { 4.5, false }, { 6, true },
            { 7.5, false } };
        for (auto [at, hidden] : blink) {
            ASSERT_TRUE(runUntil([&] { return now() >= over + at * kSpeed - 1e-9; }, 20));
            EXPECT_EQ(snakeHidden(), hidden) << at;
        }
        ASSERT_TRUE(runUntil([&] { return now() >= over + 9 * kSpeed - kFrame - 1e-9; }, 20));
        EXPECT_EQ(payments().size(), paidBefore);
        EXPECT_FALSE(shown(screen.gameOver));
        frame(); // 9 steps after the crash
        EXPECT_TRUE(shown(screen.gameOver));
        EXPECT_FALSE(shown(screen.gamePanel));
        EXPECT_FALSE(shown(screen.menu));
        EXPECT_EQ(label("Score", screen.gameOver), "Score: " + std::to_string(c.score));
        EXPECT_EQ(ads->shows, adsBefore + 1);
        ASSERT_EQ(payments().size(), paidBefore + 1);
        EXPECT_EQ(payments().back(), paid(c.score));

        // Nothing more: no second payment, and the bonus cycle stopped with the game.
        step(200);
        EXPECT_EQ(payments().size(), paidBefore + 1);
        EXPECT_FALSE(game->BonusActive());
        for (Tile* t : *screen.board)
            EXPECT_NE(t->Content(), TileContent::Bonus);
    }
    // Pressing game over again pays nothing more.
    game->ShowGameOver();
    EXPECT_EQ(payments().size(), 2u);
}

TEST_F(SnakeGame, AGameOverCutShortIsPaidOnceAndLeavesTheNextGameAlone)
{
    build();
    load();
    struct Case {
        const char* name;
        std::function<void(bool)> setLive;
        int stepsAway;
    };
    const std::vector<Case> cases {
        { "screen hidden", [this](bool live) { screen.root->setActive(live); }, 40 },
        // Disabling ends no task of its own: the blinking must be ended too.
        { "game disabled", [this](bool live) { game->setEnabled(live); }, 0 },
    };
    std::vector<std::string> owed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startGame();
        eatTheApple();
        steer(head().x > 0 ? kLeft : kRight);
        while (!game->Paused())
            step();
        step(2); // blinking
        ASSERT_EQ(payments(), owed);

        c.setLive(false);
        owed.push_back(paid(1));
        EXPECT_EQ(payments(), owed);
        step(c.stepsAway);
        c.setLive(true);
        frame();
        // Back on the screen: the game-over panel with the whole snake.
        EXPECT_TRUE(shown(screen.gameOver));
        EXPECT_FALSE(shown(screen.gamePanel));
        EXPECT_FALSE(snakeHidden());

        // Well past where the old blinking would have ended.
        startGame();
        step(8);
        EXPECT_EQ(head(), IntVector2(5, 1));
        EXPECT_FALSE(snakeHidden());
        EXPECT_TRUE(shown(screen.gamePanel));
        EXPECT_FALSE(shown(screen.gameOver));
        EXPECT_EQ(payments(), owed);
        step(2); // into the top wall
        ASSERT_TRUE(game->Paused());
        step(9);
        owed.push_back(paid(game->Score()));
        EXPECT_EQ(payments(), owed);
    }
}

TEST_F(SnakeGame, ARestartInPlayLeavesOneBonusCycle)
{
    build();
    load();
    startGame();
    step();
    startGame(); // as an automation script may, in the middle of play
    crashWithoutEating();
    // Once the game is over no bonus comes back.
    for (int i = 0; i < 200; ++i) {
        step();
        for (Tile* t : *screen.board)
            ASSERT_NE(t->Content(), TileContent::Bonus) << "step " << i;
    }
}

TEST_F(SnakeGame, ANewGameDuringTheBlinkingPaysTheOldOneAndIsLeftAlone)
{
    build();
    load();
    startGame();
    eatTheApple();
    steer(head().x > 0 ? kLeft : kRight);
    while (!game->Paused())
        step();
    step(3);

    startGame();
    EXPECT_EQ(payments(), std::vector<std::string> { paid(1) });
    EXPECT_FALSE(game->Paused());
    EXPECT_EQ(game->Score(), 0);
    EXPECT_FALSE(snakeHidden());
    // Well past the old blinking's end: the new game goes on untouched.
    for (int i = 0; i < 8; ++i)
        step();
    EXPECT_EQ(head(), IntVector2(5, 1));
    EXPECT_FALSE(game->Paused());
    EXPECT_TRUE(shown(screen.gamePanel));
    EXPECT_FALSE(shown(screen.gameOver));
    EXPECT_EQ(payments().size(), 1u);

    crashWithoutEating();
    step(9);
    EXPECT_EQ(payments(), (std::vector<std::string> { paid(1), paid(0) }));
}

TEST_F(SnakeGame, AnUneatenBonusStaysThirtyOneStepsAndTheNextFollowsTwentyToFortyLater)
{
    build();
    load();
    pilot = true;
    // Bonuses and apples can only land 40 cells ahead: out of reach for 31 steps.
    crowd->keepEmpty = [this]() -> std::optional<IntVector2> { return aheadOnCycle(head(), 40); };
    startGame();
    const double started = now();

    ASSERT_TRUE(runUntil([&] { return game->BonusActive(); }, 41 * kSpeed));
    const double planted = now();
    EXPECT_GE(planted - started, 20 * kSpeed - 1e-9);
    EXPECT_LE(planted - started, 40 * kSpeed + kFrame + 1e-9);
    const IntVector2 bonus = game->BonusPosition();
    EXPECT_EQ(tile(bonus).Content(), TileContent::Bonus);

    int hiddenFrames = 0;
    ASSERT_TRUE(runUntil(
        [&] {
            hiddenFrames += tile(bonus).ContentHidden();
            return !game->BonusActive();
        },
        32 * kSpeed));
    EXPECT_TRUE(near(now() - planted, 31 * kSpeed)) << now() - planted;
    EXPECT_EQ(hiddenFrames, 5 * 6); // five times 1.5 steps
    EXPECT_EQ(tile(bonus).Content(), TileContent::Empty);
    EXPECT_FALSE(tile(bonus).ContentHidden());
    const double removed = now();

    ASSERT_TRUE(runUntil([&] { return game->BonusActive(); }, 41 * kSpeed));
    EXPECT_GE(now() - removed, 20 * kSpeed - 1e-9);
    EXPECT_LE(now() - removed, 40 * kSpeed + kFrame + 1e-9);
    EXPECT_FALSE(game->Paused());
    EXPECT_EQ(screen.soundManager->bonusSource()->playCount(), 0);
}

TEST_F(SnakeGame, ABonusEatenWhileHiddenScoresThreeAndStartsANewCycle)
{
    build();
    load();
    pilot = true;
    // Planted 17 cells ahead, the bonus is reached in its first hidden phase.
    crowd->keepEmpty = [this]() -> std::optional<IntVector2> { return aheadOnCycle(head(), 17); };
    startGame();
    ASSERT_TRUE(runUntil([&] { return game->BonusActive(); }, 41 * kSpeed));
    const double planted = now();
    const IntVector2 bonus = game->BonusPosition();

    bool hiddenWhenEaten = false;
    int scoreBefore = 0;
    ASSERT_TRUE(runUntil(
        [&] {
            if (head() == bonus)
                return true;
            hiddenWhenEaten = tile(bonus).ContentHidden();
            scoreBefore = game->Score();
            return false;
        },
        20 * kSpeed));
    const double eaten = now();
    EXPECT_TRUE(hiddenWhenEaten);
    EXPECT_GT(eaten - planted, 16 * kSpeed);
    EXPECT_EQ(game->Score(), scoreBefore + 3);
    EXPECT_FALSE(game->BonusActive());
    EXPECT_EQ(screen.soundManager->bonusSource()->playCount(), 1);
    EXPECT_EQ(engine::SettingsStore(store->path()).getInt("High Score"), game->Score());

    // The eaten bonus's cycle is over: its cell is not emptied at 31 steps.
    ASSERT_TRUE(runUntil([&] { return now() >= planted + 31 * kSpeed - 1e-9; }, 20 * kSpeed));
    EXPECT_NE(tile(bonus).Content(), TileContent::Empty);
    EXPECT_FALSE(game->BonusActive());

    ASSERT_TRUE(runUntil([&] { return game->BonusActive(); }, 41 * kSpeed));
    EXPECT_GE(now() - eaten, 20 * kSpeed - 1e-9);
    EXPECT_LE(now() - eaten, 40 * kSpeed + kFrame + 1e-9);
    EXPECT_FALSE(game->Paused());
}

TEST_F(SnakeGame, AFullBoardPlantsNothingAndGoesOn)
{
    build();
    load();
    pilot = true;
    crowd->keepEmpty = [] { return std::optional<IntVector2>(); };
    startGame();
    const IntVector2 apple = game->ApplePosition();
    // The cycle passes the apple within 150 steps; with no empty cell left it
    // is not replanted, and no bonus ever comes.
    ASSERT_TRUE(runUntil([&] { return game->Score() == 1; }, 151 * kSpeed));
    EXPECT_EQ(game->ApplePosition(), apple);
    // A whole round later the head crosses the old apple cell: nothing is there to eat.
    step(160);
    EXPECT_FALSE(game->Paused());
    EXPECT_EQ(game->Score(), 1);
    EXPECT_EQ(game->snakeModel()->Length(), 6u);
    EXPECT_FALSE(game->BonusActive());
    for (Tile* t : *screen.board) {
        EXPECT_NE(t->Content(), TileContent::Apple);
        EXPECT_NE(t->Content(), TileContent::Bonus);
    }
}

TEST(SnakeScreenValues, UnusableValuesAreRefusedWhenTheScreenIsBuilt)
{
    struct Case {
        const char* name;
        std::function<void(SnakeScreenValues&)> change;
        std::string mentions;
    };
    const std::vector<Case> cases {
        { "speed 0", [](SnakeScreenValues& v) { v.gameSpeed = 0; }, "GameSpeed" },
        { "negative speed", [](SnakeScreenValues& v) { v.gameSpeed = -0.2f; }, "GameSpeed" },
        { "speed not a number", [](SnakeScreenValues& v) { v.gameSpeed = std::nanf(""); }, "GameSpeed" },
        { "5 columns", [](SnakeScreenValues& v) { v.columns = 5; }, "6 x 14" },
        { "13 rows", [](SnakeScreenValues& v) { v.rows = 13; }, "6 x 14" },
        { "no bonus picture", [](SnakeScreenValues& v) { v.bonusPictures.clear(); }, "bonus picture" },
        { "tiles too small", [](SnakeScreenValues& v) { v.columns = 5000; }, "do not fit" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnakeScreenValues values;
        c.change(values);
        engine::Scene scene;
        engine::GameObject& parent = scene.createObject("Canvas");
        try {
            buildSnakeScreen(scene, parent, values);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.mentions), std::string::npos) << error.what();
        }
        EXPECT_TRUE(parent.children().empty());
    }
    SnakeScreenValues smallest;
    smallest.columns = 6;
    smallest.rows = 14;
    smallest.bonusPictures = { "snake/bonus3" };
    EXPECT_FALSE(checkSnakeScreenValues(smallest));
    EXPECT_FALSE(checkSnakeScreenValues(SnakeScreenValues {}));
}

TEST_F(SnakeGame, TheDefaultScreenRegistersTheGameOperations)
{
    engine::GameObject& root = buildSnakeScreen(scene, *canvas);
    game = root.findChild("SnakeGame")->getComponent<Game>();
    screen.board = root.findChild("SnakeBoard")->getComponent<Board>();
    load();
    EXPECT_FLOAT_EQ(game->GameSpeed, 0.2f);
    EXPECT_EQ(screen.board->tiles().size(), 150u);
    EXPECT_FLOAT_EQ(screen.board->at(0, 0).LayoutRect().size.x, 100);
    EXPECT_EQ(screen.board->at(5, 9).picture(), "snake/head");
    EXPECT_EQ(screen.board->at(5, 5).picture(), "snake/apple");

    for (const char* name : { "StartGame", "ShowMenu", "ShowGameOver" })
        EXPECT_NE(scene.commands().operation("Game", name), nullptr) << name;
    (*scene.commands().operation("Game", "StartGame"))(std::nullopt);
    EXPECT_FALSE(game->Paused());
    scene.runFor(0.41, 0.01);
    EXPECT_EQ(head(), IntVector2(5, 7)); // 5 steps a second
    (*scene.commands().operation("Game", "ShowMenu"))(std::nullopt);
    EXPECT_TRUE(root.findChild("SnakeMenuPanel")->activeInHierarchy());
}

TEST(SnakeSoundManager, AMissingClipSilencesOnlyThatEffect)
{
    engine::Scene scene;
    engine::GameObject& object = scene.createObject("Sounds");
    auto& sounds = object.addComponent<SoundManager>();
    sounds.AppleClip = "snake/apple";
    sounds.GameOverClip = "snake/gameover";
    scene.load();
    ASSERT_NE(sounds.appleSource(), nullptr);
    EXPECT_EQ(sounds.bonusSource(), nullptr);
    ASSERT_NE(sounds.gameOverSource(), nullptr);
    EXPECT_EQ(sounds.appleSource()->clip, "snake/apple");
    EXPECT_FALSE(sounds.appleSource()->loop);
    sounds.PlayBonusSoundEffect();
    sounds.PlayAppleSoundEffect();
    sounds.PlayAppleSoundEffect();
    EXPECT_EQ(sounds.appleSource()->playCount(), 2);
    EXPECT_EQ(sounds.gameOverSource()->playCount(), 0);
}

} // namespace

namespace {

// A tap that presses and releases "Play Again" within one frame starts the
// new game, and the press is the button's: the new snake still goes up.
TEST_F(SnakeGame, APressOnPlayAgainLeavesTheNewSnakesDirectionAlone)
{
    auto& events = engine::ui::EventSystem::install(scene);
    build();
    load();
    scene.input().setScreenSize(540, 960);
    game->ShowGameOver();
    scene.frame(kFrame);
    engine::GameObject* playAgain = screen.gameOver->gameObject().findChild("SnakePlayAgainButton");
    ASSERT_NE(playAgain, nullptr);
    const engine::Vec2 at = engine::ui::Letterbox::fit(540, 960).canvasToWindow(
        engine::ui::objectToCanvas(*playAgain).apply({ 0, 0 }));
    // Left of the middle: were the press the controller's, it would turn left.
    ASSERT_LT(at.x, 270.f + 200.f);
    scene.input().pointerEvent(at.x, at.y, true);
    scene.input().pointerEvent(at.x, at.y, false);
    scene.frame(kFrame);
    EXPECT_FALSE(game->Paused()) << "Play Again started a game";
    EXPECT_TRUE(events.pressTaken());
    EXPECT_EQ(screen.controller->Queue(), (std::list<IntVector2> { kUp }));

    // A press on the board is the controller's.
    scene.input().pointerEvent(50, 600, true);
    scene.input().pointerEvent(50, 600, false);
    scene.frame(kFrame);
    EXPECT_EQ(screen.controller->LastDirection(), kLeft);
}

} // namespace
