#pragma once

#include "engine/Component.h"

namespace engine {
class GameObject;
}

// The winners list: ten rows made on the device from built-in names and
// random numbers, once, when the list starts. Nothing is fetched or stored,
// so the rows are examples of what players can win, not real people.
class WinnerList : public engine::Component {
public:
    static constexpr int kRows = 10;

    // The container of the rows, and the row every copy is made from (it
    // carries a WinnerRow).
    engine::GameObject* parent = nullptr;
    engine::GameObject* rowTemplate = nullptr;

protected:
    void start() override;
};
