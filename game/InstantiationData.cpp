/*
 * Keeps spawn values in a map from type to std::any, where the first value stored under a key
 * wins, and turns types into names for the error log. Get does the lookup, and the header's GetAs
 * builds on it to add the type check.
 */
#include "game/InstantiationData.h"

#include "foundation/Debug.h"

namespace
{
// Indexed by the enum's number, 0 to 28, so a new type needs its name at the matching position.
constexpr std::array<std::string_view, 29> kNames = {
    "NetId",
    "Health",
    "Link",
    "PlayerID",
    "GadgetData",
    "Time",
    "AOEDef",
    "Multiplier",
    "Level",
    "BombDef",
    "TargetPosition",
    "TargetRotation",
    "Mask",
    "Color",
    "Avatar",
    "Damage",
    "Speed",
    "Scale",
    "ZombieDef",
    "IsPresentation",
    "PrefabName",
    "Pawn",
    "ScavengerDef",
    "ScavengerAnimation",
    "HealthChangeDescriptor",
    "ZombieInitialBehaviour",
    "HuntedPath",
    "TentacleDef",
    "TentacleSpawn",
};
}  // namespace

std::string_view InstantiationDataTypeName(InstantiationDataType type)
{
    const auto i = static_cast<std::size_t>(type);
    // A negative type becomes a huge unsigned index, so this one comparison catches both ends.
    return i < kNames.size() ? kNames[i] : std::string_view("Unknown");
}

bool InstantiationData::Add(InstantiationDataType type, std::any value)
{
    return values_.emplace(type, std::move(value)).second;
}

const std::any* InstantiationData::Get(InstantiationDataType type, bool showErrors) const
{
    auto it = values_.find(type);
    if (it != values_.end())
    {
        // Points into the map, so it is valid only until Clear() or the end of the container.
        return &it->second;
    }
    if (showErrors)
    {
        Kv4::Debug::LogErrorf("No instantiation data of type {0}", InstantiationDataTypeName(type));
    }
    return nullptr;
}

void InstantiationData::LogWrongType(InstantiationDataType type)
{
    Kv4::Debug::LogErrorf("Instantiation data of type {0} holds a value of another type",
                          InstantiationDataTypeName(type));
}
