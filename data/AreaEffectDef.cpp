/*
 * Turns rows of the area effect table into definitions, registers them by name hash and in table
 * order, and works out their damage. LoadAreaEffects drives the loading: LoadDefs reads the rows
 * through AreaEffectDef::Load, then rows with a repeated hash are dropped and both global
 * registries are replaced. ReadDamage splits the damage cell into a kind and a number, which
 * GetEffectiveDamage later combines with the rifle damage supplied through the
 * sniperRifleBaseDamage hook.
 */
#include "data/AreaEffectDef.h"

#include <array>
#include <utility>

#include "data/EnumCells.h"
#include "data/TableCells.h"
#include "foundation/Debug.h"
#include "platform/engine/Format.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/Resources.h"

namespace Constants
{
namespace
{
// Explosion has to stay first, since ReadExactEnum falls back to the first entry. An enum member
// left out here cannot be read from the table and prints as empty text.
constexpr std::array<std::pair<std::string_view, AreaEffectType>, 6> kAreaEffectTypeNames{{
    {"Explosion", AreaEffectType::Explosion},
    {"Freeze", AreaEffectType::Freeze},
    {"BigHead", AreaEffectType::BigHead},
    {"Boogie", AreaEffectType::Boogie},
    {"Electric", AreaEffectType::Electric},
    {"Fire", AreaEffectType::Fire},
}};

// Exact member names; an empty cell is logged and gives the first member.
template <class E, std::size_t N>
E ReadExactEnum(Kv4::ParseCsv& csv, const std::array<std::pair<std::string_view, E>, N>& names,
                std::string_view column, std::string_view typeName)
{
    const std::string text = csv.ReadString({});
    if (text.empty())
    {
        Kv4::Debug::LogErrorf("Enum parameter '{0}' cannot be null or empty (type: {1})",
                              std::string(column), std::string(typeName));
        return names[0].second;
    }
    E out = names[0].second;
    if (!MatchEnumText<E>(text, names, false, out))
    {
        detail::LogUnknownMember(column, text);
        return names[0].second;
    }
    return out;
}

template <class E, std::size_t N>
std::string_view NameOf(const std::array<std::pair<std::string_view, E>, N>& names, E v)
{
    for (const auto& [name, value] : names)
    {
        if (value == v)
        {
            return name;
        }
    }
    return {};
}

// The first character picks the kind: "25" is Absolute 25, "p10" is RelativeIncrease 10 and "x3"
// is RelativeMultiplier 3. With a rifle base of 40, GetEffectiveDamage turns these into 25, 50 and
// 120.
void ReadDamage(Kv4::ParseCsv& csv, AreaEffectDef& def)
{
    const std::string text = csv.ReadString({});
    if (text.empty())
    {
        // An empty cell leaves kind and number as they were, Absolute and 0 on a fresh definition.
        return;
    }
    std::string_view number = text;
    def.damageDefinitionType = DamageDefType::Absolute;
    if (text[0] == 'p')
    {
        def.damageDefinitionType = DamageDefType::RelativeIncrease;
        number.remove_prefix(1);
    }
    else if (text[0] == 'x')
    {
        def.damageDefinitionType = DamageDefType::RelativeMultiplier;
        number.remove_prefix(1);
    }
    std::int32_t v = 0;
    if (!Engine::Invariant::TryParseInt32(number, v))
    {
        Kv4::Debug::LogErrorf("area effect '{0}': damage '{1}' is not an integer", def.name, text);
        // The kind chosen above stays, so "xabc" becomes a multiplier of 0 and "pabc" adds nothing
        // to the base.
        v = 0;
    }
    def.damageParam = v;
}

}  // namespace

void AreaEffectDef::Load(Kv4::ParseCsv& csv)
{
    csv.ReadAll(
        [&](const std::string& column)
        {
            if (column == "name")
            {
                name = csv.ReadString({});
                // Kept in step with the name because LoadAreaEffects registers by this hash.
                hash = StableHash(name);
            }
            else if (column == "type")
            {
                type = ReadExactEnum(csv, kAreaEffectTypeNames, column, "AreaEffectType");
            }
            else if (column == "trig_r")
            {
                csv.Read(triggerRadius);
            }
            else if (column == "fx_r")
            {
                csv.Read(effectRadius);
            }
            else if (column == "dmg_t")
            {
                damageType = ReadExactEnum(csv, kDamageTypeNames, column, "DamageType");
            }
            else if (column == "dmg")
            {
                ReadDamage(csv, *this);
            }
            else if (column == "dist_a")
            {
                csv.Read(distanceAttenuation);
            }
            else if (column == "in_r")
            {
                csv.Read(innerRadius);
            }
            else if (column == "phys_strength")
            {
                csv.Read(physicsStrengthOverride);
            }
            else if (column == "phys_vert")
            {
                csv.Read(physicsVerticalityOverride);
            }
            else if (column == "dur")
            {
                csv.Read(duration);
            }
            else if (column == "freq")
            {
                csv.Read(frequency);
            }
            else if (column == "prefab")
            {
                prefabName = csv.ReadString({});
                // An empty cell skips the lookup and leaves the handle empty; otherwise the
                // template is loaded while the table is still being read.
                prefab = prefabName.empty() ? nullptr : Engine::Resources::Load(prefabName);
            }
            else if (column == "cust")
            {
                csv.Read(custom);
            }
            else if (column == "cust2")
            {
                csv.Read(custom2);
            }
            else if (column == "index" || column == "disabled")
            {
                csv.Skip();
            }
            else
            {
                Kv4::Debug::LogErrorf("Unknown csv: {0}", column);
                csv.Skip();
            }
        });
}

std::int32_t AreaEffectDef::GetEffectiveDamage() const
{
    // The hook is tested before the call because calling an empty std::function throws. Absolute
    // damage returns here without asking for the rifle.
    if (damageDefinitionType == DamageDefType::Absolute || !sniperRifleBaseDamage)
    {
        return damageParam;
    }
    const std::optional<std::int32_t> base = sniperRifleBaseDamage();
    if (!base)
    {
        return damageParam;
    }
    return damageDefinitionType == DamageDefType::RelativeMultiplier ? *base * damageParam
                                                                     : *base + damageParam;
}

std::shared_ptr<AreaEffectDef> AreaEffectDef::FindByName(std::string_view n)
{
    for (const auto& def : areaEffectList)
    {
        if (def->name == n)
        {
            return def;
        }
    }
    return nullptr;
}

std::string AreaEffectDef::ToString() const
{
    // The dmg entry is the bare parameter without its kind, so "3", "p3" and "x3" look alike in
    // this text.
    return Engine::Format(
        "name={0} type={1} trig_r={2} fx_r={3} dmg_t={4} dmg={5} dur={6} freq={7}", name,
        NameOf(kAreaEffectTypeNames, type), triggerRadius, effectRadius,
        NameOf(kDamageTypeNames, damageType), damageParam, duration, frequency);
}

std::shared_ptr<AreaEffectDef> FindAreaEffect(std::int32_t hash)
{
    // Searched with find, since operator[] would insert a null entry for an unknown hash.
    const auto it = areaEffects.find(hash);
    return it == areaEffects.end() ? nullptr : it->second;
}

void LoadAreaEffects()
{
    // Both registries are built in locals and moved over at the end, so the globals keep the old
    // table until the new one is complete. Old definitions live on while an AreaEffectInstance
    // still shares them.
    DefList<AreaEffectDef> list;
    LoadDefs("area_effects", list);
    std::map<std::int32_t, std::shared_ptr<AreaEffectDef>> byHash;
    DefList<AreaEffectDef> registered;
    for (auto& def : list)
    {
        // emplace leaves an existing entry alone, so the first row with a hash wins and a later
        // one enters neither the map nor the list.
        if (!byHash.emplace(def->hash, def).second)
        {
            Kv4::Debug::LogError("LoadAreaEffects: hash collision detected");
            continue;
        }
        registered.push_back(def);
    }
    areaEffects = std::move(byHash);
    areaEffectList = std::move(registered);
}

}  // namespace Constants
