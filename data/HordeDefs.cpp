/*
 * Builds zombie and tentacle hordes from csv rows and hands out their waves by index. Both
 * families nest the same way: a horde creates waves until the table is done, a wave creates
 * entries until one is marked as the end of the wave, and an entry fills its fields from one row
 * by column name. All levels share the same csv reader and its position, so each must stop exactly
 * where the next begins. Waves and entries are held by shared_ptr, so a wave handed out can
 * outlive a reload of its horde.
 */
#include "data/HordeDefs.h"

#include "data/EnumCells.h"
#include "data/ZombieDefs.h"
#include "foundation/Debug.h"

namespace Constants
{
namespace
{
// Shared lookup for both horde types. Indices start at 0, so with three waves 0 to 2 are valid,
// while 3 or -1 logs an error and gives null, which callers have to handle.
template <class Wave>
std::shared_ptr<Wave> WaveAt(const DefList<Wave>& waves, int waveIdx, std::string_view what,
                             const std::string& hordeId)
{
    // The negative test comes first because the cast would turn -1 into a huge unsigned number.
    if (waveIdx < 0 || static_cast<std::size_t>(waveIdx) >= waves.size())
    {
        Kv4::Debug::LogErrorf("{0} '{1}' has no wave {2} (it has {3})", std::string(what), hordeId,
                              waveIdx, waves.size());
        return nullptr;
    }
    return waves[static_cast<std::size_t>(waveIdx)];
}
}  // namespace

// ---- zombie hordes ---------------------------------------------------------------------

void ZombieWaveEntryDef::Load(Kv4::ParseCsv& csv)
{
    // Cells are matched by exact column name, and each branch must consume one cell to keep the
    // reader in step with the columns.
    csv.ReadAll(
        [&](const std::string& column)
        {
            if (column == "zombie id")
            {
                zombieID = csv.ReadString({});
            }
            else if (column == "time")
            {
                spawnTime = csv.ReadInt(0);
            }
            else if (column == "spawn pos")
            {
                spawnPos = ReadEnumCell(csv, ZombieHordeSpawnerTypes::kSpawnPosNames,
                                        SpawnPos::RANDOM, column);
            }
            else if (column == "behaviour")
            {
                spawnBehaviour = ReadEnumCell(csv, ZombieHordeSpawnerTypes::kSpawnBehaviourNames,
                                              SpawnBehaviour::NONE, column);
            }
            else if (column == "active")
            {
                // The default is true, unlike for the other flags, so an entry takes part unless
                // the table switches it off.
                active = csv.ReadBool(true);
            }
            else if (column == "end of wave")
            {
                lastOfWave = csv.ReadBool(false);
            }
            else if (column == "show interstitial")
            {
                showInterstitial = csv.ReadBool(false);
            }
            else if (column == "tool pool")
            {
                toolPoolID = csv.ReadString({});
            }
            else if (column == "wheels")
            {
                // Any text counts, even "0" or "false"; only an empty cell means no wheels.
                hasWheels = !csv.ReadString({}).empty();
            }
            else
            {
                csv.Skip();
            }
        });
}

std::shared_ptr<ZombieDef> ZombieWaveEntryDef::zombie() const
{
    // Looked up anew on each call, not cached. An empty id skips the lookup, but is logged like an
    // unknown one and also returns null.
    auto def = zombieID.empty() ? nullptr : FindZombieDef(zombieID);
    if (!def)
    {
        Kv4::Debug::LogErrorf("Trying to get invalid zombie def ID: {0}", zombieID);
    }
    return def;
}

void ZombieWaveDef::Load(Kv4::ParseCsv& csv)
{
    waveEntries.clear();
    // The flags are built up with "or" below, so values left from an earlier load would stick
    // without this reset.
    showUpgrades = showWheel = showInterstitial = false;
    for (;;)
    {
        auto entry = std::make_shared<ZombieWaveEntryDef>();
        entry->Load(csv);
        // Inactive entries count here too: if the second of two rows is inactive but names a tool
        // pool, the wave has one entry and still shows upgrades.
        showUpgrades = showUpgrades || !entry->toolPoolID.empty();
        showWheel = showWheel || entry->hasWheels;
        showInterstitial = showInterstitial || entry->showInterstitial;
        // Saved before the move below, which leaves entry null. An inactive row can thus still
        // close its wave.
        const bool last = entry->lastOfWave;
        if (entry->active)
        {
            waveEntries.push_back(std::move(entry));
        }
        // The end of the table also closes a wave, so a missing end mark on the last row does no
        // harm.
        if (last || csv.done())
        {
            break;
        }
    }
}

void ZombieHordeDef::Load(Kv4::ParseCsv& csv)
{
    // A blank line is an entry with every cell empty; the rows after it keep their cells.
    csv.padShortRows = true;
    waves.clear();
    // Tested before the first read, so a table without rows gives no waves. With five rows and end
    // marks on the second and fourth, the waves hold two, two and one rows, less any inactive
    // ones.
    while (!csv.done())
    {
        auto wave = std::make_shared<ZombieWaveDef>();
        wave->Load(csv);
        waves.push_back(std::move(wave));
    }
}

std::shared_ptr<ZombieWaveDef> ZombieHordeDef::GetWaveDef(int waveIdx) const
{
    return WaveAt(waves, waveIdx, "Zombie horde", id);
}

// ---- tentacle hordes -------------------------------------------------------------------

void TentacleDef::Load(Kv4::ParseCsv& csv)
{
    // Same one-cell-per-branch scheme as for zombie entries. Some numbers default to something
    // other than zero: hit rate 5, throw delay 1, throw speed 10, throwable hp 1 and scale 1.
    csv.ReadAll(
        [&](const std::string& column)
        {
            if (column == "position")
            {
                positionTag = ReadEnumCell(csv, TentacleSpawnTypes::kPositionTagNames,
                                           PositionTag::Random, column);
            }
            else if (column == "stay in place")
            {
                stay = csv.ReadBool(false);
            }
            else if (column == "health")
            {
                health = csv.ReadInt(0);
            }
            else if (column == "hp despawn threshold")
            {
                hpDespawnThreshold = csv.ReadInt(0);
            }
            else if (column == "spawn delay")
            {
                spawnDelay = csv.ReadFloat(0.0f);
            }
            else if (column == "respawn delay")
            {
                respawnDelay = csv.ReadFloat(0.0f);
            }
            else if (column == "hit rate")
            {
                hitRate = csv.ReadFloat(5.0f);
            }
            else if (column == "damage")
            {
                damage = csv.ReadInt(0);
            }
            else if (column == "throw delay")
            {
                throwDelay = csv.ReadFloat(1.0f);
            }
            else if (column == "throw speed")
            {
                throwSpeed = csv.ReadFloat(10.0f);
            }
            else if (column == "throwable hp")
            {
                throwableHp = csv.ReadInt(1);
            }
            else if (column == "cash")
            {
                cash = csv.ReadInt(0);
            }
            else if (column == "scale")
            {
                scale = csv.ReadFloat(1.0f);
            }
            else if (column == "end of wave")
            {
                lastOfWave = csv.ReadBool(false);
            }
            else if (column == "global hp")
            {
                globalHp = csv.ReadBool(false);
            }
            else
            {
                csv.Skip();
            }
        });
}

void TentacleWaveDef::Load(Kv4::ParseCsv& csv)
{
    tentacles.clear();
    globalHp = false;
    for (;;)
    {
        auto tentacle = std::make_shared<TentacleDef>();
        tentacle->Load(csv);
        // The pointer is copied, not moved, because the entry is still read below. Every row is
        // kept, as tentacles have no active flag.
        tentacles.push_back(tentacle);
        if (tentacle->lastOfWave)
        {
            // Only the closing row decides this; the cell is ignored on earlier rows, and a wave
            // ended by the end of the table keeps false.
            globalHp = tentacle->globalHp;
            break;
        }
        if (csv.done())
        {
            break;
        }
    }
}

void TentacleHordeDef::Load(Kv4::ParseCsv& csv)
{
    // A blank line is an entry with every cell empty; the rows after it keep their cells.
    csv.padShortRows = true;
    // Clearing first makes a repeated load replace the waves instead of adding to them.
    waves.clear();
    while (!csv.done())
    {
        auto wave = std::make_shared<TentacleWaveDef>();
        wave->Load(csv);
        waves.push_back(std::move(wave));
    }
}

std::shared_ptr<TentacleWaveDef> TentacleHordeDef::GetTentaclesWaveDef(int waveIdx) const
{
    return WaveAt(waves, waveIdx, "Tentacle horde", id);
}

}  // namespace Constants
