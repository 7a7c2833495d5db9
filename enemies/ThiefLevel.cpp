#include "enemies/ThiefLevel.h"

#include "enemies/Thief.h"
#include "game/GamePlayer.h"
#include "game/GameStateManager.h"
#include "game/LevelServices.h"
#include "platform/render/Camera.h"

namespace ThiefLevel
{
bool Present()
{
    return LevelServices::Source() != nullptr;
}

std::shared_ptr<GamePlayer> AddThief(Thief& thief, int playerID)
{
    GamePlayer::Ptr player = GamePlayer::FindPlayerWithPlayerID(playerID);
    if (player)
    {
        player->pawnID = thief.pawnID();
    }
    return player;
}

bool ForcesHeadshot(const std::string& materialName)
{
    (void)materialName;
    return false;
}

Physics::LayerMask FloorLayers()
{
    const LevelServices* level = LevelServices::Source();
    return level != nullptr ? level->floorLayers() : 0;
}

Physics::LayerMask VehicleLayers()
{
    return 0;
}

float GameTime()
{
    const LevelServices* level = LevelServices::Source();
    return level != nullptr ? level->gameTime() : 0.0f;
}

bool IsPlaying()
{
    return GameStateManager::HasInstance() && GameStateManager::instance()->isPlaying();
}

bool IsPaused()
{
    return GameStateManager::HasInstance() && GameStateManager::instance()->isPaused;
}

void PlayFootstep(int size, glm::vec3 position)
{
    (void)size;
    (void)position;
}

const Engine::GameObject* InjuredFxTemplate()
{
    return nullptr;
}

Audio::Clip* FrozenCollisionFoley()
{
    return nullptr;
}

void PlayOneShot(Audio::Clip* clip, glm::vec3 position, int priority, float volume)
{
    (void)clip;
    (void)position;
    (void)priority;
    (void)volume;
}

Engine::Transform* MainCamera()
{
    Render::Camera* cam = Render::Camera::main();
    return cam != nullptr ? cam->transform() : nullptr;
}
}  // namespace ThiefLevel
