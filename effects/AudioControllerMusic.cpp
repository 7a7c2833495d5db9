// The audio manager's music: requests by tag and cue, the per-frame hand-over to the music
// sources, the fade-out and the fast transition.

#include <algorithm>

#include "effects/AudioController.h"
#include "foundation/Debug.h"
#include "platform/engine/Time.h"

// Reads the current tag once, before anything is queued, and returns the sequencer's answer only
// for a query; a normal call gives -1.
float AudioController::PlayMusic(MusicTag tag, MusicCue cue, bool query)
{
    const MusicTag current = music_.current.tag;
    if (cue == MusicCue::Intro && query)
    {
        Kv4::Debug::LogErrorf("PlayMusic: attempt to query something other than an outro: {0} {1}",
                              MusicTagName(tag), "Intro");
    }
    // An outro is accepted for the tag playing now or when none is current; for another tag it
    // returns -1 and queues nothing.
    if (cue == MusicCue::Outro)
    {
        if (current != MusicTag::None && current != tag)
        {
            return -1;
        }
    }
    else
    {
        if (tag == current)
        {
            return -1;
        }
        if (current != MusicTag::None)
        {
            // The old tag's outro has to be queued before the new tag's request. A query ends here
            // with the outro's answer.
            const float outro =
                MusicSequencer::Play(music_, musicList, current, MusicCue::Outro, query);
            if (query)
            {
                return outro;
            }
        }
    }
    const float start = MusicSequencer::Play(music_, musicList, tag, cue, query);
    return query ? start : -1.0f;
}

void AudioController::UpdateMusic()
{
    if (!music_.requests.empty())
    {
        static const PreferenceVolumeSettings preferences;
        const AudioVolumeSettings& installed = Settings();
        const AudioVolumeSettings& settings =
            installed.IsInitialised() ? installed
                                      : static_cast<const AudioVolumeSettings&>(preferences);
        // The factors multiply: music 0.5, master 0.8 and fade 0.5 give 0.2.
        MusicSequencer::Update(music_, musicSources_,
                               settings.musicVolume() * settings.masterVolume() * musFadeCurrent);
    }
    // Runs after the sequencer, so the fade-out has the last word on the volume. 0 still counts as
    // a running fade.
    if (musicFadeVolume_ >= 0)
    {
        if (Audio::Source* s = music_.current.source.get())
        {
            s->volume = musicFadeVolume_;
        }
    }
}

Engine::RoutineHandle AudioController::StopMusic(float fadeTime)
{
    if (music_.requests.empty())
    {
        return {};
    }
    return StartRoutine(FadeOutMusic(fadeTime));
}

// Fades from the source's present volume: from 0.6 over 2 seconds, t is 0.25 after half a second
// and the volume 0.45. With no source or clip it stops the music at once.
Engine::Routine AudioController::FadeOutMusic(float fadeTime)
{
    const Audio::Source* source = music_.current.source.get();
    const Audio::Clip* clip = music_.current.waveform.clip();
    if (source != nullptr && clip != nullptr)
    {
        const float from = source->volume;
        float t = 0;
        while (t < 1)
        {
            co_await Engine::NextFrame{};
            const Audio::Source* now = music_.current.source.get();
            if (now == nullptr || music_.current.waveform.clip() != clip)
            {
                // Another piece has begun; it plays on.
                musicFadeVolume_ = -1;
                co_return;
            }
            // A fade time of 0 or less ends the fade on the first frame waited for.
            t += fadeTime > 0 ? Engine::Time::deltaTime() / fadeTime : 1.0f;
            musicFadeVolume_ = from + (0.0f - from) * std::clamp(t, 0.0f, 1.0f);
            UpdateMusic();
        }
    }
    // Must drop below 0 again, or UpdateMusic would hold the next piece at the faded volume.
    musicFadeVolume_ = -1;
    StopMusicImmediately();
}

void AudioController::PlayMusicFastTransition(float transitionTime, MusicTag tag, MusicCue cue)
{
    StartRoutine(FastTransition(transitionTime, tag, cue));
}

Engine::Routine AudioController::FastTransition(float transitionTime, MusicTag tag, MusicCue cue)
{
    const float half = transitionTime / 2;
    // Waits for the fade-out, which resets the current request unless another piece took over;
    // PlayMusic then decides from what is current.
    co_await StartRoutine(FadeOutMusic(half));
    PlayMusic(tag, cue, false);
    SetMusicFade(1.0f, half);
}

void AudioController::StopMusicImmediately()
{
    MusicSequencer::Stop(music_);
    music_.current = MusicRequest{};
}
