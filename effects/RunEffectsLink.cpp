/*
 * Forwards the game states' requests to the audio controller, the shader controller, the damage
 * popups and the shared shake. Install registers a single static link as their source; the link
 * keeps no state and looks up its receiver on every call, so a request with no receiver is
 * dropped. Music requests are translated to the effects' own tags and start with the intro.
 */
#include "effects/RunEffectsLink.h"

#include "effects/AudioController.h"
#include "effects/DamagePopups.h"
#include "effects/GlobalShaderController.h"
#include "effects/SharedShake.h"

namespace
{
MusicTag ToMusicTag(GameFlow::MusicTag tag)
{
    switch (tag)
    {
        case GameFlow::MusicTag::Tools:
            return MusicTag::Tools;
        case GameFlow::MusicTag::Rage:
            return MusicTag::Rage;
        case GameFlow::MusicTag::EndOfStage:
            return MusicTag::EndOfStage;
        case GameFlow::MusicTag::EndOfChapter:
            return MusicTag::EndOfChapter;
    }
    // Reached only by a value outside the named tags, since each case above returns.
    return MusicTag::None;
}
}  // namespace

void RunEffectsLink::Install()
{
    // A static object outlives the call, so the pointer given to the game states stays valid.
    static RunEffectsLink link;
    GameFlow::RunEffects::SetSource(&link);
}

void RunEffectsLink::PlayMusic(GameFlow::MusicTag tag)
{
    if (AudioController* audio = AudioController::FindOrLoad())
    {
        audio->PlayMusic(ToMusicTag(tag), MusicCue::Intro);
    }
}

void RunEffectsLink::PlayMusicFastTransition(float transitionTime, GameFlow::MusicTag tag)
{
    if (AudioController* audio = AudioController::FindOrLoad())
    {
        audio->PlayMusicFastTransition(transitionTime, ToMusicTag(tag), MusicCue::Intro);
    }
}

Engine::RoutineHandle RunEffectsLink::StopMusic(float fadeSeconds)
{
    AudioController* audio = AudioController::FindOrLoad();
    // Without a controller the caller gets an empty routine handle, as there is no fade to wait
    // for.
    return audio != nullptr ? audio->StopMusic(fadeSeconds) : Engine::RoutineHandle{};
}

void RunEffectsLink::StopAllSounds()
{
    // Uses Find where the other audio calls use FindOrLoad: with no controller there is nothing to
    // stop, so none is loaded for it.
    if (AudioController* audio = AudioController::Find())
    {
        audio->StopAll();
    }
}

void RunEffectsLink::PlayDub(std::string sound, int priority)
{
    if (sound.empty())
    {
        return;
    }
    const Audio::Clip* clip = Audio::Clip::Load(sound);
    // The controller is looked up only once the clip is found, so an unknown sound does not load
    // one.
    AudioController* audio = clip != nullptr ? AudioController::FindOrLoad() : nullptr;
    if (audio != nullptr)
    {
        audio->PlayDubClip(clip, priority);
    }
}

void RunEffectsLink::PickRandomShaderPreset()
{
    if (GlobalShaderController* shaders = GlobalShaderController::instance())
    {
        shaders->PickRandomShaderPreset();
    }
}

void RunEffectsLink::ApplyShaderPreset()
{
    if (GlobalShaderController* shaders = GlobalShaderController::instance())
    {
        shaders->ApplyShaderPreset();
    }
}

void RunEffectsLink::InstantiateShaderSceneObjects()
{
    if (GlobalShaderController* shaders = GlobalShaderController::instance())
    {
        shaders->InstantiateSceneObjects();
    }
}

void RunEffectsLink::ClearDamagePopups()
{
    if (DamagePopups* popups = DamagePopups::instance())
    {
        popups->Cleanup();
    }
}

void RunEffectsLink::ResetShake()
{
    // The amplitude is a static value, so no instance has to be looked up.
    SharedShake::amplitude = 0;
}
