#pragma once

#include "app/snake/PanelLabels.h"

// The menu panel: its "High Score" label keeps the text it was designed with
// as a prefix and adds the best score.
class MenuPanel : public PrefixedScorePanel {
public:
    MenuPanel() : PrefixedScorePanel("High Score") { }
    std::int32_t HighScore() const { return shown(); }
    void setHighScore(std::int32_t highScore) { show(highScore); }
};
