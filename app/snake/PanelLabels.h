#pragma once

#include <string_view>

namespace engine {
class GameObject;
struct Label;
}

// How the snake panels find their labels among their children.
class PanelLabels {
public:
    // The label of the first descendant of that name; null, with a warning in
    // the debug log, when there is none.
    static engine::Label* child(engine::GameObject& panel, std::string_view name);
};
