/*
 * Resolves a clip by name and plays it through the installed audio source.
 */
#include "game/SniperServices.h"

#include "platform/audio/Audio.h"

int SniperAudio::Dub(std::string_view clipName, int priority)
{
    if (source_ == nullptr || clipName.empty())
    {
        return -1;
    }
    const Audio::Clip* clip = Audio::Clip::Load(clipName);
    return clip != nullptr ? source_->PlayDub(*clip, priority) : -1;
}
