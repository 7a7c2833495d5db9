#pragma once
// Makes one zombie in the level: its participant record, the template, the typed spawn values
// and a pooled spawn at a spawn point of the entry's position, then the extras its type asks
// for. Player ids start again at 2001 with every level's factory, which first drops the
// participant records of the zombies of earlier levels.

#include <cstdint>
#include <memory>
#include <string>

#include "data/EnemyKinds.h"
#include "data/TableCells.h"
#include "enemies/HordeZombie.h"
#include "game/GamePlayer.h"
#include "game/LevelMarkers.h"

namespace Constants
{
class ZombieDef;
}
namespace Engine
{
class GameObject;
}

class ZombieFactory
{
public:
    using ZombieType = ZombieHordeSpawnerTypes::ZombieType;
    using SpawnPos = ZombieHordeSpawnerTypes::SpawnPos;
    using SpawnBehaviour = ZombieHordeSpawnerTypes::SpawnBehaviour;
    static constexpr std::string_view kMaleZombie = "ThiefChar_maleZombie";
    static constexpr std::string_view kFemaleZombie = "ThiefChar_female_Zombie";

    // The zombie of a wave entry, with the extras of its type; null when it could not be
    // spawned (an entry without a kind never is).
    Engine::GameObject* Spawn(const HordeZombie& zombie);
    // A zombie of the kind at a random spawn position, with no extras.
    Engine::GameObject* SpawnRandom(const Constants::ZombieDef& zombieDef);

    // A new participant record for a zombie, added to the game's participants.
    GamePlayer::Ptr GetPlayerDef(const HordeZombie& zombie);
    GamePlayer::Ptr GetPlayerDef(ZombieType type, const std::optional<std::string>& maskId,
                                 const Constants::Colour& color);
    Engine::GameObject* CreateZombie(const GamePlayer& zombiePlayer, SpawnPos spawnPos,
                                     SpawnBehaviour behaviour,
                                     const Constants::ZombieDef& zombieDef);
    SpawnPoint GetSpawnPoint(ZombieType type, SpawnPos spawnPos) const;
    static std::string GetRandomNormalZombie();
    static bool NeedsGiantSpawnPoint(ZombieType type) { return type == ZombieType::BigAndSlow; }

    std::int32_t zombieIdNumber() const { return _zombieIdNumber; }

private:
    static void DropEarlierLevelsZombies();
    void AddZombieMods(Engine::GameObject& zombieObject, const HordeZombie& zombie);
    void SetupCarriedObject(Engine::GameObject& zombieObject, const HordeZombie& zombie);

    std::int32_t _zombieIdNumber = 0;
};
