#pragma once

#include <optional>
#include <string>
#include <vector>

namespace engine {
class GameObject;
class Scene;
}
class Board;
class Controller;
class Game;
class GameOverPanel;
class GamePanel;
class MenuPanel;
class SoundManager;
class Tile;

// "snake/bonus0" ... "snake/bonus9".
std::vector<std::string> defaultSnakeBonusPictures();

// Gives a tile the snake screen's pictures ("snake/empty", "snake/head", ...)
// and these bonus pictures (at least one).
void useSnakePictures(Tile& tile, std::vector<std::string> bonusPictures);

// The snake screen's scene data.
struct SnakeScreenValues {
    float gameSpeed = 0.2f; // seconds per step, above 0
    int columns = 10;       // at least 6: the starting snake runs down column 5
    int rows = 15;          // at least 14: it reaches row 13
    float margins = 3;
    std::vector<std::string> bonusPictures = defaultSnakeBonusPictures(); // at least one
    std::string appleClip = "snake/apple";
    std::string bonusClip = "snake/bonus";
    std::string gameOverClip = "snake/gameover";
};

// The snake screen as built, for wiring and tests.
struct SnakeScreen {
    engine::GameObject* root = nullptr;
    Game* game = nullptr;
    Controller* controller = nullptr;
    SoundManager* soundManager = nullptr;
    Board* board = nullptr;
    engine::GameObject* tileTemplate = nullptr;
    MenuPanel* menu = nullptr;
    GamePanel* gamePanel = nullptr;
    GameOverPanel* gameOver = nullptr;
};

// What is wrong with the values, or nothing.
std::optional<std::string> checkSnakeScreenValues(const SnakeScreenValues& values);

// Builds the snake screen under parent (a full-canvas screen: the board, its
// tile template, the menu, in-play and game-over panels, and the game object
// with its controller and sound manager) and registers Game's operations in
// scene.commands(). Call it before scene.load(). Throws std::invalid_argument
// when the values are unusable.
SnakeScreen buildSnakeScreen(engine::Scene& scene, engine::GameObject& parent, const SnakeScreenValues& values);

// The same with the default values; returns the screen's root.
engine::GameObject& buildSnakeScreen(engine::Scene& scene, engine::GameObject& parent);
