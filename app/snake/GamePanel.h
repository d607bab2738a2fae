#pragma once

#include "engine/Component.h"

#include <cstdint>

namespace engine {
struct Label;
}

// The in-play panel: score and best score, each as the number alone.
class GamePanel : public engine::Component {
public:
    std::int32_t Score() const { return _score; }
    void setScore(std::int32_t score);
    std::int32_t HighScore() const { return _highScore; }
    void setHighScore(std::int32_t highScore);

protected:
    // Takes the labels of the children "Score" and "High Score".
    void awake() override;

private:
    engine::Label* textScore = nullptr;
    engine::Label* textHighScore = nullptr;
    std::int32_t _score = 0;
    std::int32_t _highScore = 0;
};
