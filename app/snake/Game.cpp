#include "app/snake/Game.h"

#include "app/ads/AlternatingVideoAds.h"
#include "app/backend/Web.h"
#include "app/snake/Board.h"
#include "app/snake/Controller.h"
#include "app/snake/Extensions.h"
#include "app/snake/GameOverPanel.h"
#include "app/snake/GamePanel.h"
#include "app/snake/MenuPanel.h"
#include "app/snake/SoundManager.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SettingsStore.h"

#include <stdexcept>
#include <string>

using Utils::IntVector2;

void Game::setScore(std::int32_t score)
{
    _score = score;
    if (GamePanel)
        GamePanel->setScore(score);
    if (GameOver)
        GameOver->setScore(score);
    if (_highScore < score)
        setHighScore(score);
}

void Game::setHighScore(std::int32_t highScore)
{
    _highScore = highScore;
    settings().setInt(kHighScoreKey, highScore);
    if (GamePanel)
        GamePanel->setHighScore(highScore);
    if (Menu)
        Menu->setHighScore(highScore);
}

void Game::start()
{
    setHighScore(settings().getInt(kHighScoreKey, 0));
    ShowMenu();
    controller = getComponent<Controller>();
    if (!controller)
        throw std::logic_error("Game needs a Controller on its own object");
    if (!Board)
        throw std::logic_error("Game has no Board");
    snake = std::make_unique<::Snake>(*Board);
    _paused = true;
    soundManager = getComponent<SoundManager>();
}

void Game::update()
{
    time += scene().clock().deltaTime();
    if (!(GameSpeed > 0)) {
        // A period of 0 would step for ever within one frame.
        if (!reportedBadSpeed)
            log().warning("Game: GameSpeed must be above 0, the snake does not move");
        reportedBadSpeed = true;
        return;
    }
    while (time > GameSpeed) {
        time -= GameSpeed;
        UpdateGameState();
    }
}

void Game::UpdateGameState()
{
    if (_paused || !snake)
        return;
    const IntVector2 direction = controller->NextDirection();
    const IntVector2 next = snake->NextHeadPosition(direction);
    if (snake->WithoutTailContains(next) || next.x < 0 || next.y < 0 || next.x >= Board->Columns
        || next.y >= Board->Rows) {
        // The game has ended; its score is owed from here on, whatever
        // happens to the blinking that leads to the game-over panel.
        unpaidScore = _score;
        gameOverRoutine = startTask(GameOverRoutine());
        return;
    }
    if (applePlanted && next == applePosition) {
        if (soundManager)
            soundManager->PlayAppleSoundEffect();
        snake->Move(direction, true);
        setScore(Score() + 1);
        PlantAnApple();
    } else if (next == bonusPosition && bonusActive) {
        if (soundManager)
            soundManager->PlayBonusSoundEffect();
        snake->Move(direction, true);
        setScore(Score() + 3);
        stopTask(bonusRoutine);
        PlantABonus();
    } else {
        snake->Move(direction, false);
    }
}

void Game::StartGame()
{
    if (!snake) {
        log().warning("Game: StartGame before the game has started up; ignored");
        return;
    }
    if (unpaidScore) {
        // A new game during the game-over blinking: end the blinking and pay
        // the finished game now. Left running, the blinking would pay this
        // new game's score instead and switch panels in the middle of it.
        stopTask(gameOverRoutine);
        snake->Show();
        payFinishedGame();
    }
    HideAllPanels();
    Restart();
    show(GamePanel, true);
}

void Game::ShowMenu()
{
    HideAllPanels();
    show(Menu, true);
}

void Game::ShowGameOver()
{
    HideAllPanels();
    show(GameOver, true);
    if (AlternatingVideoAds::u)
        AlternatingVideoAds::u->ShowRewardedVideo();
    payFinishedGame();
}

void Game::HideAllPanels()
{
    show(Menu, false);
    show(GamePanel, false);
    show(GameOver, false);
}

void Game::show(engine::Component* panel, bool shown)
{
    if (panel)
        panel->gameObject().setActive(shown);
}

void Game::Restart()
{
    controller->Reset();
    setScore(0);
    // A restart in the middle of play (an automation script can call it at
    // any time) would otherwise leave the old bonus cycle running beside the
    // new one for the rest of the session, its handle lost to the game over.
    stopTask(bonusRoutine);
    bonusActive = false;
    Board->Reset();
    snake->Reset();
    PlantAnApple();
    PlantABonus();
    _paused = false;
    time = 0;
}

void Game::PlantAnApple()
{
    Tile& old = Board->at(applePosition);
    if (old.Content() == TileContent::Apple)
        old.setContent(TileContent::Empty);
    const auto empty = Board->EmptyPositions().toList();
    applePlanted = !empty.empty();
    if (!applePlanted)
        return; // a full board: no apple for the rest of this game
    applePosition = Utils::Extensions::RandomElement(random(), empty);
    Board->at(applePosition).setContent(TileContent::Apple);
}

void Game::PlantABonus()
{
    bonusActive = false;
    bonusRoutine = startTask(BonusRoutine());
}

engine::Task Game::BonusRoutine()
{
    co_await engine::WaitSeconds { random().floatRange(20 * GameSpeed, 40 * GameSpeed) };
    const auto empty = Board->EmptyPositions().toList();
    if (empty.empty())
        co_return; // no further bonus until the next game
    bonusPosition = Utils::Extensions::RandomElement(random(), empty);
    Board->at(bonusPosition).setContent(TileContent::Bonus);
    bonusActive = true;
    co_await engine::WaitSeconds { 16 * GameSpeed };
    for (int blink = 0; blink < 5; ++blink) {
        Board->at(bonusPosition).setContentHidden(true);
        co_await engine::WaitSeconds { 1.5 * GameSpeed };
        Board->at(bonusPosition).setContentHidden(false);
        co_await engine::WaitSeconds { 1.5 * GameSpeed };
    }
    bonusActive = false;
    Board->at(bonusPosition).setContent(TileContent::Empty);
    // The next cycle; this one has nothing more to do.
    bonusRoutine = startTask(BonusRoutine());
}

engine::Task Game::GameOverRoutine()
{
    if (soundManager)
        soundManager->PlayGameOverSoundEffect();
    stopTask(bonusRoutine);
    _paused = true;
    for (int blink = 0; blink < 3; ++blink) {
        snake->Hide();
        co_await engine::WaitSeconds { 1.5 * GameSpeed };
        snake->Show();
        co_await engine::WaitSeconds { 1.5 * GameSpeed };
    }
    ShowGameOver();
}

void Game::payFinishedGame()
{
    if (!unpaidScore)
        return;
    const std::int32_t score = *unpaidScore;
    unpaidScore.reset();
    if (!Web::w) {
        log().warning("Game: no backend client, a score of " + std::to_string(score) + " was not paid");
        return;
    }
    Web::w->StoreCoin(score);
}

void Game::onDisable()
{
    if (!unpaidScore || sceneIsClosing())
        return;
    endCutShortGameOver();
}

// Hiding the game ends its tasks, the game-over blinking among them: finish
// the game over here, so the game is paid and the screen shows the game-over
// panel when it comes back.
void Game::endCutShortGameOver()
{
    // Disabling the component leaves its tasks running: end the blinking too,
    // or it would reach into the next game and switch panels in its middle.
    stopTask(gameOverRoutine);
    if (snake)
        snake->Show();
    HideAllPanels();
    show(GameOver, true);
    payFinishedGame();
}

// The scene's own teardown disables every component while leaving objects
// active, enabled and undestroyed; hiding, disabling and destroying change one
// of those first. Nothing is sent while the app is closing.
bool Game::sceneIsClosing() const
{
    return enabled() && !gameObject().destroyed() && gameObject().activeInHierarchy();
}
