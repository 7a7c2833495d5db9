#pragma once
// What a zombie asks of the level it walks in: its participant record, the physic map, the
// floor and vehicle layers, the game timer, the level's assets and sounds. Without a level
// every answer is "none": no record, no layer, time 0, nothing played.

#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "platform/physics/Physics.h"

class GamePlayer;
class Thief;
namespace Engine
{
class GameObject;
class Transform;
}  // namespace Engine
namespace Audio
{
class Clip;
}

namespace ThiefLevel
{
// A level controller is running.
bool Present();
// The participant record bound to the zombie, or null.
std::shared_ptr<GamePlayer> AddThief(Thief& thief, int playerID);
// The physic material of that name forces a head shot.
bool ForcesHeadshot(const std::string& materialName);
Physics::LayerMask FloorLayers();
Physics::LayerMask VehicleLayers();
// Seconds of game time in the level.
float GameTime();
// The run is in its play state.
bool IsPlaying();
bool IsPaused();
// The footstep sound of a walker size (ZombieDef::Size) at a point.
void PlayFootstep(int size, glm::vec3 position);
// The pooled injured effect's template, or null.
const Engine::GameObject* InjuredFxTemplate();
// The sound of a frozen body bumping into something, or null.
Audio::Clip* FrozenCollisionFoley();
void PlayOneShot(Audio::Clip* clip, glm::vec3 position, int priority, float volume);
// The same riding on `target`.
void PlayOneShotOn(Audio::Clip* clip, Engine::Transform& target, int priority, float volume);
// The level's main camera transform, or null.
Engine::Transform* MainCamera();
}  // namespace ThiefLevel
