#pragma once

#include "engine/Component.h"
#include "engine/Widgets.h"

#include <cstdint>

namespace engine {
class GameObject;
}

// The daily reward: 50 coins once a day. Its button works once per screen
// object; it pays only when exactly one daily turn is left.
class DailyWin : public engine::Component {
public:
    static constexpr std::int32_t kPrize = 50;

    engine::Label* WinPointLabel = nullptr;
    engine::GameObject* WinPanel = nullptr;
    engine::GameObject* LimitPanel = nullptr;
    std::int32_t winPoints = 0;
    std::int32_t count = 1;

    void OnclickDailyWin();
};
