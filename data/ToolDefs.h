#pragma once
// In-run tools: one row of table "tools" is one level of a tool and names the kind that
// implements it, so one table drives every upgrade of a run (rifle, ammunition, turrets, van,
// gadgets). Applying a tool writes its value into the run state, the sniper's rifle, the
// shared turret settings or the van. Table "tool_pools" lists weighted tools per pool.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "data/Constants.h"
#include "data/EffectType.h"
#include "data/RunHooks.h"
#include "data/TableCells.h"
#include "platform/engine/Routine.h"

namespace Constants
{
class AreaEffectDef;

enum class Activation : std::int32_t
{
    Passive = 0,
    Active = 1,
};

class ToolDef : public std::enable_shared_from_this<ToolDef>
{
public:
    explicit ToolDef(const ValueMap& values);
    virtual ~ToolDef() = default;
    ToolDef(const ToolDef&) = delete;
    ToolDef& operator=(const ToolDef&) = delete;

    std::string id;
    std::int32_t level = 0;
    std::int32_t levelReq = 0;
    Activation activation = Activation::Passive;
    bool discardOnUse = false;
    std::string _descriptionKey;
    std::string _nameKey;
    std::string _upgradeKey;
    std::string iconName;
    std::string prefab;

    virtual void Apply() const = 0;
    virtual std::string GetDescription() const = 0;
    virtual std::string GetEffectAmountText() const = 0;

    // The name text followed by one "+" per level.
    std::string name() const;
    std::string upgradeText() const;

protected:
    // The description text of the tool as it stands.
    std::string DescriptionText() const;
    // The description text with its "{n}" items filled; a malformed text stays as it is.
    template <class... Args>
    std::string FormatDescription(const Args&... args) const;
};

using ToolDefPtr = std::shared_ptr<const ToolDef>;

// A tool applied to every shot of its holder. Two ammunition tools are the same tool when
// their ids are.
class AmmoTool : public ToolDef
{
public:
    using ToolDef::ToolDef;
    void Apply() const override;
    std::string GetDescription() const override { return DescriptionText(); }
    bool Equals(const AmmoTool& other) const { return id == other.id; }
    virtual void ApplyAmmoToShot(ShotTarget& target, glm::vec3 hitPoint) const = 0;
};

class ScaleIncrease : public ToolDef
{
public:
    explicit ScaleIncrease(const ValueMap& values);
    float scaleIncrease = 0;
    std::string GetDescription() const override;
    std::string GetEffectAmountText() const override;
};

class LinearIncrease : public ToolDef
{
public:
    explicit LinearIncrease(const ValueMap& values);
    std::int32_t increase = 0;
    std::string GetDescription() const override;
    std::string GetEffectAmountText() const override;
};

// ---- kinds --------------------------------------------------------------------------------

class ExplosionAmmo : public AmmoTool
{
public:
    explicit ExplosionAmmo(const ValueMap& values);
    std::shared_ptr<const AreaEffectDef> _areaEffectDef;
    EffectType effectType = EffectType::Unused0;
    std::string GetEffectAmountText() const override { return {}; }
    // Not an explosion: the effect takes hold of the target at once. An explosion is spawned
    // at the hit point by the level, after the global delay.
    void ApplyAmmoToShot(ShotTarget& target, glm::vec3 hitPoint) const override;
};

class TurretExplosionAmmo : public ExplosionAmmo
{
public:
    using ExplosionAmmo::ExplosionAmmo;
    void Apply() const override;
};

class PiercingAmmo : public ToolDef
{
public:
    using ToolDef::ToolDef;
    void Apply() const override;
    std::string GetDescription() const override { return DescriptionText(); }
    std::string GetEffectAmountText() const override { return {}; }
};

class TurretPiercingAmmo : public PiercingAmmo
{
public:
    using PiercingAmmo::PiercingAmmo;
    void Apply() const override;
};

class Ricochet : public ToolDef
{
public:
    // Applies the shooter's ammunition to a zombie the chain reached.
    using AmmoToolDelegate = std::function<void(RicochetZombie& target, glm::vec3 hitPos)>;

    explicit Ricochet(const ValueMap& values);
    float radius = 1;
    float speed = 1;
    float damageModifier = 1;
    std::int32_t bounceCount = 3;

    void Apply() const override;
    std::string GetDescription() const override;
    std::string GetEffectAmountText() const override { return {}; }
    // Starts the chain from the zombie first hit on the level controller; the same damage
    // is multiplied at every bounce. Nothing without a level.
    void DoRicochet(std::shared_ptr<RicochetZombie> source,
                    std::shared_ptr<RicochetZombie::Damage> dmgDesc,
                    AmmoToolDelegate applyAmmoToolsTo) const;
    static Engine::Routine RicochetChain(std::shared_ptr<const Ricochet> tool,
                                         std::shared_ptr<RicochetZombie> source,
                                         std::shared_ptr<RicochetZombie::Damage> dmgDesc,
                                         AmmoToolDelegate applyAmmoToolsTo);
};

class TurretRicochet : public Ricochet
{
public:
    using Ricochet::Ricochet;
    void Apply() const override;
};

// Scale increases that set one value of the run state or of the turrets.
class ScaleSetter : public ScaleIncrease
{
public:
    using Setter = void (*)(const ScaleSetter& tool);
    ScaleSetter(const ValueMap& values, Setter setter) : ScaleIncrease(values), setter_(setter) {}
    void Apply() const override { setter_(*this); }

private:
    Setter setter_;
};

class VanReflectDamage : public ScaleIncrease
{
public:
    using ScaleIncrease::ScaleIncrease;
    void Apply() const override;
    std::string GetEffectAmountText() const override;
};

class LinearSetter : public LinearIncrease
{
public:
    using Setter = void (*)(const LinearSetter& tool);
    LinearSetter(const ValueMap& values, Setter setter) : LinearIncrease(values), setter_(setter) {}
    void Apply() const override { setter_(*this); }

private:
    Setter setter_;
};

class RifleCritExtendScale : public ToolDef
{
public:
    explicit RifleCritExtendScale(const ValueMap& values);
    float critChanceScale = 0;
    float critFactorScale = 0;
    void Apply() const override;
    std::string GetDescription() const override;
    std::string GetEffectAmountText() const override { return {}; }
};

class VanHPBoost : public ToolDef
{
public:
    explicit VanHPBoost(const ValueMap& values);
    std::int32_t healthIncrease = 0;
    void Apply() const override;
    std::string GetDescription() const override;
    std::string GetEffectAmountText() const override;
};

class VanRefillHealth : public ToolDef
{
public:
    explicit VanRefillHealth(const ValueMap& values);
    float ratio = 0;
    void Apply() const override;
    std::string GetDescription() const override;
    std::string GetEffectAmountText() const override;
};

class VanRegenHealth : public ToolDef
{
public:
    explicit VanRegenHealth(const ValueMap& values);
    float amount = 0;
    void Apply() const override;
    std::string GetDescription() const override;
    std::string GetEffectAmountText() const override;
};

class Gadget : public ToolDef
{
public:
    explicit Gadget(const ValueMap& values);
    std::string gadgetId;
    void Apply() const override;
    std::string GetDescription() const override;
    std::string GetEffectAmountText() const override { return {}; }
};

// ---- registry -----------------------------------------------------------------------------

// Makes the tool of a class name ("Constants+" + the cell) from a row, or nothing.
using ToolMaker = std::function<ToolDefPtr(const ValueMap& values)>;
ToolDefPtr MakeTool(std::string_view className, const ValueMap& values);

// Tool id -> its levels in table order; the index is the level.
inline std::map<std::string, std::vector<ToolDefPtr>, std::less<>> ToolDefs;

struct ToolPoolRow
{
    std::string poolId;
    std::string toolId;
    std::int32_t weight = 0;
    bool stash = false;
};
struct ToolPoolDef
{
    std::vector<ToolPoolRow> contents;
};
inline std::map<std::string, std::shared_ptr<ToolPoolDef>, std::less<>> ToolPoolDefs;

void LoadToolDefs();
void LoadToolPoolDefs();
// Installs the two loaders into their steps of the registry's load order.
void InstallToolTableSteps();

// The row at index `level` of the tool's rows, or nothing.
ToolDefPtr FindToolById(std::string_view id, std::int32_t level);
std::shared_ptr<ToolPoolDef> FindToolPoolById(std::string_view id);

// Applies a tool as callers must: a discard-on-use tool every time, any other only when the
// run state accepts it into its tool list. Answers whether it was applied.
bool ApplyTool(const ToolDefPtr& tool);

}  // namespace Constants
