/*
 * Turns rows of the "tools" table into tool objects and gives each kind its effect on the run.
 * LoadToolDefs reads a row into a value map, MakeTool picks the maker named by the class cell, and
 * the tools are kept in ToolDefs by id, where FindToolById selects one by level. ApplyTool offers
 * a tool to the run's tool list and then calls its Apply, which writes to the chapter data, the
 * sniper, the turrets or the van. Loaded tools are shared and constant, so whatever a run changes
 * lives in those targets. Several Apply methods pass on a shared pointer to the tool itself, so a
 * tool must be owned by a shared_ptr.
 */
#include "data/ToolDefs.h"

#include <cmath>
#include <unordered_map>

#include "data/AreaEffectDef.h"
#include "data/ChapterDef.h"
#include "data/GameDataManager.h"
#include "data/GameGlobals.h"
#include "data/MetaText.h"
#include "foundation/Debug.h"
#include "foundation/ParseCsv.h"
#include "platform/engine/Component.h"
#include "platform/engine/Invariant.h"

namespace Constants
{
namespace
{
constexpr std::string_view kEndlessText = "endless_text";
// LoadToolDefs puts this in front of the class cell and MakeTool strips it again, so the keys in
// Makers() are written without it.
constexpr std::string_view kClassPrefix = "Constants+";

constexpr std::pair<std::string_view, Activation> kActivationNames[] = {
    {"Passive", Activation::Passive},
    {"Active", Activation::Active},
};

std::string General(float v)
{
    return Engine::Invariant::GeneralText(v, 7);
}

// "{0}", "{1}", ... replaced by the texts in order; other text stays.
std::string FillItems(std::string text, std::initializer_list<std::string> items)
{
    // Item n fills every "{n}": "{0} m, {1} x" with the items 5 and 2 becomes "5 m, 2 x". The
    // passes run one after another over the same text, so an item that itself contains a later
    // token would be filled too. A token without an item stays in the text.
    int index = 0;
    for (const std::string& item : items)
    {
        const std::string token = "{" + std::to_string(index++) + "}";
        std::size_t at = 0;
        while ((at = text.find(token, at)) != std::string::npos)
        {
            text.replace(at, token.size(), item);
            // Continues behind the inserted item. Searching from its start would never end if the
            // item contained its own token.
            at += item.size();
        }
    }
    return text;
}

// The manager is used without a null test, so it must exist before a tool that writes to the
// chapter data is applied.
GameDataManager::ChapterData& Run()
{
    return GameDataManager::instance()->chapterData();
}

// shared_from_this throws when no shared_ptr owns the tool, so a tool must not be built on the
// stack. The cast is unchecked: T must be the tool's own class or one of its bases, as when
// TurretRicochet passes itself on as a Ricochet.
template <class T>
std::shared_ptr<const T> Self(const ToolDef& tool)
{
    return std::static_pointer_cast<const T>(tool.shared_from_this());
}

// Wraps a setter into a maker, so a new scale tool needs one entry in Makers() and no class of its
// own. The setter is stored as a plain function pointer, so its lambda must not capture anything.
ToolMaker Scale(ScaleSetter::Setter setter)
{
    return [setter](const ValueMap& v) { return std::make_shared<ScaleSetter>(v, setter); };
}
ToolMaker Linear(LinearSetter::Setter setter)
{
    return [setter](const ValueMap& v) { return std::make_shared<LinearSetter>(v, setter); };
}
template <class T>
ToolMaker Kind()
{
    return [](const ValueMap& v) { return std::make_shared<T>(v); };
}

// Class cell to maker, built on the first call and shared afterwards; the match is exact,
// including case. The setters that write to the chapter data assign and do not add: after a level
// worth 0.1 and then one worth 0.2 the scale is 0.2, not 0.3, so each row must hold the full value
// for its level.
const std::unordered_map<std::string, ToolMaker>& Makers()
{
    static const std::unordered_map<std::string, ToolMaker> makers = {
        {"ExplosionAmmo", Kind<ExplosionAmmo>()},
        {"TurretExplosionAmmo", Kind<TurretExplosionAmmo>()},
        {"PiercingAmmo", Kind<PiercingAmmo>()},
        {"TurretPiercingAmmo", Kind<TurretPiercingAmmo>()},
        {"Ricochet", Kind<Ricochet>()},
        {"TurretRicochet", Kind<TurretRicochet>()},
        {"RifleAccuracyScale",
         Scale([](const ScaleSetter& t) { Run().accuracyScale = t.scaleIncrease; })},
        {"RifleDamageScale",
         Scale([](const ScaleSetter& t) { Run().damageScale = t.scaleIncrease; })},
        {"RifleRateScale",
         Scale([](const ScaleSetter& t) { Run().fireRateScale = t.scaleIncrease; })},
        {"RifleReloadTimeReductionScale",
         Scale([](const ScaleSetter& t)
               { Run().rifleReloadTimeReductionScale = t.scaleIncrease; })},
        {"ShotTriggerTimeReductionScale",
         Scale([](const ScaleSetter& t)
               { Run().shotTriggerTimeReductionScale = t.scaleIncrease; })},
        {"GadgetCooldownReductionScale", Scale(
                                             [](const ScaleSetter& t)
                                             {
                                                 // The value goes into the chapter data, but only
                                                 // while there is a sniper; otherwise the multiplier
                                                 // keeps its old value.
                                                 if (RunSniper::Source() != nullptr)
                                                 {
                                                     Run().gadgetCoolDownMultiplier =
                                                         t.scaleIncrease;
                                                 }
                                             })},
        {"TurretFireRateScale", Scale(
                                    [](const ScaleSetter& t)
                                    {
                                        // The turret tools write to the shared turret settings
                                        // instead of the chapter data. Without them the setter
                                        // does nothing, although ApplyTool still answers true.
                                        if (auto* turrets = RunTurrets::Source())
                                        {
                                            turrets->SetFireRateMult(t.scaleIncrease);
                                        }
                                    })},
        {"TurretRangeScale", Scale(
                                 [](const ScaleSetter& t)
                                 {
                                     if (auto* turrets = RunTurrets::Source())
                                     {
                                         turrets->SetRangeMult(t.scaleIncrease);
                                     }
                                 })},
        {"TurretTurnRateScale", Scale(
                                    [](const ScaleSetter& t)
                                    {
                                        if (auto* turrets = RunTurrets::Source())
                                        {
                                            turrets->SetTurnRateMult(t.scaleIncrease);
                                        }
                                    })},
        {"VanReflectDamage", Kind<VanReflectDamage>()},
        {"RifleAmmoClipIncrease",
         Linear([](const LinearSetter& t) { Run().rifleClipIncrease = t.increase; })},
        {"TurretAmmoClipIncrease", Linear(
                                       [](const LinearSetter& t)
                                       {
                                           if (auto* turrets = RunTurrets::Source())
                                           {
                                               turrets->SetBonusAmmoClip(t.increase);
                                           }
                                       })},
        {"RifleCritExtendScale", Kind<RifleCritExtendScale>()},
        {"VanHPBoost", Kind<VanHPBoost>()},
        {"VanRefillHealth", Kind<VanRefillHealth>()},
        {"VanRegenHealth", Kind<VanRegenHealth>()},
        {"Gadget", Kind<Gadget>()},
    };
    return makers;
}

// Takes both arguments by value, because the coroutine goes on after its caller has returned and a
// reference could dangle by then. A delay of zero or less spawns the effect without waiting.
Engine::Routine DelayedExplosion(std::shared_ptr<const AreaEffectDef> def, glm::vec3 at)
{
    if (GameGlobals::explosiveAmmoDelay > 0.0f)
    {
        co_await Engine::WaitForSeconds{GameGlobals::explosiveAmmoDelay};
    }
    // Asked for only after the wait, since the level may have ended in the meantime; in that case
    // nothing is spawned.
    if (auto* level = RunLevel::Source())
    {
        level->SpawnAreaEffect(def, at);
    }
}

}  // namespace

// ---- base ---------------------------------------------------------------------------------

ToolDef::ToolDef(const ValueMap& values)
    : id(GetValue<std::string>(values, "id", {})),
      level(GetValue<std::int32_t>(values, "level", 0)),
      levelReq(GetValue<std::int32_t>(values, "level req", 0)),
      activation(GetEnumValue<Activation>(values, "activation", Activation::Passive,
                                          EnumNames<Activation>(kActivationNames))),
      discardOnUse(GetValue<bool>(values, "discardonuse", false)),
      _descriptionKey(GetValue<std::string>(values, "descriptionkey", {})),
      _nameKey(GetValue<std::string>(values, "namekey", {})),
      _upgradeKey(GetValue<std::string>(values, "upgradekey", {})),
      iconName(GetValue<std::string>(values, "icon", {})),
      prefab(GetValue<std::string>(values, "prefab", {}))
{
}

// Level 0 shows the bare name and level 2 adds "++". The max matters for a negative level, which
// would turn into a huge unsigned count and make the string constructor throw.
std::string ToolDef::name() const
{
    return MetaText::GetText(kEndlessText, _nameKey) + std::string(std::max(level, 0), '+');
}

std::string ToolDef::upgradeText() const
{
    return MetaText::GetText(kEndlessText, _upgradeKey);
}

std::string ToolDef::DescriptionText() const
{
    return MetaText::GetText(kEndlessText, _descriptionKey);
}

// The default holder of an ammunition tool is the game data manager. TurretExplosionAmmo overrides
// this to give itself to the turrets instead.
void AmmoTool::Apply() const
{
    GameDataManager::instance()->AddAmmoTool(Self<AmmoTool>(*this));
}

ScaleIncrease::ScaleIncrease(const ValueMap& values)
    : ToolDef(values), scaleIncrease(GetValue<float>(values, "custom 1", 0.0f))
{
}

std::string ScaleIncrease::GetDescription() const
{
    // Cuts the percentage to a whole number and does not round it: 0.125 becomes 12.5 and is
    // written as 12. GetEffectAmountText formats the uncut value.
    const auto whole = static_cast<std::int64_t>(std::trunc(scaleIncrease * 100.0f));
    return FillItems(DescriptionText(), {std::to_string(whole)});
}

std::string ScaleIncrease::GetEffectAmountText() const
{
    return "+" + General(scaleIncrease * 100.0f) + "%";
}

LinearIncrease::LinearIncrease(const ValueMap& values)
    : ToolDef(values), increase(GetValue<std::int32_t>(values, "custom 1", 0))
{
}

std::string LinearIncrease::GetDescription() const
{
    return FillItems(DescriptionText(), {std::to_string(increase)});
}

std::string LinearIncrease::GetEffectAmountText() const
{
    // Only a positive number needs a sign added, as to_string writes the minus itself: 5 gives
    // "+5", 0 gives "0" and -2 gives "-2".
    return increase > 0 ? "+" + std::to_string(increase) : std::to_string(increase);
}

// ---- ammunition ---------------------------------------------------------------------------

ExplosionAmmo::ExplosionAmmo(const ValueMap& values) : AmmoTool(values)
{
    const std::string effect = GetValue<std::string>(values, "custom 1", {});
    // Resolved once, while the tool is being built, so the area effects have to be loaded before
    // the tools table. A miss is logged but the tool is still created, which is why
    // ApplyAmmoToShot tests the pointer again.
    _areaEffectDef = FindAreaEffect(StableHash(effect));
    if (!_areaEffectDef)
    {
        Kv4::Debug::LogErrorf("Failed to find area effect for explosive ammo: {0} -> {1}", id,
                              effect);
    }
    const std::string type = GetValue<std::string>(values, "custom 2", {});
    // An empty cell keeps the member's default and a name that cannot be parsed is set to the same
    // Unused0, so the two cannot be told apart later.
    if (!type.empty() && !TryParseEnum(type, EnumNames<EffectType>(kEffectTypeNames), effectType))
    {
        effectType = EffectType::Unused0;
    }
}

void ExplosionAmmo::ApplyAmmoToShot(ShotTarget& target, glm::vec3 hitPoint) const
{
    // Logged at each shot, in addition to the message given when the tool was built.
    if (!_areaEffectDef)
    {
        Kv4::Debug::LogErrorf("Explosive ammo {0} has no area effect; the shot is plain", id);
        return;
    }
    if (_areaEffectDef->type != AreaEffectType::Explosion)
    {
        // The effect is entered at the target's own position; the hit point matters only for
        // explosions.
        target.OnAreaEffectEnter(_areaEffectDef, target.position());
        return;
    }
    auto* level = RunLevel::Source();
    Engine::Component* controller = level != nullptr ? level->controller() : nullptr;
    // The delayed explosion is a routine and needs a component to run on. Without a level or its
    // controller the shot gets no explosion.
    if (controller == nullptr)
    {
        return;
    }
    // The routine receives the effect and the point but not the target, so the target may
    // disappear during the delay without affecting the explosion.
    controller->StartRoutine(DelayedExplosion(_areaEffectDef, hitPoint));
}

// Inherits the cells and the effect on a shot from ExplosionAmmo; only the holder of the tool
// differs.
void TurretExplosionAmmo::Apply() const
{
    if (auto* turrets = RunTurrets::Source())
    {
        turrets->AddAmmoTool(Self<AmmoTool>(*this));
    }
}

// Piercing is a mode of the weapon and not an AmmoTool, so there is no step per shot. The tool
// switches the mode on and has no counterpart here that switches it off.
void PiercingAmmo::Apply() const
{
    if (auto* sniper = RunSniper::Source())
    {
        sniper->SetRailgunMode(true);
    }
}

void TurretPiercingAmmo::Apply() const
{
    if (auto* turrets = RunTurrets::Source())
    {
        turrets->SetRailgunMode(true);
    }
}

// ---- ricochet -----------------------------------------------------------------------------

Ricochet::Ricochet(const ValueMap& values)
    : ToolDef(values),
      radius(GetValue<float>(values, "custom 1", 1.0f)),
      speed(GetValue<float>(values, "custom 2", 1.0f)),
      damageModifier(GetValue<float>(values, "custom 3", 1.0f)),
      bounceCount(GetValue<std::int32_t>(values, "custom 4", 3))
{
}

// Gives the sniper the tool itself and not copies of its numbers, so the holder can later call
// DoRicochet on it.
void Ricochet::Apply() const
{
    if (auto* sniper = RunSniper::Source())
    {
        sniper->SetRicochetTool(Self<Ricochet>(*this));
    }
}

void TurretRicochet::Apply() const
{
    if (auto* turrets = RunTurrets::Source())
    {
        turrets->SetRicochetTool(Self<Ricochet>(*this));
    }
}

// The table's texts depend on this order: {0} is the radius, {1} the speed, {2} the damage
// modifier and {3} the number of bounces.
std::string Ricochet::GetDescription() const
{
    return FillItems(DescriptionText(), {General(radius), General(speed), General(damageModifier),
                                         std::to_string(bounceCount)});
}

// A missing level, controller, source or damage means that no chain starts. The damage is shared
// and not copied, so the changes made at each bounce are visible to whoever else holds it. The
// ammunition callback may be empty.
void Ricochet::DoRicochet(std::shared_ptr<RicochetZombie> source,
                          std::shared_ptr<RicochetZombie::Damage> dmgDesc,
                          AmmoToolDelegate applyAmmoToolsTo) const
{
    auto* level = RunLevel::Source();
    Engine::Component* controller = level != nullptr ? level->controller() : nullptr;
    if (controller == nullptr || !source || !dmgDesc)
    {
        return;
    }
    controller->StartRoutine(RicochetChain(Self<Ricochet>(*this), std::move(source),
                                           std::move(dmgDesc), std::move(applyAmmoToolsTo)));
}

// Static, with the tool passed as a shared pointer, so the running coroutine owns what it needs
// and does not rely on `this`. Each pass waits out a pause, finds the closest zombie in range,
// waits for the travel time and then hits it. With 3 bounces, a modifier of 0.5 and 100 damage at
// the start, the hits are 50, 25 and 13.
Engine::Routine Ricochet::RicochetChain(std::shared_ptr<const Ricochet> tool,
                                        std::shared_ptr<RicochetZombie> source,
                                        std::shared_ptr<RicochetZombie::Damage> dmgDesc,
                                        AmmoToolDelegate applyAmmoToolsTo)
{
    // Asks for the level anew at each call, because it can end during any of the waits below.
    const auto inPlay = []
    {
        const RunLevel* level = RunLevel::Source();
        return level != nullptr && level->InPlay();
    };
    if (tool->bounceCount <= 0 || !inPlay())
    {
        co_return;
    }
    std::vector<std::shared_ptr<RicochetZombie>> excluded;
    std::shared_ptr<RicochetZombie> current = std::move(source);
    for (std::int32_t i = 0;;)
    {
        // Checks once per frame while paused. If the level disappears meanwhile, the loop ends and
        // the null test below ends the chain.
        while (RunLevel::Source() != nullptr && RunLevel::Source()->Paused())
        {
            co_await Engine::NextFrame{};
        }
        RunLevel* level = RunLevel::Source();
        if (level == nullptr)
        {
            co_return;
        }
        std::shared_ptr<RicochetZombie> next =
            level->GetClosestZombie(*current, tool->radius, excluded);
        if (!next)
        {
            co_return;
        }
        const float distance = glm::length(next->position() - current->position());
        // A distance of 6 at speed 3 takes 2 seconds. A speed of zero or less gives a wait of 0,
        // which also avoids dividing by zero.
        const float wait = tool->speed > 0.0f ? distance / tool->speed : 0.0f;
        co_await Engine::WaitForSeconds{wait};
        // The pointer from before the wait may be stale, so it is fetched again. inPlay() is false
        // without a level, so the code after this test can use the pointer.
        level = RunLevel::Source();
        if (!next->exists() || !inPlay())
        {
            co_return;
        }
        // Read after the wait, so the hit lands where the zombie is now, even if it moved since
        // the travel time was worked out.
        const glm::vec3 at = next->position();
        level->PlayRicochetSound(at);
        // The result is written back, so each bounce scales the damage of the one before. Rounding
        // up keeps a positive damage at 1 or more as long as the modifier is positive: 0.5 * 1
        // gives 1.
        dmgDesc->amount = static_cast<std::int32_t>(
            std::ceil(tool->damageModifier * static_cast<float>(dmgDesc->amount)));
        dmgDesc->hitPoint = at;
        // The descriptor comes from the first hit, so a headshot there would otherwise count for
        // the bounces as well.
        dmgDesc->headshot = false;
        next->OnTakeDamage(*dmgDesc);
        // Calling an empty std::function would throw.
        if (applyAmmoToolsTo)
        {
            applyAmmoToolsTo(*next, at);
        }
        ++i;
        // Play is tested again because the damage or the ammunition just applied may have ended
        // it.
        if (i >= tool->bounceCount || !inPlay())
        {
            co_return;
        }
        // The next search and distance start from the zombie just hit, so the radius applies to
        // each jump and not to the whole chain.
        current = std::move(next);
    }
}

// ---- van ----------------------------------------------------------------------------------

void VanReflectDamage::Apply() const
{
    if (auto* van = RunVan::Source())
    {
        van->ApplyReflectDamageTool(scaleIncrease);
        van->ShowDamageReflectUpgrade(level);
    }
}

std::string VanReflectDamage::GetEffectAmountText() const
{
    return General(scaleIncrease * 100.0f) + "%";
}

RifleCritExtendScale::RifleCritExtendScale(const ValueMap& values)
    : ToolDef(values),
      critChanceScale(GetValue<float>(values, "custom 1", 0.0f)),
      critFactorScale(GetValue<float>(values, "custom 2", 0.0f))
{
}

// Both values are written even when one of them is 0, so a row with only one cell filled resets
// the other scale left by an earlier tool.
void RifleCritExtendScale::Apply() const
{
    Run().rifleCritChanceExtendScale = critChanceScale;
    Run().rifleCritFactorExtendScale = critFactorScale;
}

std::string RifleCritExtendScale::GetDescription() const
{
    const std::string chance = General(critChanceScale * 100.0f);
    const std::string factor = General(critFactorScale * 100.0f);
    // A single value always fills {0}. With a chance of 0 and a factor of 0.5, the text needs
    // "{0}" for the 50, not "{1}". When both are 0, {0} becomes 0.
    if (critChanceScale > 0.0f)
    {
        return critFactorScale > 0.0f ? FillItems(DescriptionText(), {chance, factor})
                                      : FillItems(DescriptionText(), {chance});
    }
    return FillItems(DescriptionText(), {factor});
}

VanHPBoost::VanHPBoost(const ValueMap& values)
    : ToolDef(values), healthIncrease(GetValue<std::int32_t>(values, "custom 1", 0))
{
}

void VanHPBoost::Apply() const
{
    auto* van = RunVan::Source();
    // In the VanTurret mode the boost changes nothing, but ApplyTool has already listed the tool
    // and answers true.
    if (van == nullptr || GameDataManager::gameMode() == GameMode::VanTurret)
    {
        return;
    }
    van->ApplyHpIncreaseTool(healthIncrease);
    van->ShowHealthBoostUpgrade(level);
}

std::string VanHPBoost::GetDescription() const
{
    return FillItems(DescriptionText(), {std::to_string(healthIncrease)});
}

std::string VanHPBoost::GetEffectAmountText() const
{
    return "+" + std::to_string(healthIncrease) + "HP";
}

VanRefillHealth::VanRefillHealth(const ValueMap& values)
    : ToolDef(values), ratio(GetValue<float>(values, "custom 1", 0.0f))
{
}

void VanRefillHealth::Apply() const
{
    if (auto* van = RunVan::Source())
    {
        van->Repair(ratio);
    }
}

std::string VanRefillHealth::GetDescription() const
{
    // The ratio is shown as a percentage: 0.25 fills {0} with 25.
    return FillItems(DescriptionText(), {General(ratio * 100.0f)});
}

std::string VanRefillHealth::GetEffectAmountText() const
{
    return "+" + General(ratio);
}

VanRegenHealth::VanRegenHealth(const ValueMap& values)
    : ToolDef(values), amount(GetValue<float>(values, "custom 1", 0.0f))
{
}

void VanRegenHealth::Apply() const
{
    if (auto* van = RunVan::Source())
    {
        van->ApplyHealthRegenTool(amount);
    }
}

std::string VanRegenHealth::GetDescription() const
{
    return FillItems(DescriptionText(), {General(amount * 100.0f)});
}

std::string VanRegenHealth::GetEffectAmountText() const
{
    return "+" + General(amount * 100.0f) + "%";
}

// ---- gadget -------------------------------------------------------------------------------

Gadget::Gadget(const ValueMap& values)
    : ToolDef(values), gadgetId(GetValue<std::string>(values, "custom 1", {}))
{
}

void Gadget::Apply() const
{
    auto* sniper = RunSniper::Source();
    if (sniper == nullptr)
    {
        return;
    }
    // The sniper answers with the slot, so it has to be asked first; the manager then records the
    // gadget under the same slot. Without a sniper neither of them is changed.
    const std::int32_t slot = sniper->AddGadget(-1, gadgetId, level);
    GameDataManager::instance()->AddGadget(slot, gadgetId, level);
}

std::string Gadget::GetDescription() const
{
    // The text receives the raw gadget id from the table, not a translated name.
    return FillItems(DescriptionText(), {gadgetId});
}

// ---- registry -----------------------------------------------------------------------------

ToolDefPtr MakeTool(std::string_view className, const ValueMap& values)
{
    // "Constants+Gadget" finds the maker "Gadget". A name without the prefix, an unknown class or
    // an empty class cell gives null, which LoadToolDefs logs before it drops the row.
    if (className.substr(0, kClassPrefix.size()) != kClassPrefix)
    {
        return nullptr;
    }
    const auto it = Makers().find(std::string(className.substr(kClassPrefix.size())));
    return it == Makers().end() ? nullptr : it->second(values);
}

void LoadToolDefs()
{
    // Filled separately and moved into ToolDefs at the end, so loading again replaces the old rows
    // and does not append to them. Tools still held elsewhere stay alive through their shared
    // pointers.
    std::map<std::string, std::vector<ToolDefPtr>, std::less<>> fresh;
    LoadCsv("tools",
            [&](Kv4::ParseCsv& csv)
            {
                while (!csv.done())
                {
                    const ValueMap values = ReadRowValues(csv, true);
                    // A missing cell counts as 0, so a row must state at least 1 to be loaded. The
                    // whole row has been read by now, so skipping it leaves the reader at the next
                    // one.
                    if (GetValue<float>(values, "available", 0.0f) < 1.0f)
                    {
                        continue;
                    }
                    const std::string className =
                        std::string(kClassPrefix) + GetValue<std::string>(values, "class", {});
                    ToolDefPtr tool = MakeTool(className, values);
                    if (!tool)
                    {
                        Kv4::Debug::LogErrorf("Missing ToolDef class: {0}", className);
                        continue;
                    }
                    // The position in this list is what FindToolById takes as the level; the level
                    // cell is not compared with it. Rows of one id must therefore come in level
                    // order from 0, and a dropped row moves the later ones down by one.
                    fresh[tool->id].push_back(std::move(tool));
                }
            });
    ToolDefs = std::move(fresh);
}

void LoadToolPoolDefs()
{
    std::map<std::string, std::shared_ptr<ToolPoolDef>, std::less<>> fresh;
    LoadCsv("tool_pools",
            [&](Kv4::ParseCsv& csv)
            {
                while (!csv.done())
                {
                    // A new row object each time, so a column the table lacks leaves the default,
                    // such as weight 0, and not the previous row's value.
                    ToolPoolRow row;
                    Kv4::ParseCsv& c = csv;
                    csv.ReadAll(
                        [&](const std::string& column)
                        {
                            if (column == "pool")
                            {
                                row.poolId = ReadString(c);
                            }
                            else if (column == "tool")
                            {
                                row.toolId = ReadString(c);
                            }
                            else if (column == "weight")
                            {
                                row.weight = ReadInt(c);
                            }
                            else
                            {
                                // Every branch has to consume its cell, or the following columns
                                // would be read from the wrong place.
                                c.Skip();
                            }
                        });
                    // The first row of a pool creates an empty pointer, which is filled below;
                    // later rows add to the same pool, even when they are not adjacent. The key is
                    // used before the row is moved away.
                    auto& pool = fresh[row.poolId];
                    if (!pool)
                    {
                        pool = std::make_shared<ToolPoolDef>();
                    }
                    pool->contents.push_back(std::move(row));
                }
            });
    ToolPoolDefs = std::move(fresh);
}

void InstallToolTableSteps()
{
    SetLoadStep(LoadStep::ToolDefs, &LoadToolDefs);
    SetLoadStep(LoadStep::ToolPoolDefs, &LoadToolPoolDefs);
}

ToolDefPtr FindToolById(std::string_view id, std::int32_t level)
{
    const auto it = ToolDefs.find(id);
    // With three rows, levels 0 to 2 are found and 3 gives null. The negative test stands before
    // the cast to an unsigned type.
    if (it == ToolDefs.end() || level < 0 || static_cast<std::size_t>(level) >= it->second.size())
    {
        return nullptr;
    }
    return it->second[static_cast<std::size_t>(level)];
}

std::shared_ptr<ToolPoolDef> FindToolPoolById(std::string_view id)
{
    const auto it = ToolPoolDefs.find(id);
    return it == ToolPoolDefs.end() ? nullptr : it->second;
}

bool ApplyTool(const ToolDefPtr& tool)
{
    if (!tool)
    {
        return false;
    }
    // A tool that is discarded on use is never offered to the tool list. Any other must be
    // accepted there first, and a refusal leaves the run untouched because Apply has not been
    // called yet.
    if (!tool->discardOnUse && !GameDataManager::instance()->AddTool(tool))
    {
        return false;
    }
    tool->Apply();
    // True means that Apply was called, not that it found a sniper, turrets or a van to act on.
    return true;
}

}  // namespace Constants
