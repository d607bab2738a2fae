#include "app/scene/GameSounds.h"

#include "engine/Sounds.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int kRate = engine::SoundRegistry::kRate;
constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;

// Adds a tone to the buffer: frequency glides from `from` to `to` Hz over
// the duration; a short attack and an exponential decay keep it click-free.
void tone(
    std::vector<float>& out, float startSeconds, float seconds, float from, float to, float volume, bool square = false)
{
    const auto start = static_cast<std::size_t>(startSeconds * kRate);
    const auto count = static_cast<std::size_t>(seconds * kRate);
    if (out.size() < start + count)
        out.resize(start + count, 0.f);
    float phase = 0;
    for (std::size_t i = 0; i < count; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(count);
        float frequency = from + (to - from) * t;
        phase += kTwoPi * frequency / kRate;
        float wave = std::sin(phase);
        if (square)
            wave = std::clamp(wave * 3.f, -1.f, 1.f) * 0.7f;
        float attack = std::min(1.f, static_cast<float>(i) / (0.004f * kRate));
        float envelope = attack * std::exp(-3.5f * t);
        out[start + i] += wave * envelope * volume;
    }
}

std::vector<std::int16_t> toSamples(const std::vector<float>& wave)
{
    std::vector<std::int16_t> samples(wave.size());
    std::transform(wave.begin(), wave.end(), samples.begin(),
        [](float v) { return static_cast<std::int16_t>(std::lround(std::clamp(v, -1.f, 1.f) * 32000.f)); });
    return samples;
}

} // namespace

std::vector<GameSound> synthesizeGameSounds()
{
    std::vector<GameSound> sounds;
    {
        // A bright rising blip: something eaten.
        std::vector<float> wave;
        tone(wave, 0, 0.12f, 620, 1040, 0.55f);
        sounds.push_back({ "apple", toSamples(wave) });
    }
    {
        // A quick major arpeggio: something better than an apple.
        std::vector<float> wave;
        const float notes[] = { 523.25f, 659.25f, 783.99f, 1046.5f };
        for (int i = 0; i < 4; ++i)
            tone(wave, 0.07f * static_cast<float>(i), 0.16f, notes[i], notes[i], 0.4f);
        sounds.push_back({ "bonus", toSamples(wave) });
    }
    {
        // Three falling buzzy steps and a low end: the game is over.
        std::vector<float> wave;
        const float notes[] = { 392.f, 330.f, 262.f };
        for (int i = 0; i < 3; ++i)
            tone(wave, 0.16f * static_cast<float>(i), 0.18f, notes[i], notes[i] * 0.97f, 0.35f, true);
        tone(wave, 0.48f, 0.45f, 196, 140, 0.4f, true);
        sounds.push_back({ "gameover", toSamples(wave) });
    }
    {
        // A short tick: a pressed button.
        std::vector<float> wave;
        tone(wave, 0, 0.025f, 1800, 900, 0.5f);
        sounds.push_back({ "click", toSamples(wave) });
    }
    {
        // Two quick high notes: coins coming in.
        std::vector<float> wave;
        tone(wave, 0, 0.07f, 988, 988, 0.35f);
        tone(wave, 0.06f, 0.22f, 1319, 1319, 0.35f);
        sounds.push_back({ "coin", toSamples(wave) });
    }
    return sounds;
}

void registerGameSounds(engine::SoundRegistry& sounds)
{
    for (GameSound& sound : synthesizeGameSounds()) {
        // The snake screen names its clips after its own folder.
        if (sound.name != "click" && sound.name != "coin")
            sounds.add("snake/" + sound.name, sound.samples);
        sounds.add(std::move(sound.name), std::move(sound.samples));
    }
}
