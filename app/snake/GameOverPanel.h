#pragma once

#include "app/snake/PanelLabels.h"

// The game-over panel: its "Score" label keeps the text it was designed with
// as a prefix and adds the final score.
class GameOverPanel : public PrefixedScorePanel {
public:
    GameOverPanel() : PrefixedScorePanel("Score") { }
    std::int32_t Score() const { return shown(); }
    void setScore(std::int32_t score) { show(score); }
};
