#pragma once

#include <cstdint>
#include <random>

namespace engine {

// The scene's random numbers; one seed makes a whole session reproducible.
// A new one starts from a fixed seed, which tests rely on; the app seeds its
// scene from the system's entropy unless a run asks for a seed.
class Random {
public:
    explicit Random(std::uint64_t seed = 0x5eed) : engine_(seed) { }
    void seed(std::uint64_t seed) { engine_.seed(seed); }

    // 64 bits from the system's entropy source.
    static std::uint64_t entropySeed();

    // Uniform in [min, max); min when max <= min.
    int intRange(int min, int max);
    // Uniform in [min, max], both ends included.
    float floatRange(float min, float max);

private:
    std::mt19937_64 engine_;
};

} // namespace engine
