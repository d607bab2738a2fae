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

#include "engine/Component.h"

#include <cstdint>
#include <string>

// A panel whose one score label keeps the text it was designed with as a
// prefix and adds a number: the menu's best score, the game over's final one.
class PrefixedScorePanel : public engine::Component {
protected:
    explicit PrefixedScorePanel(std::string_view labelName) : labelName_(labelName) { }
    std::int32_t shown() const { return value_; }
    void show(std::int32_t value);
    void awake() override;

private:
    std::string_view labelName_;
    std::string prefix_;
    engine::Label* label_ = nullptr;
    std::int32_t value_ = 0;
};
