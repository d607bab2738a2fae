#pragma once

#include "engine/Component.h"

#include <string>

namespace engine {
struct AudioSource;
}

// The game's three sound effects, each on its own audio source of this
// object. A clip left empty silences that effect only.
class SoundManager : public engine::Component {
public:
    std::string AppleClip;
    std::string BonusClip;
    std::string GameOverClip;

    void PlayAppleSoundEffect() { play(appleAudioSource); }
    void PlayBonusSoundEffect() { play(bonusAudioSource); }
    void PlayGameOverSoundEffect() { play(gameOverAudioSource); }

    engine::AudioSource* appleSource() const { return appleAudioSource; }
    engine::AudioSource* bonusSource() const { return bonusAudioSource; }
    engine::AudioSource* gameOverSource() const { return gameOverAudioSource; }

protected:
    void awake() override;

private:
    static void play(engine::AudioSource* source);

    engine::AudioSource* appleAudioSource = nullptr;
    engine::AudioSource* bonusAudioSource = nullptr;
    engine::AudioSource* gameOverAudioSource = nullptr;
};
