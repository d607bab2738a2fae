/*
 * Stores sample buffers under unique names and lends them out by pointer, not by copy.
 */
#include "engine/Sounds.h"

namespace engine {

bool SoundRegistry::add(std::string name, Samples samples)
{
    return sounds_.emplace(std::move(name), std::move(samples)).second;
}

const SoundRegistry::Samples* SoundRegistry::find(std::string_view name) const
{
    auto it = sounds_.find(name);
    // Map nodes never move, so this pointer survives later add() calls.
    return it == sounds_.end() ? nullptr : &it->second;
}

std::vector<std::string> SoundRegistry::names() const
{
    std::vector<std::string> out;
    // The map's order makes the list sorted by name.
    for (const auto& [name, samples] : sounds_)
        out.push_back(name);
    return out;
}

} // namespace engine
