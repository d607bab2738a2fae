/*
 * Rebuilds the best-score text from the prefix saved on awake, so repeated updates don't pile up;
 * without a label only the number is stored.
 */
#include "app/snake/MenuPanel.h"

#include "app/snake/PanelLabels.h"
#include "engine/Widgets.h"

void MenuPanel::awake()
{
    textHighScore = PanelLabels::child(gameObject(), "High Score");
    if (textHighScore)
        textPrefix = textHighScore->text;
}

void MenuPanel::setHighScore(std::int32_t highScore)
{
    _highScore = highScore;
    if (textHighScore)
        textHighScore->text = textPrefix + std::to_string(highScore);
}
