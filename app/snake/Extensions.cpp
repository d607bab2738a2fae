/*
 * Attaches a new audio source to an object on each call and hands back a reference, so the caller
 * can adjust it further.
 */
#include "app/snake/Extensions.h"

#include "engine/GameObject.h"
#include "engine/Widgets.h"

namespace Utils {

engine::AudioSource& Extensions::AddAudio(
    engine::GameObject& obj, const std::string& clip, bool loop, bool playOnStart, float volume)
{
    auto& source = obj.addComponent<engine::AudioSource>();
    source.clip = clip;
    source.loop = loop;
    source.playOnStart = playOnStart;
    source.volume = volume;
    return source;
}

} // namespace Utils
