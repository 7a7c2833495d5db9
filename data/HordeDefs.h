#pragma once
// What comes at the van in a stage: a zombie horde (table "horde_" + id) and optionally a
// tentacle horde (table "tentacles_" + id), each a list of waves; a wave is the run of lines
// up to and including the next line marked "end of wave".

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/Constants.h"
#include "data/EnemyKinds.h"

namespace Constants
{
class ZombieDef;

class ZombieWaveEntryDef : public ConstantsDef
{
public:
    using SpawnPos = ZombieHordeSpawnerTypes::SpawnPos;
    using SpawnBehaviour = ZombieHordeSpawnerTypes::SpawnBehaviour;

    bool active = false;
    bool lastOfWave = false;
    std::string toolPoolID;
    bool hasWheels = false;
    std::int32_t spawnTime = 0;
    std::string zombieID;
    SpawnPos spawnPos = SpawnPos::CLOSE_LEFT;
    SpawnBehaviour spawnBehaviour = SpawnBehaviour::NONE;
    bool showInterstitial = false;

    void Load(Kv4::ParseCsv& csv) override;
    // The zombie kind of the entry, looked up on each call; an empty or unknown id is logged
    // and gives nothing.
    std::shared_ptr<ZombieDef> zombie() const;
};

class ZombieWaveDef : public ConstantsDef
{
public:
    bool showUpgrades = false;
    bool showWheel = false;
    bool showInterstitial = false;
    DefList<ZombieWaveEntryDef> waveEntries;  // active lines only, in table order

    void Load(Kv4::ParseCsv& csv) override;
};

class ZombieHordeDef : public ConstantsDef
{
public:
    std::string id;
    DefList<ZombieWaveDef> waves;

    // Reads the whole horde table.
    void Load(Kv4::ParseCsv& csv) override;
    // The wave at that zero-based index; past the end (or negative) logged and nothing.
    std::shared_ptr<ZombieWaveDef> GetWaveDef(int waveIdx) const;
};

class TentacleDef : public ConstantsDef
{
public:
    using PositionTag = TentacleSpawnTypes::PositionTag;

    PositionTag positionTag = PositionTag::Random;
    bool stay = false;
    std::int32_t health = 0;
    std::int32_t hpDespawnThreshold = 0;
    float spawnDelay = 0;
    float respawnDelay = 0;
    float hitRate = 0;
    std::int32_t damage = 0;
    float throwDelay = 0;
    float throwSpeed = 0;
    std::int32_t throwableHp = 0;
    std::int32_t cash = 0;
    float scale = 0;
    bool lastOfWave = false;
    bool globalHp = false;

    void Load(Kv4::ParseCsv& csv) override;
};

class TentacleWaveDef : public ConstantsDef
{
public:
    DefList<TentacleDef> tentacles;
    // From the line that ends the wave; false when the table ends without one.
    bool globalHp = false;

    void Load(Kv4::ParseCsv& csv) override;
};

class TentacleHordeDef : public ConstantsDef
{
public:
    std::string id;
    DefList<TentacleWaveDef> waves;

    void Load(Kv4::ParseCsv& csv) override;
    // The tentacle wave at the zero-based index of the zombie wave being played; past the
    // last tentacle wave logged and nothing (no tentacles rise in that wave).
    std::shared_ptr<TentacleWaveDef> GetTentaclesWaveDef(int waveIdx) const;
};

}  // namespace Constants
