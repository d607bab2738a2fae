/*
 * Keeps painters in a map sorted by name, where the first one added under a name stays.
 */
#include "engine/draw/Pictures.h"

namespace engine::draw {

bool PictureRegistry::add(std::string name, Painter painter)
{
    return painters_.emplace(std::move(name), std::move(painter)).second;
}

const Painter* PictureRegistry::find(std::string_view name) const
{
    auto it = painters_.find(name);
    // The pointer survives later additions, since std::map does not move its entries.
    return it == painters_.end() ? nullptr : &it->second;
}

std::vector<std::string> PictureRegistry::names() const
{
    std::vector<std::string> out;
    for (const auto& [name, painter] : painters_)
        out.push_back(name);
    return out;
}

} // namespace engine::draw
