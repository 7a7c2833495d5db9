#pragma once
// The typed values a caller hands to an object it is about to spawn, read by the object's
// spawn-aware components when the spawner configures them.

#include <any>
#include <array>
#include <cstdint>
#include <map>
#include <string_view>

enum class InstantiationDataType : std::int32_t
{
    NetId = 0,
    Health = 1,
    Link = 2,
    PlayerID = 3,
    GadgetData = 4,
    Time = 5,
    AOEDef = 6,
    Multiplier = 7,
    Level = 8,
    BombDef = 9,
    TargetPosition = 10,
    TargetRotation = 11,
    Mask = 12,
    Color = 13,
    Avatar = 14,
    Damage = 15,
    Speed = 16,
    Scale = 17,
    ZombieDef = 18,
    IsPresentation = 19,
    PrefabName = 20,
    Pawn = 21,
    ScavengerDef = 22,
    ScavengerAnimation = 23,
    HealthChangeDescriptor = 24,
    ZombieInitialBehaviour = 25,
    HuntedPath = 26,
    TentacleDef = 27,
    TentacleSpawn = 28,
};

std::string_view InstantiationDataTypeName(InstantiationDataType type);

// Each key at most once.
class InstantiationData
{
public:
    // False (the value is dropped) when the key is held already.
    bool Add(InstantiationDataType type, std::any value);
    // The value under `type`, or null; with `showErrors` a missing value is logged.
    const std::any* Get(InstantiationDataType type, bool showErrors = false) const;
    // The value as a T, or null when it is missing or of another type (a wrong type is
    // logged whenever `showErrors` is set).
    template <class T>
    const T* GetAs(InstantiationDataType type, bool showErrors = false) const
    {
        const std::any* v = Get(type, showErrors);
        if (v == nullptr)
        {
            return nullptr;
        }
        const T* t = std::any_cast<T>(v);
        if (t == nullptr && showErrors)
        {
            LogWrongType(type);
        }
        return t;
    }

    bool empty() const { return values_.empty(); }
    std::size_t size() const { return values_.size(); }
    void Clear() { values_.clear(); }

private:
    static void LogWrongType(InstantiationDataType type);
    std::map<InstantiationDataType, std::any> values_;
};

// Implemented by every component that reads spawn values.
class ISpawnable
{
public:
    virtual void Configure(const InstantiationData& data) = 0;

protected:
    ~ISpawnable() = default;
};
