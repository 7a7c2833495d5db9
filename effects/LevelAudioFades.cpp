/*
 * Passes fade requests on to the audio manager, looked up anew for each call; a request is dropped
 * if there is none.
 */
#include "effects/LevelAudioFades.h"

#include "effects/AudioController.h"

void LevelAudioFades::SetSfxFade(float target, float seconds)
{
    if (AudioController* audio = AudioController::FindOrLoad())
    {
        audio->SetSfxFade(target, seconds);
    }
}

void LevelAudioFades::SetMusicFade(float target, float seconds)
{
    if (AudioController* audio = AudioController::FindOrLoad())
    {
        audio->SetMusicFade(target, seconds);
    }
}

void LevelAudioFades::Connect()
{
    static LevelAudioFades fades;
    GameFlow::Services::audio = &fades;
}
