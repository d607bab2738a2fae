#pragma once

#include "engine/GameObject.h"

#include <optional>
#include <string>

// A component of a template keeps pointers to widgets inside its own object.
// A copy made from that template gets the same pointers, into the template;
// these helpers let the copy find its own widgets at the same place instead.
namespace own_parts {

// The names from root down to object ("" for root itself, "Row/Name" for a
// grandchild), or nothing when object does not lie under root.
std::optional<std::string> pathFrom(const engine::GameObject& root, const engine::GameObject& object);

// The object at that path under root, or null.
engine::GameObject* atPath(engine::GameObject& root, const std::string& path);

// Keeps widget when it lies under root, and remembers where; otherwise
// points it at the widget found at the remembered place (null when none).
template <class W>
void rebind(engine::GameObject& root, W*& widget, std::string& path, bool& known)
{
    if (widget) {
        if (auto here = pathFrom(root, widget->gameObject())) {
            path = *here;
            known = true;
            return;
        }
    }
    if (!known)
        return;
    engine::GameObject* object = atPath(root, path);
    widget = object ? object->getComponent<W>() : nullptr;
}

} // namespace own_parts
