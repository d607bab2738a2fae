/*
 * Finds its two number labels on awake and rewrites their whole text on each set. The values are
 * stored even when a label is null.
 */
#include "app/snake/GamePanel.h"

#include "app/snake/PanelLabels.h"
#include "engine/Widgets.h"

#include <string>

void GamePanel::awake()
{
    textScore = PanelLabels::child(gameObject(), "Score");
    textHighScore = PanelLabels::child(gameObject(), "High Score");
}

void GamePanel::setScore(std::int32_t score)
{
    _score = score;
    if (textScore)
        textScore->text = std::to_string(score);
}

void GamePanel::setHighScore(std::int32_t highScore)
{
    _highScore = highScore;
    if (textHighScore)
        textHighScore->text = std::to_string(highScore);
}
