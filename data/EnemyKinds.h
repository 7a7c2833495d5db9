/*
 * Gives the level tables and the spawners one shared set of numbers and names. Each enumeration
 * sits beside an array of name and value pairs, which MatchEnumText can search by name first and
 * by number second. The two holders describe similar places with different numbering, so their
 * values must not be cast into each other.
 */
#pragma once
// The enumerations the level tables share with the enemies. The horde spawner and the
// tentacle spawner derive from these holders, so the names read as the spawners' own
// (ZombieHordeSpawner::ZombieType, TentacleSpawn::PositionTag).

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

struct ZombieHordeSpawnerTypes
{
    // Zero is Normal, so a zero-initialised value is a valid ordinary kind.
    enum class ZombieType : std::int32_t
    {
        Normal = 0,
        BigAndSlow = 1,
        SmallAndFast = 2,
        StationaryGiant = 3,
        Spawner = 4,
        Grower = 5,
        Carrier = 6,
        Loot = 7,
    };

    // Values 0 to 9 are places, five close and five far, each from left to right. From 10 on they
    // are special cases, so code that uses the value as a place index must keep to 0 to 9.
    enum class SpawnPos : std::int32_t
    {
        CLOSE_LEFT = 0,
        CLOSE_CENTRE_LEFT = 1,
        CLOSE_CENTRAL = 2,
        CLOSE_CENTRE_RIGHT = 3,
        CLOSE_RIGHT = 4,
        FAR_LEFT = 5,
        FAR_CENTRE_LEFT = 6,
        FAR_CENTRAL = 7,
        FAR_CENTRE_RIGHT = 8,
        FAR_RIGHT = 9,
        RANDOM = 10,
        START = 11,
        START_ATTACKING = 12,
        START_LYING = 13,
        START_EATING = 14,
    };

    // Numbered apart from the START_ members of SpawnPos: ATTACKING is 5 here, while
    // START_ATTACKING is 12 there.
    enum class SpawnBehaviour : std::int32_t
    {
        NONE = 0,
        STANDING = 1,
        WALKING = 2,
        LYING = 3,
        EATING = 4,
        ATTACKING = 5,
    };

    // A static constexpr member is implicitly inline, so the header can be included in several
    // source files without duplicate definitions.
    static constexpr std::array<std::pair<std::string_view, ZombieType>, 8> kZombieTypeNames{{
        {"Normal", ZombieType::Normal},
        {"BigAndSlow", ZombieType::BigAndSlow},
        {"SmallAndFast", ZombieType::SmallAndFast},
        {"StationaryGiant", ZombieType::StationaryGiant},
        {"Spawner", ZombieType::Spawner},
        {"Grower", ZombieType::Grower},
        {"Carrier", ZombieType::Carrier},
        {"Loot", ZombieType::Loot},
    }};
    // The underscores are part of the names. Matching may ignore letter case but not these, so
    // "closeleft" does not name CLOSE_LEFT.
    static constexpr std::array<std::pair<std::string_view, SpawnPos>, 15> kSpawnPosNames{{
        {"CLOSE_LEFT", SpawnPos::CLOSE_LEFT},
        {"CLOSE_CENTRE_LEFT", SpawnPos::CLOSE_CENTRE_LEFT},
        {"CLOSE_CENTRAL", SpawnPos::CLOSE_CENTRAL},
        {"CLOSE_CENTRE_RIGHT", SpawnPos::CLOSE_CENTRE_RIGHT},
        {"CLOSE_RIGHT", SpawnPos::CLOSE_RIGHT},
        {"FAR_LEFT", SpawnPos::FAR_LEFT},
        {"FAR_CENTRE_LEFT", SpawnPos::FAR_CENTRE_LEFT},
        {"FAR_CENTRAL", SpawnPos::FAR_CENTRAL},
        {"FAR_CENTRE_RIGHT", SpawnPos::FAR_CENTRE_RIGHT},
        {"FAR_RIGHT", SpawnPos::FAR_RIGHT},
        {"RANDOM", SpawnPos::RANDOM},
        {"START", SpawnPos::START},
        {"START_ATTACKING", SpawnPos::START_ATTACKING},
        {"START_LYING", SpawnPos::START_LYING},
        {"START_EATING", SpawnPos::START_EATING},
    }};
    static constexpr std::array<std::pair<std::string_view, SpawnBehaviour>, 6>
        kSpawnBehaviourNames{{
            {"NONE", SpawnBehaviour::NONE},
            {"STANDING", SpawnBehaviour::STANDING},
            {"WALKING", SpawnBehaviour::WALKING},
            {"LYING", SpawnBehaviour::LYING},
            {"EATING", SpawnBehaviour::EATING},
            {"ATTACKING", SpawnBehaviour::ATTACKING},
        }};
};

struct TentacleSpawnTypes
{
    // Random comes first here, which puts the places one higher than in SpawnPos: CloseLeft is 1
    // against CLOSE_LEFT at 0, and FarRight is 10, the number SpawnPos gives to RANDOM.
    enum class PositionTag : std::int32_t
    {
        Random = 0,
        CloseLeft = 1,
        CloseCentreLeft = 2,
        CloseCentral = 3,
        CloseCentreRight = 4,
        CloseRight = 5,
        FarLeft = 6,
        FarCentreLeft = 7,
        FarCentral = 8,
        FarCentreRight = 9,
        FarRight = 10,
    };

    static constexpr std::array<std::pair<std::string_view, PositionTag>, 11> kPositionTagNames{{
        {"Random", PositionTag::Random},
        {"CloseLeft", PositionTag::CloseLeft},
        {"CloseCentreLeft", PositionTag::CloseCentreLeft},
        {"CloseCentral", PositionTag::CloseCentral},
        {"CloseCentreRight", PositionTag::CloseCentreRight},
        {"CloseRight", PositionTag::CloseRight},
        {"FarLeft", PositionTag::FarLeft},
        {"FarCentreLeft", PositionTag::FarCentreLeft},
        {"FarCentral", PositionTag::FarCentral},
        {"FarCentreRight", PositionTag::FarCentreRight},
        {"FarRight", PositionTag::FarRight},
    }};
};
