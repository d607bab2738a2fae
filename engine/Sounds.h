#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The sounds the scene's audio sources name, registered by the builders of
// the screens that use them: 16-bit mono samples at kRate.
class SoundRegistry {
public:
    static constexpr int kRate = 44100;
    using Samples = std::vector<std::int16_t>;

    // False (and the first sound kept) when the name is already taken, so a
    // screen built twice registers its sounds once.
    bool add(std::string name, Samples samples);
    const Samples* find(std::string_view name) const;
    std::vector<std::string> names() const;

private:
    std::map<std::string, Samples, std::less<>> sounds_;
};

} // namespace engine
