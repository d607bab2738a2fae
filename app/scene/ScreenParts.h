/*
 * Places objects and makes labels without a Box: label creates a child, passes it through placed
 * and returns the widget for further changes.
 */
#pragma once

// The smallest pieces the screen builders put together, in canvas units.

#include "engine/GameObject.h"
#include "engine/Widgets.h"

#include <string>

namespace screen_parts {

// Returns the object it was given so that it can wrap a createChild call, as label does.
inline engine::GameObject& placed(engine::GameObject& object, float x, float y, float width, float height)
{
    object.layout.position = { x, y };
    object.layout.size = { width, height };
    return object;
}

inline engine::Label& label(engine::GameObject& parent, std::string name, std::string text, float x, float y,
    float width, float height, float fontSize, engine::Color color)
{
    engine::GameObject& object = placed(parent.createChild(std::move(name)), x, y, width, height);
    auto& widget = object.addComponent<engine::Label>();
    widget.text = std::move(text);
    widget.fontSize = fontSize;
    widget.color = color;
    return widget;
}

} // namespace screen_parts
