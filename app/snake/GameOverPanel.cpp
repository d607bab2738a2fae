/*
 * Saves the score label's initial text on awake, so each new score replaces the previous number
 * instead of piling up.
 */
#include "app/snake/GameOverPanel.h"

#include "app/snake/PanelLabels.h"
#include "engine/Widgets.h"

void GameOverPanel::awake()
{
    textScore = PanelLabels::child(gameObject(), "Score");
    if (textScore)
        textPrefix = textScore->text;
}

void GameOverPanel::setScore(std::int32_t score)
{
    _score = score;
    if (textScore)
        textScore->text = textPrefix + std::to_string(score);
}
