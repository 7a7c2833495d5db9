#pragma once
// The level's music, sounds, looks and effects as the game states drive them: the audio
// manager's music and dubs, the level's shader presets and its damage popups.

#include "game/RunFlowServices.h"

class RunEffectsLink final : public GameFlow::RunEffects
{
public:
    void PlayMusic(GameFlow::MusicTag tag) override;
    void PlayMusicFastTransition(float transitionTime, GameFlow::MusicTag tag) override;
    Engine::RoutineHandle StopMusic(float fadeSeconds) override;
    void StopAllSounds() override;
    void PlayDub(std::string sound, int priority) override;
    void PickRandomShaderPreset() override;
    void ApplyShaderPreset() override;
    void InstantiateShaderSceneObjects() override;
    void ClearDamagePopups() override;
    void ResetShake() override;
    // No loading bar has a meta mode yet: nothing to show.
    void ShowMetaLoading() override {}

    // Makes the one link the game states' source of the effects.
    static void Install();
};
