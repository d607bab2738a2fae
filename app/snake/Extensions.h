#pragma once

#include "engine/Random.h"

#include <string>
#include <vector>

namespace engine {
class GameObject;
struct AudioSource;
}

namespace Utils {

class Extensions {
public:
    // An element at an index uniform in [0, size). The list must not be empty:
    // every caller checks first.
    template <class T>
    static T RandomElement(engine::Random& random, const std::vector<T>& list)
    {
        const auto index = random.intRange(0, static_cast<int>(list.size()));
        return list.at(static_cast<std::size_t>(index));
    }

    // Adds an audio source to obj and sets, in this order, its clip, looping,
    // play-on-start and volume.
    static engine::AudioSource& AddAudio(
        engine::GameObject& obj, const std::string& clip, bool loop, bool playOnStart, float volume);
};

} // namespace Utils
