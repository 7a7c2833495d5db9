#pragma once
// Area effects: what happens around a point when something explodes, freezes, zaps or burns,
// one row of table "area_effects" each, registered by the stable hash of its name.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "data/Constants.h"
#include "data/DamageType.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"

enum class AreaEffectType : std::uint8_t
{
    Explosion = 0,
    Freeze = 1,
    BigHead = 2,
    Boogie = 3,
    Electric = 4,
    Fire = 5,
};

namespace Constants
{
enum class DamageDefType : std::int32_t
{
    Absolute = 0,
    RelativeIncrease = 1,
    RelativeMultiplier = 2,
};

class AreaEffectDef : public ConstantsDef
{
public:
    std::string name;
    std::int32_t hash = 0;
    AreaEffectType type = AreaEffectType::Explosion;
    float triggerRadius = 0;
    float effectRadius = 0;
    DamageType damageType = DamageType::None;
    DamageDefType damageDefinitionType = DamageDefType::Absolute;
    std::int32_t damageParam = 0;
    float distanceAttenuation = 0;
    float innerRadius = 0;
    float physicsStrengthOverride = 0;
    float physicsVerticalityOverride = 0;
    float duration = 0;
    float frequency = 0;
    std::string prefabName;
    Engine::Handle<Engine::GameObject> prefab;  // the visual template; empty for none
    float custom = 1;
    float custom2 = 0;

    void Load(Kv4::ParseCsv& csv) override;

    // The base damage of the local sniper's rifle, or nothing when there is no sniper or it
    // holds no rifle. Set by the sniper, which lives above the definitions.
    static inline std::function<std::optional<std::int32_t>()> sniperRifleBaseDamage;

    // Relative damage is taken from the sniper's rifle; without one the parameter itself.
    std::int32_t GetEffectiveDamage() const;

    // The first registered definition of that name, or nothing.
    static std::shared_ptr<AreaEffectDef> FindByName(std::string_view n);

    std::string ToString() const;
};

// Area effects by the hash of their name, and the same in table order.
inline std::map<std::int32_t, std::shared_ptr<AreaEffectDef>> areaEffects;
inline DefList<AreaEffectDef> areaEffectList;

// The effect registered under that hash (StableHash of its name), or nothing.
std::shared_ptr<AreaEffectDef> FindAreaEffect(std::int32_t hash);

// Reads "area_effects". A second name with the same hash is logged and left out.
void LoadAreaEffects();

}  // namespace Constants

// A lasting effect running on one enemy; the first tick falls due one interval after it
// starts.
struct AreaEffectInstance
{
    std::shared_ptr<const Constants::AreaEffectDef> def;
    AreaEffectType type = AreaEffectType::Explosion;
    float remainingTime = 0;
    float accumulatedTime = 0;
    float totalElapsedTime = 0;
    float custom = 0;

    AreaEffectInstance() = default;
    explicit AreaEffectInstance(std::shared_ptr<const Constants::AreaEffectDef> d)
        : def(std::move(d))
    {
        if (def)
        {
            type = def->type;
            remainingTime = def->duration;
            accumulatedTime = def->frequency;
        }
    }
};
