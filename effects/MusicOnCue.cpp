/*
 * Turns scene properties and scene events into music requests: the properties set the tag and cue,
 * and enabling the component or calling one of its cue methods passes them to the audio controller
 * through one helper, which does nothing when it gets no controller.
 */
#include "effects/MusicOnCue.h"

#include "effects/AudioController.h"
#include "platform/engine/PropertyText.h"

namespace
{
void Play(MusicTag tag, MusicCue cue)
{
    if (AudioController* audio = AudioController::FindOrLoad())
    {
        audio->PlayMusic(tag, cue);
    }
}
}  // namespace

bool MusicOnCue::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "musicTag")
    {
        // The text is compared with the name of each enum value from None to EndOfChapter, so a
        // tag added after EndOfChapter is not found until this bound moves.
        for (int i = 0; i <= static_cast<int>(MusicTag::EndOfChapter); ++i)
        {
            if (MusicTagName(static_cast<MusicTag>(i)) == value)
            {
                musicTag = static_cast<MusicTag>(i);
                return true;
            }
        }
        return false;
    }
    if (key == "cue")
    {
        if (value != "Intro" && value != "Outro")
        {
            return false;
        }
        cue = value == "Intro" ? MusicCue::Intro : MusicCue::Outro;
        return true;
    }
    if (key == "cueOnAwake")
    {
        return Engine::PropertyText::ReadFlag(value, cueOnAwake);
    }
    return false;
}

void MusicOnCue::OnEnable()
{
    if (cueOnAwake)
    {
        CueMusic();
    }
}

void MusicOnCue::CueMusic() const
{
    Play(musicTag, cue);
}

void MusicOnCue::CueMusicString(std::string_view name) const
{
    Play(musicTag, name == "Intro" || name == "intro" ? MusicCue::Intro : MusicCue::Outro);
}
