#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class SoundRegistry;
}

// The game's sounds, synthesized by our own code: "apple", "bonus",
// "gameover" (the snake screen's, also as "snake/apple" and so on), "click"
// and "coin" (the balance counting up). 16-bit mono samples at the
// registry's rate.
struct GameSound {
    std::string name;
    std::vector<std::int16_t> samples;
};
std::vector<GameSound> synthesizeGameSounds();

// Adds them to a scene's sounds; a name already there keeps its sound.
void registerGameSounds(engine::SoundRegistry& sounds);
