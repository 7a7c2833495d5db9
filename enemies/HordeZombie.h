#pragma once
// One timed wave entry of a horde at run time (ZombieHordeSpawner::Zombie): its zombie kind,
// its time, spawn position and behaviour, and the typed readers of the kind's custom
// parameters ("custom 1" is index 0). A getter gives its default unless the kind is of the
// type it belongs to and holds the parameter.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <glm/glm.hpp>

#include "data/EnemyKinds.h"
#include "data/HordeDefs.h"
#include "data/TableCells.h"
#include "data/ZombieDefs.h"

namespace Constants
{
class AreaEffectDef;
}

class HordeZombie
{
public:
    static constexpr int TIME_BETWEEN_ATTACKS_INDEX = 0;
    static constexpr int MINI_ZOMBIES_INDEX = 0;
    static constexpr int GROWTH_PER_TICK_INDEX = 0;
    static constexpr int ZOMBIE_SPAWN_DEF_INDEX = 1;
    static constexpr int INITIAL_DR_INDEX = 2;
    static constexpr int MAX_DR_INDEX = 3;
    static constexpr int TIME_TO_MAX_DR_INDEX = 4;
    static constexpr int CARRIED_ITEM_INDEX = 0;
    static constexpr int CARRIED_ITEM_AOE_INDEX = 1;
    static constexpr int CARRIED_ITEM_ZOMBIE_DEF_INDEX = 1;
    static constexpr int CARRIED_ITEM_DAMAGE_INDEX = 2;
    static constexpr int CARRIED_ITEM_NUM_ZOMBIES_INDEX = 2;
    static constexpr int CARRIED_ITEM_HEALTH_INDEX = 3;
    static constexpr int RANDOM_SPAWN_CHANCE_INDEX = 3;

    HordeZombie(std::shared_ptr<const Constants::ZombieDef> kind,
                std::shared_ptr<const Constants::ZombieWaveEntryDef> waveEntry);

    // Null when the entry's zombie id names no kind.
    std::shared_ptr<const Constants::ZombieDef> def;

    float SpawnTime() const;
    ZombieHordeSpawnerTypes::SpawnPos SpawnPos() const;
    ZombieHordeSpawnerTypes::SpawnBehaviour SpawnBehaviour() const;
    ZombieHordeSpawnerTypes::ZombieType Type() const;
    std::string PrefabOverride() const;
    std::optional<std::string> MaskID() const;
    glm::vec3 Scale() const;
    // Magenta stands for a suit colour drawn anew on every read.
    Constants::Colour Color() const;
    // A loot zombie spawns by its chance; every other entry always.
    bool ShouldSpawn() const;

    float TimeBetweenAttacks() const;
    std::int32_t NumMiniZombies() const;
    std::shared_ptr<const Constants::ZombieDef> ZombieSpawnDef() const;
    float GrowthPerTick() const;
    float InitialDR() const;
    float MaxDR() const;
    float TimeToMaxDR() const;
    std::string CarriedItem() const;
    std::shared_ptr<const Constants::AreaEffectDef> CarriedItemAOE() const;
    std::shared_ptr<const Constants::ZombieDef> CarriedItemZombieDef() const;
    std::int32_t CarriedItemDamage() const;
    std::int32_t CarriedItemNumZombies() const;
    std::int32_t CarriedItemHealth() const;

    const Constants::ZombieWaveEntryDef* waveEntry() const { return _waveEntry.get(); }

private:
    std::shared_ptr<const Constants::ZombieWaveEntryDef> _waveEntry;
};
