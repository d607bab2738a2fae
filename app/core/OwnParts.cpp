/*
 * Turns an object's place under a root into a slash-separated string of names and back again, so
 * that a place found in one tree can be looked up in another.
 */
#include "app/core/OwnParts.h"

#include <vector>

namespace own_parts {

std::optional<std::string> pathFrom(const engine::GameObject& root, const engine::GameObject& object)
{
    std::vector<const std::string*> names;
    for (const engine::GameObject* at = &object; at; at = at->parent()) {
        if (at == &root) {
            std::string path;
            // The names were gathered from the object upward, so reading them backward puts the
            // root's side first: "Name", "Row" becomes "Row/Name".
            for (auto name = names.rbegin(); name != names.rend(); ++name) {
                if (!path.empty())
                    path += '/';
                path += **name;
            }
            return path;
        }
        names.push_back(&at->name());
    }
    return std::nullopt;
}

engine::GameObject* atPath(engine::GameObject& root, const std::string& path)
{
    engine::GameObject* at = &root;
    std::size_t start = 0;
    while (at && start < path.size()) {
        // With no further slash find gives npos, and the minimum ends the piece at the string's
        // end: "Row/Name" is cut at 3, then at 8.
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string name = path.substr(start, end - start);
        engine::GameObject* next = nullptr;
        for (engine::GameObject* child : at->children()) {
            if (child->name() == name) {
                next = child;
                break;
            }
        }
        at = next;
        start = end + 1;
    }
    return at;
}

} // namespace own_parts
