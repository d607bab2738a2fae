/*
 * Creates one audio source per named clip on waking and restarts it when its effect is played.
 */
#include "app/snake/SoundManager.h"

#include "app/snake/Extensions.h"
#include "engine/Widgets.h"

void SoundManager::awake()
{
    auto add = [this](const std::string& clip) -> engine::AudioSource* {
        if (clip.empty())
            return nullptr;
        return &Utils::Extensions::AddAudio(gameObject(), clip, false, false, 1.0f);
    };
    // A clip name filled in after this point gets no source, and its effect stays silent.
    appleAudioSource = add(AppleClip);
    bonusAudioSource = add(BonusClip);
    gameOverAudioSource = add(GameOverClip);
}

void SoundManager::play(engine::AudioSource* source)
{
    if (!source)
        return;
    // From the start: a clip still sounding begins again.
    source->stop();
    source->play();
}
