#pragma once

#include <cstdint>

namespace engine {

// The scene's clock. Time is kept in whole microseconds so that timed tasks
// land on exact instants however many frames add up to them (80 waits of
// 0.02 s end at 1.6 s, not at 1.5999999).
class Clock {
public:
    static constexpr std::int64_t kMicrosPerSecond = 1'000'000;

    static std::int64_t toMicros(double seconds);

    // Time since the scene started, and the duration of the last frame.
    double time() const { return static_cast<double>(now_) / kMicrosPerSecond; }
    float deltaTime() const { return static_cast<float>(delta_) / kMicrosPerSecond; }
    std::int64_t nowMicros() const { return now_; }
    std::int64_t deltaMicros() const { return delta_; }

    void advance(std::int64_t micros);

private:
    std::int64_t now_ = 0;
    std::int64_t delta_ = 0;
};

} // namespace engine
