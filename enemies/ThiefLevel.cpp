/*
 * Free functions that fetch the running level or its sound player anew at every call and pass one
 * question or request on to it. No pointer is kept between calls, so a level that starts or ends
 * is noticed at the next call. Each lookup is tested before use, and its absence turns into a
 * neutral answer, which lets zombie code call in without testing for a level first.
 */
#include "enemies/ThiefLevel.h"

#include "enemies/Thief.h"
#include "game/GameController.h"
#include "game/GamePlayer.h"
#include "game/GameStateManager.h"
#include "platform/render/Camera.h"

namespace ThiefLevel
{
bool Present()
{
    return GameController::instance() != nullptr;
}

std::shared_ptr<GamePlayer> AddThief(Thief& thief, int playerID)
{
    GameController* level = GameController::instance();
    return level != nullptr ? level->AddThief(thief, playerID) : nullptr;
}

bool ForcesHeadshot(const std::string& materialName)
{
    const GameController* level = GameController::instance();
    // Either the level or an entry for the name can be absent; both end as null here and so as no
    // forced head shot.
    const PhysicProperties* p =
        level != nullptr ? level->FindPhysicProperties(materialName) : nullptr;
    return p != nullptr && p->forceHeadshot;
}

Physics::LayerMask FloorLayers()
{
    const GameController* level = GameController::instance();
    // A mask of 0 has no layer bit set, so it selects no layer.
    return level != nullptr ? level->floorLayers() : 0;
}

Physics::LayerMask VehicleLayers()
{
    const GameController* level = GameController::instance();
    return level != nullptr ? level->vehicleLayers : 0;
}

float GameTime()
{
    const GameController* level = GameController::instance();
    return level != nullptr ? level->gameTime() : 0.0f;
}

bool IsPlaying()
{
    // The && stops at a failed HasInstance(), so instance() is dereferenced only when there is
    // one; otherwise both this and IsPaused() answer false.
    return GameStateManager::HasInstance() && GameStateManager::instance()->isPlaying();
}

bool IsPaused()
{
    return GameStateManager::HasInstance() && GameStateManager::instance()->isPaused;
}

void PlayFootstep(int size, glm::vec3 position)
{
    if (GameController* level = GameController::instance())
    {
        // The cast checks no range, so `size` must already be a ZombieDef::Size value.
        level->PlayFootstep(position, static_cast<Constants::ZombieDef::Size>(size));
    }
}

const Engine::GameObject* InjuredFxTemplate()
{
    const GameAssets* assets = GameController::assets();
    return assets != nullptr ? assets->injuredFxPrefab.get() : nullptr;
}

Audio::Clip* FrozenCollisionFoley()
{
    const GameAssets* assets = GameController::assets();
    return assets != nullptr ? assets->frozenCollisionFoley.get() : nullptr;
}

void PlayOneShot(Audio::Clip* clip, glm::vec3 position, int priority, float volume)
{
    // A null clip means silence, so the result of FrozenCollisionFoley() can be passed in
    // untested.
    if (clip != nullptr && LevelSoundPlayer::Source() != nullptr)
    {
        LevelSoundPlayer::Source()->PlayFoleyAt(*clip, position, priority, volume);
    }
}

void PlayOneShotOn(Audio::Clip* clip, Engine::Transform& target, int priority, float volume)
{
    if (clip != nullptr && LevelSoundPlayer::Source() != nullptr)
    {
        LevelSoundPlayer::Source()->PlayFoleyOn(*clip, target, priority, volume);
    }
}

Engine::Transform* MainCamera()
{
    Render::Camera* cam = Render::Camera::main();
    return cam != nullptr ? cam->transform() : nullptr;
}
}  // namespace ThiefLevel
