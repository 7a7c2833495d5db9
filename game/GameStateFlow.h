#pragma once
// Small readings and calls the game states share: the chapter id of the run, the level's
// current horde and wave, and the level's fades and music, each safe without a level or an
// installed side (a fade or a music stop without one ends at once).

#include "game/EnemyServices.h"
#include "game/RunFlowServices.h"
#include "platform/engine/Routine.h"

namespace GameFlow::StateFlow
{
// The chapter of the match being played (the chapter definition's without a profile).
int ChapterId();
// Null without a level or a horde spawner.
HordeInfo* CurrentHorde();
// 0 without a horde.
int CurrentWaveIndex();
Engine::RoutineHandle FadeIn(float seconds);
Engine::RoutineHandle FadeOut(float seconds);
Engine::RoutineHandle StopMusic(float fadeSeconds);
void PlayMusic(MusicTag tag);
}  // namespace GameFlow::StateFlow
