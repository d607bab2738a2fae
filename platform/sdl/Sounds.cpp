/*
 * Plays the sounds that a scene's audio sources ask for, through SDL_mixer. Each update() takes
 * the requests of every source, and startPlay() gets the clip's chunk from chunkFor(), which wraps
 * the raw samples in a WAVE file in memory on first use and caches the result by name. Looping
 * plays are remembered with their channel, so that a later update() can stop them.
 */
#include "platform/sdl/Sounds.h"

#include "engine/Scene.h"
#include "engine/Widgets.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform::sdl {

namespace {

// Low byte first, as RIFF wants on any machine: 0x1234 is written as 34 12.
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

// The header takes 44 bytes, and the RIFF size leaves out the first eight. For 100 samples the
// data is 200 bytes, the RIFF size 236 and the whole file 244.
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
    // Bytes per second, then bytes per sample frame, then bits per sample; all three follow from
    // 16-bit mono and must change with it.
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
    if (Mix_OpenAudio(engine::SoundRegistry::kRate, AUDIO_S16SYS, 2, 1024) != 0) {
        error_ = std::string("no audio device: ") + Mix_GetError();
        // Undone here because the destructor does nothing unless open_ is set.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    open_ = true;
    Mix_AllocateChannels(16);
}

AudioPlayer::~AudioPlayer()
{
    if (!open_)
        return;
    // Playback stops before the chunks it reads from are freed.
    Mix_HaltChannel(-1);
    for (auto& [name, chunk] : chunks_)
        Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* AudioPlayer::chunkFor(const engine::Scene& scene, const std::string& clip)
{
    if (auto it = chunks_.find(clip); it != chunks_.end())
        return it->second;
    const engine::SoundRegistry::Samples* samples = scene.sounds().find(clip);
    if (!samples)
        return nullptr;
    std::vector<std::uint8_t> file = waveFile(*samples, engine::SoundRegistry::kRate);
    // The stream reads the vector in place, so the vector must outlive the load; the 1 passed
    // below makes the loader close the stream.
    SDL_RWops* rw = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
    // Mix_LoadWAV_RW converts into a buffer of its own, so the file may go.
    Mix_Chunk* chunk = Mix_LoadWAV_RW(rw, 1);
    if (chunk)
        chunks_[clip] = chunk;
    return chunk;
}

int AudioPlayer::startPlay(const engine::Scene& scene, engine::AudioSource& source)
{
    Mix_Chunk* chunk = chunkFor(scene, source.clip);
    if (!chunk) {
        // The set lets each name be reported once, not at every play. A clip whose samples failed
        // to load ends up here too.
        if (open_ && unknownClips_.insert(source.clip).second)
            std::fprintf(stderr, "window: no sound named \"%s\"\n", source.clip.c_str());
        return -1;
    }
    int channel = Mix_PlayChannel(-1, chunk, source.loop ? -1 : 0);
    if (channel < 0)
        return -1;
    // Set at every start, since a channel keeps the volume of its previous sound. A volume of 0.5
    // becomes 64 of 128, and values outside 0 to 1 are clamped.
    Mix_Volume(channel, static_cast<int>(std::lround(std::clamp(source.volume, 0.f, 1.f) * MIX_MAX_VOLUME)));
    ++started_;
    return channel;
}

void AudioPlayer::update(engine::Scene& scene)
{
    // The sources are looked for again only when the scene's objects change:
    // walking every object each frame was most of an idle screen's cost.
    if (&scene != scannedScene_ || scene.structureChanges() != scannedChanges_) {
        // These are bare pointers, so structureChanges() must differ whenever an audio source is
        // added or removed.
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
        // Taken even when no device is open, so that requests do not pile up. Several requests in
        // one frame start a single sound.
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
            int channel = startPlay(scene, *source);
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
