#pragma once

#include "engine/Component.h"

#include <cstdint>
#include <string>

namespace engine {
struct Label;
}

// The menu panel: its "High Score" label keeps the text it was designed with
// as a prefix and adds the best score.
class MenuPanel : public engine::Component {
public:
    std::int32_t HighScore() const { return _highScore; }
    void setHighScore(std::int32_t highScore);

protected:
    void awake() override;

private:
    std::string textPrefix;
    engine::Label* textHighScore = nullptr;
    std::int32_t _highScore = 0;
};
