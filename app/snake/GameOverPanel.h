#pragma once

#include "engine/Component.h"

#include <cstdint>
#include <string>

namespace engine {
struct Label;
}

// The game-over panel: its "Score" label keeps the text it was designed with
// as a prefix and adds the final score.
class GameOverPanel : public engine::Component {
public:
    std::int32_t Score() const { return _score; }
    void setScore(std::int32_t score);

protected:
    void awake() override;

private:
    std::string textPrefix;
    engine::Label* textScore = nullptr;
    std::int32_t _score = 0;
};
