#pragma once

#include "engine/Component.h"
#include "engine/Widgets.h"

#include <cstdint>

namespace engine {
class GameObject;
}

// The daily reward: 50 coins once a day. It pays only when exactly one daily
// turn is left, at most once per visit of the screen; a tap once the day's
// turn is used says so ("Already Collected"), on this visit and the next.
class DailyWin : public engine::Component {
public:
    static constexpr std::int32_t kPrize = 50;

    engine::Label* WinPointLabel = nullptr;
    engine::GameObject* WinPanel = nullptr;
    engine::GameObject* LimitPanel = nullptr;
    std::int32_t winPoints = 0;
    std::int32_t count = 1;

    void OnclickDailyWin();

protected:
    void onEnable() override;
};
