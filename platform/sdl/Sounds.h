#pragma once

#include <SDL_mixer.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Scene;
struct AudioSource;
} // namespace engine

namespace platform::sdl {

// A RIFF/WAVE file of 16-bit mono samples, so SDL_mixer converts it to
// whatever the audio device plays.
std::vector<std::uint8_t> waveFile(const std::vector<std::int16_t>& samples, int rate);

// Sounds the plays that audio sources asked for since the last frame, each
// clip from the scene's sounds (the app registers them; this only plays
// them). Without an audio device it stays silent and still takes the
// requests.
class AudioPlayer {
public:
    AudioPlayer();
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    bool open() const { return open_; }
    const std::string& error() const { return error_; }

    void update(engine::Scene& scene);
    int soundsStarted() const { return started_; }

private:
    int startPlay(const engine::Scene& scene, engine::AudioSource& source); // its channel, or -1
    // Made from the scene's sounds at its first play and kept; null for a
    // clip the scene has no sound for.
    Mix_Chunk* chunkFor(const engine::Scene& scene, const std::string& clip);

    bool open_ = false;
    std::string error_;
    std::map<std::string, Mix_Chunk*, std::less<>> chunks_;
    std::map<const engine::AudioSource*, int> loops_; // looping source -> its channel
    std::vector<engine::AudioSource*> sources_;        // the scene's, as last looked up
    const engine::Scene* scannedScene_ = nullptr;
    std::uint64_t scannedChanges_ = 0;
    std::set<std::string, std::less<>> unknownClips_;
    int started_ = 0;
};

} // namespace platform::sdl
