#pragma once

#include "app/snake/IntVector2.h"
#include "app/snake/Snake.h"
#include "engine/Component.h"
#include "engine/Task.h"

#include <cstdint>
#include <memory>
#include <optional>

class Board;
class Controller;
class GameOverPanel;
class GamePanel;
class MenuPanel;
class SoundManager;

// The snake game: steps the snake every GameSpeed seconds, decides on walls,
// the body, apples and the timed bonus, keeps the score and the best score,
// switches between the menu, in-play and game-over panels, and pays every
// finished game's score into the balance. Controller and SoundManager sit on
// the same object.
class Game : public engine::Component {
public:
    // Scene wiring.
    ::MenuPanel* Menu = nullptr;
    ::GameOverPanel* GameOver = nullptr;
    ::GamePanel* GamePanel = nullptr;
    // The step period in seconds, above 0; every duration of the game is a
    // multiple of it.
    float GameSpeed = 0.2f;
    ::Board* Board = nullptr;

    std::int32_t Score() const { return _score; }
    // Updates both panels and raises the best score as the score passes it.
    void setScore(std::int32_t score);
    std::int32_t HighScore() const { return _highScore; }
    // Stored at once under "High Score".
    void setHighScore(std::int32_t highScore);
    bool Paused() const { return _paused; }

    // For buttons.
    void StartGame();
    void ShowMenu();
    // The end of the game-over blinking: the game-over panel, a video ad and
    // the payout of the game that just ended (a finished game is paid once).
    void ShowGameOver();

    // What the game holds, read by tests and benchmarks.
    const ::Snake* snakeModel() const { return snake.get(); }
    Utils::IntVector2 ApplePosition() const { return applePosition; }
    Utils::IntVector2 BonusPosition() const { return bonusPosition; }
    bool BonusActive() const { return bonusActive; }
    // The score of a game that has ended and is not paid yet.
    std::optional<std::int32_t> UnpaidScore() const { return unpaidScore; }

    static constexpr const char* kHighScoreKey = "High Score";

protected:
    void start() override;
    void update() override;
    void onDisable() override;

private:
    void HideAllPanels();
    void Restart();
    void UpdateGameState();
    void PlantAnApple();
    void PlantABonus();
    engine::Task BonusRoutine();
    engine::Task GameOverRoutine();

    void payFinishedGame();
    void endCutShortGameOver();
    bool sceneIsClosing() const;
    static void show(engine::Component* panel, bool shown);

    float time = 0;
    engine::TaskHandle bonusRoutine;
    SoundManager* soundManager = nullptr;
    std::unique_ptr<::Snake> snake;
    Utils::IntVector2 applePosition;
    // False once planting found no empty cell: the old position is then
    // under the snake and must not be eaten again.
    bool applePlanted = false;
    Utils::IntVector2 bonusPosition;
    bool bonusActive = false;
    Controller* controller = nullptr;
    std::int32_t _score = 0;
    std::int32_t _highScore = 0;
    bool _paused = true;

    engine::TaskHandle gameOverRoutine;
    std::optional<std::int32_t> unpaidScore;
    bool reportedBadSpeed = false;
};
