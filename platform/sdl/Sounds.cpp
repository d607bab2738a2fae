#include "platform/sdl/Sounds.h"

#include "engine/Scene.h"
#include "engine/Widgets.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace platform::sdl {

namespace {

constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;

// Adds a tone to the buffer: frequency glides from `from` to `to` Hz over
// the duration; a short attack and an exponential decay keep it click-free.
void tone(std::vector<float>& out, float startSeconds, float seconds, float from, float to, float volume, bool square = false)
{
    const auto start = static_cast<std::size_t>(startSeconds * kSoundRate);
    const auto count = static_cast<std::size_t>(seconds * kSoundRate);
    if (out.size() < start + count)
        out.resize(start + count, 0.f);
    float phase = 0;
    for (std::size_t i = 0; i < count; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(count);
        float frequency = from + (to - from) * t;
        phase += kTwoPi * frequency / kSoundRate;
        float wave = std::sin(phase);
        if (square)
            wave = std::clamp(wave * 3.f, -1.f, 1.f) * 0.7f;
        float attack = std::min(1.f, static_cast<float>(i) / (0.004f * kSoundRate));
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

void put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void putTag(std::vector<std::uint8_t>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(tag[i]));
}

} // namespace

std::vector<SoundShape> synthesizeSounds()
{
    std::vector<SoundShape> sounds;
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

std::vector<std::uint8_t> waveFile(const std::vector<std::int16_t>& samples, int rate)
{
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<std::uint8_t> out;
    out.reserve(44 + dataBytes);
    putTag(out, "RIFF");
    put32(out, 36 + dataBytes);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, static_cast<std::uint32_t>(rate));
    put32(out, static_cast<std::uint32_t>(rate) * 2);
    put16(out, 2);
    put16(out, 16);
    putTag(out, "data");
    put32(out, dataBytes);
    for (std::int16_t s : samples)
        put16(out, static_cast<std::uint16_t>(s));
    return out;
}

AudioPlayer::AudioPlayer()
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error_ = std::string("no audio: ") + SDL_GetError();
        return;
    }
    if (Mix_OpenAudio(kSoundRate, AUDIO_S16SYS, 2, 1024) != 0) {
        error_ = std::string("no audio device: ") + Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    open_ = true;
    Mix_AllocateChannels(16);
    for (const SoundShape& sound : synthesizeSounds()) {
        std::vector<std::uint8_t> file = waveFile(sound.samples, kSoundRate);
        SDL_RWops* rw = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
        // Mix_LoadWAV_RW converts into a buffer of its own, so the file may go.
        if (Mix_Chunk* chunk = Mix_LoadWAV_RW(rw, 1)) {
            chunks_[sound.name] = chunk;
            // The snake screen names its clips after its own folder.
            if (sound.name != "click" && sound.name != "coin")
                aliases_["snake/" + sound.name] = chunk;
        }
    }
}

AudioPlayer::~AudioPlayer()
{
    if (!open_)
        return;
    Mix_HaltChannel(-1);
    for (auto& [name, chunk] : chunks_)
        Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int AudioPlayer::startPlay(engine::AudioSource& source)
{
    Mix_Chunk* chunk = nullptr;
    if (auto it = chunks_.find(source.clip); it != chunks_.end())
        chunk = it->second;
    else if (auto alias = aliases_.find(source.clip); alias != aliases_.end())
        chunk = alias->second;
    if (!chunk) {
        if (open_ && unknownClips_.insert(source.clip).second)
            std::fprintf(stderr, "window: no sound named \"%s\"\n", source.clip.c_str());
        return -1;
    }
    int channel = Mix_PlayChannel(-1, chunk, source.loop ? -1 : 0);
    if (channel < 0)
        return -1;
    Mix_Volume(channel, static_cast<int>(std::lround(std::clamp(source.volume, 0.f, 1.f) * MIX_MAX_VOLUME)));
    ++started_;
    return channel;
}

void AudioPlayer::update(engine::Scene& scene)
{
    // The sources are looked for again only when the scene's objects change:
    // walking every object each frame was most of an idle screen's cost.
    if (&scene != scannedScene_ || scene.structureChanges() != scannedChanges_) {
        sources_.clear();
        scene.visit([&](engine::GameObject& object) {
            for (auto& component : object.components())
                if (auto* source = dynamic_cast<engine::AudioSource*>(component.get()))
                    sources_.push_back(source);
            return true;
        });
        scannedScene_ = &scene;
        scannedChanges_ = scene.structureChanges();
    }
    std::map<const engine::AudioSource*, int> stillLooping;
    for (engine::AudioSource* source : sources_) {
        int plays = source->takeRequests();
        if (auto loop = loops_.find(source); loop != loops_.end()) {
            // A looping sound ends with stop(), a hidden object or a new play.
            if (source->isPlaying() && source->isActiveAndEnabled() && plays == 0)
                stillLooping.insert(*loop);
            else
                Mix_HaltChannel(loop->second);
            loops_.erase(loop);
        }
        if (open_ && plays > 0 && source->isActiveAndEnabled()) {
            int channel = startPlay(*source);
            if (channel >= 0 && source->loop)
                stillLooping[source] = channel;
        }
    }
    // Sources that are gone from the scene take their loops with them.
    for (auto& [source, channel] : loops_)
        Mix_HaltChannel(channel);
    for (auto& item : stillLooping)
        loops_.insert(item);
}

} // namespace platform::sdl
