/*
 * Holds one rifle's table data and answers what a shot does, how it looks and how it sounds. Load
 * reads a table row and keeps most numbers in masked slots, with each member remembering the index
 * of its slot. The damage, crit and accuracy queries start from those base values and add the
 * bonuses of the current run at the time of the call, so results may change between calls. A
 * mounted machine gun replaces the base damage, recoil and fire rate, and rage, railgun and
 * machine-gun modes take precedence over the rifle's own trail.
 */
#include "game/Rifle.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <utility>

#include "data/EnumCells.h"
#include "data/GameDataManager.h"
#include "data/GameGlobals.h"
#include "data/MetaText.h"
#include "data/RunHooks.h"
#include "data/TableCells.h"
#include "data/ToolDefs.h"
#include "foundation/Debug.h"
#include "foundation/ParseCsv.h"
#include "gadgets/MachineGunController.h"
#include "game/Effector.h"
#include "game/GameAssets.h"
#include "game/RunModifiers.h"
#include "platform/engine/Random.h"
#include "platform/engine/Transform.h"

namespace
{
// Matches what Load adds: 3 mode flags plus 13 numeric columns, one slot each, make 16. A new
// masked column has to raise this number.
constexpr int kMaskedSlots = 16;

// A new trail needs a row here to be readable from the table, and its own case in
// GetShotTrailPrefab and GetShotFoley; without one it looks and sounds like a bullet.
constexpr std::array<std::pair<std::string_view, Rifle::Trail>, 3> kTrailNames{{
    {"Bullet", Rifle::Trail::Bullet},
    {"Laser", Rifle::Trail::Laser},
    {"Magic", Rifle::Trail::Magic},
}};
constexpr std::array<std::pair<std::string_view, Rifle::ZoomSound>, 3> kZoomSoundNames{{
    {"Mechanical", Rifle::ZoomSound::Mechanical},
    {"Servo", Rifle::ZoomSound::Servo},
    {"SciFi", Rifle::ZoomSound::SciFi},
}};

// What the run's ammunition sees of an effector it is applied to.
class EffectorShotTarget final : public Constants::ShotTarget
{
public:
    // Keeps only a reference, so the adapter must not outlive the effector it wraps.
    explicit EffectorShotTarget(Effector& effector) : effector_(effector) {}
    glm::vec3 position() const override
    {
        const auto* t = effector_.transform();
        // An effector without a transform reports the world origin.
        return t != nullptr ? t->position() : glm::vec3(0.0f);
    }
    void OnAreaEffectEnter(std::shared_ptr<const Constants::AreaEffectDef> def,
                           glm::vec3 position) override
    {
        effector_.OnAreaEffectEnter(def, position);
    }

private:
    Effector& effector_;
};

}  // namespace

Rifle::~Rifle() = default;

std::string Rifle::ToString() const
{
    // Level 3 of a product "abc" gives "abc[3]".
    return _productID + "[" + std::to_string(level()) + "]";
}

std::string Rifle::name() const
{
    // The text key is the product id plus a suffix, so renaming a product id also requires new
    // keys in the text table.
    return Constants::MetaText::GetText("endless_text", _productID + "_name");
}

std::string Rifle::description() const
{
    return Constants::MetaText::GetText("endless_text", _productID + "_description");
}

void Rifle::Load(Kv4::ParseCsv& csv)
{
    _data.Initialise(kMaskedSlots);
    // The three mode flags have no column in the table; they get their slots here and start at 0.
    _slotUseLaser = _data.Add(std::int32_t{0});
    _slotRailgun = _data.Add(std::int32_t{0});
    _slotRage = _data.Add(std::int32_t{0});
    // Both helpers put the value into _data and only the slot's index into the member. The order
    // of columns in the table therefore does not matter.
    auto readFloat = [&](int& slot) { slot = ObscureDataHelper::ReadFloatSlot(_data, csv); };
    auto readInt = [&](int& slot) { slot = ObscureDataHelper::ReadIntSlot(_data, csv); };
    csv.ReadAll(
        [&](const std::string& column)
        {
            if (column == "id")
            {
                id = Constants::ReadInt(csv);
            }
            else if (column == "pid")
            {
                _productID = Constants::ReadString(csv);
            }
            else if (column == "level")
            {
                readInt(_slotLevel);
            }
            else if (column == "tokens")
            {
                readInt(_slotTokens);
            }
            else if (column == "available")
            {
                _available = Constants::ReadBool(csv);
            }
            else if (column == "min rank")
            {
                _minRank = Constants::ReadInt(csv);
            }
            else if (column == "prefab")
            {
                _prefabName = Constants::ReadString(csv);
            }
            else if (column == "icon")
            {
                _icon = Constants::ReadString(csv);
            }
            else if (column == "reticle")
            {
                reticle = Constants::ReadInt(csv);
            }
            else if (column == "trail")
            {
                _trail = Constants::ReadEnumCell(csv, kTrailNames, Trail::Bullet, column);
            }
            else if (column == "zoom sound")
            {
                _zoomSound =
                    Constants::ReadEnumCell(csv, kZoomSoundNames, ZoomSound::Mechanical, column);
            }
            else if (column == "base damage")
            {
                readInt(_slotDamage);
            }
            else if (column == "base fire rate")
            {
                readFloat(_slotFireRate);
            }
            else if (column == "base clip size")
            {
                // Read as a byte but widened before it is stored, so the slot has the same 32-bit
                // type as the other integers.
                _slotClip = _data.Add(static_cast<std::int32_t>(csv.ReadByte(0)));
            }
            else if (column == "base reload time")
            {
                readFloat(_slotReloadTime);
            }
            else if (column == "base reload drift")
            {
                readFloat(_slotReloadDrift);
            }
            else if (column == "base recoil")
            {
                readFloat(_slotRecoil);
            }
            else if (column == "base bullet thickness")
            {
                readFloat(_slotBulletThickness);
            }
            else if (column == "base crit chance")
            {
                readFloat(_slotCritChance);
            }
            else if (column == "base crit factor")
            {
                readFloat(_slotCritFactor);
            }
            else if (column == "min zoom")
            {
                readFloat(_slotMinZoom);
            }
            else if (column == "zoom mult")
            {
                readFloat(_slotZoomMult);
            }
            else if (column == "disabled" || column == "rarity" || column == "dps")
            {
                // Known columns that the rifle does not keep. They are skipped without the error
                // below, and the cell is still consumed so that reading goes on with the next one.
                csv.Skip();
            }
            else
            {
                // An unknown column is reported but does not stop the load; the remaining columns
                // are still read.
                Kv4::Debug::LogErrorf("Unknown csv: {0}", column);
                csv.Skip();
            }
        });
}

// ---- machine-gun override ------------------------------------------------------------------

std::int32_t Rifle::baseDamage() const
{
    // The machine gun's damage is cut to a whole number, so 12.7 becomes 12.
    return _machineGun ? static_cast<std::int32_t>(_machineGun->Damage()) : Int(_slotDamage);
}

void Rifle::SetMachineGun(std::shared_ptr<const MachineGunGadgetData> gunData,
                          Engine::Handle<Engine::Component> gunModel)
{
    // While this controller is held, base damage, recoil and fire rate come from it and not from
    // the table slots.
    _machineGun = std::make_shared<MachineGunController>(std::move(gunData), std::move(gunModel));
}

void Rifle::ClearMachineGun()
{
    // The controller gets its Cleanup call before it is released. Calling this with no machine gun
    // mounted does nothing.
    if (_machineGun)
    {
        _machineGun->Cleanup();
    }
    _machineGun.reset();
}

float Rifle::GetRecoil() const
{
    return _machineGun ? _machineGun->Recoil() : baseRecoil();
}

float Rifle::GetModifiedFireRate() const
{
    return _machineGun ? _machineGun->FireRate() : baseFireRate();
}

// ---- run and perk modifiers ----------------------------------------------------------------

float Rifle::GetAdjustedAccuracy() const
{
    const RunModifiers run = RunModifiers::Current();
    // The two bonuses are added together before scaling, so they do not compound: a thickness of
    // 0.2 with bonuses of 0.1 and 0.15 gives 0.2 * 1.25 = 0.25.
    return bulletThickness() *
           (1.0f + run.scales.accuracyScale + run.Perk("perk_rifle_accuracy_increase"));
}

float Rifle::GetCritChance() const
{
    const RunModifiers run = RunModifiers::Current();
    const float c = critChance();
    // The bonuses are relative to the rifle's own chance: 0.10 with bonuses of 0.2 and 0.3 gives
    // 0.15, not 0.60. A rifle with no base chance gains nothing from them.
    return c +
           (run.scales.rifleCritChanceExtendScale + run.Perk("perk_rifle_crit_chance_increase")) *
               c;
}

float Rifle::GetCritFactor() const
{
    const RunModifiers run = RunModifiers::Current();
    // Scaled in the same relative way: a factor of 2 with bonuses totalling 0.25 becomes 2.5.
    const float f = critFactor();
    return f +
           (run.scales.rifleCritFactorExtendScale + run.Perk("perk_rifle_crit_mult_increase")) * f;
}

// Builds the damage in a fixed order: base or override, run bonuses, crit, headshot, rage, and
// rounding at the very end. A base of 100 with bonuses of 0.25 gives 125, and a crit factor of 2
// makes that 250 before the headshot and rage factors are applied.
std::int32_t Rifle::GetModifiedDamage(bool headshot, bool critical, bool rage) const
{
    const RunModifiers run = RunModifiers::Current();
    float b = static_cast<float>(baseDamage());
    // Zero means no override, so an override cannot be used to force zero damage. When set, it
    // replaces the base and skips the run bonuses and the crit, but headshot and rage still
    // multiply it.
    if (run.damageOverride != 0)
    {
        b = static_cast<float>(run.damageOverride);
    }
    else if (!machineGunMode())
    {
        b += b * (run.scales.damageScale + run.RunPerk("perk_rifle_dmg_increase"));
        if (critical)
        {
            b *= GetCritFactor();
        }
    }
    if (headshot)
    {
        b *= Constants::GameGlobals::headshotMultiplier;
    }
    if (rage)
    {
        b *= Constants::GameGlobals::rageDamageMod;
    }
    // Rounds up once, after all the factors, so fractions are not lost between steps and a small
    // positive damage still gives at least 1.
    return static_cast<std::int32_t>(std::ceil(b));
}

bool Rifle::RollForCrit() const
{
    // Each call draws a new random number, so two calls for the same shot can disagree. Roll once
    // and pass the result to GetModifiedDamage.
    return Engine::Random::value() < GetCritChance();
}

void Rifle::ApplyAmmoToolsTo(Effector& target, glm::vec3 hitPoint) const
{
    const GameDataManager::ChapterData* run = RunModifiers::ChapterRun();
    if (run == nullptr)
    {
        return;
    }
    // The adapter lives on the stack for this call only, so an ammo tool must not keep a reference
    // to its target.
    EffectorShotTarget shotTarget(target);
    // Resolves to the ShotTarget overload, as the adapter is not an Effector; it does not call
    // itself.
    ApplyAmmoToolsTo(shotTarget, hitPoint);
}

void Rifle::ApplyAmmoToolsTo(Constants::ShotTarget& target, glm::vec3 hitPoint) const
{
    const GameDataManager::ChapterData* run = RunModifiers::ChapterRun();
    if (run == nullptr)
    {
        return;
    }
    // A copy: a tool's effect may change the run's list.
    const auto tools = run->ammoTools;
    for (const auto& tool : tools)
    {
        // The list may hold empty entries. The copied smart pointers also keep a tool alive when
        // its own effect removes it from the run.
        if (tool)
        {
            tool->ApplyAmmoToShot(target, hitPoint);
        }
    }
}

// ---- looks -----------------------------------------------------------------------------------

void Rifle::GetShotTrailPrefabs(const GameAssets& assets,
                                std::vector<Engine::Handle<Engine::GameObject>>& results) const
{
    // Fills the list with every trail that applies at once, modes first and then ammunition in the
    // run's order. With rage active and two freezing ammo tools it holds the rage trail and one
    // frost trail.
    results.clear();
    auto add = [&](const Engine::Handle<Engine::GameObject>& prefab)
    {
        // Several tools can share an effect type, so a prefab already in the list is not added
        // again.
        if (std::find(results.begin(), results.end(), prefab) == results.end())
        {
            results.push_back(prefab);
        }
    };
    if (rageMode())
    {
        add(assets.rageTracePrefab);
    }
    if (railgunMode())
    {
        add(assets.railTracePrefab);
    }
    if (machineGunMode())
    {
        add(assets.machinegunTracePrefab);
    }
    if (const GameDataManager::ChapterData* run = RunModifiers::ChapterRun())
    {
        for (const auto& tool : run->ammoTools)
        {
            // The cast also gives null for an empty entry, so that needs no separate test.
            const auto* explosive = dynamic_cast<const Constants::ExplosionAmmo*>(tool.get());
            if (explosive == nullptr)
            {
                continue;
            }
            switch (explosive->effectType)
            {
                case EffectType::Frozen:
                    add(assets.frostTracePrefab);
                    break;
                case EffectType::Zapped:
                    add(assets.electricTracePrefab);
                    break;
                case EffectType::Burned:
                    add(assets.fireTracePrefab);
                    break;
                // Explosive ammo with any other effect adds no trail of its own.
                default:
                    break;
            }
        }
    }
    // The result thus always has at least one entry. This fallback is the bullet trail even for a
    // laser or magic rifle, whose own trail comes from GetShotTrailPrefab.
    if (results.empty())
    {
        results.push_back(assets.bulletTracePrefab);
    }
}

Engine::Handle<Engine::GameObject> Rifle::GetShotTrailPrefab(const GameAssets& assets) const
{
    // Picks a single trail, and the order of the tests is the priority: rage, then railgun, then
    // machine gun, then the rifle's own. The run's ammunition plays no part here.
    if (rageMode())
    {
        return assets.rageTracePrefab;
    }
    if (railgunMode())
    {
        return assets.railTracePrefab;
    }
    if (machineGunMode())
    {
        return assets.machinegunTracePrefab;
    }
    switch (_trail)
    {
        case Trail::Laser:
            return assets.laserTracePrefab;
        case Trail::Magic:
            return assets.magicTracePrefab;
        default:
            return assets.bulletTracePrefab;
    }
}

Audio::Clip* Rifle::GetShotFoley(const GameAssets& assets, bool bFirstPerson) const
{
    // Chooses between the two recordings of a sound, one for the player's own view and one for
    // onlookers.
    auto pick = [bFirstPerson](const GameAssets::Sound& first, const GameAssets::Sound& third)
    { return bFirstPerson ? first.get() : third.get(); };
    if (rageMode())
    {
        return pick(assets.rageFoley1stPerson, assets.rageFoley3rdPerson);
    }
    if (railgunMode())
    {
        return pick(assets.railFoley1stPerson, assets.railFoley3rdPerson);
    }
    if (machineGunMode())
    {
        // No clip is supplied in machine-gun mode, so callers must accept null. Rage and railgun
        // are tested first and still give a sound when they are active together with the machine
        // gun.
        return nullptr;
    }
    switch (_trail)
    {
        case Trail::Laser:
            return pick(assets.laserFoley1stPerson, assets.laserFoley3rdPerson);
        case Trail::Magic:
            return pick(assets.magicFoley1stPerson, assets.magicFoley3rdPerson);
        default:
            return pick(assets.bulletFoley1stPerson, assets.bulletFoley3rdPerson);
    }
}

Audio::Clip* Rifle::GetZoomClip(const GameAssets& assets) const
{
    switch (_zoomSound)
    {
        case ZoomSound::Servo:
            return assets.techZoomClip.get();
        case ZoomSound::SciFi:
            return assets.sciFiZoomClip.get();
        // Covers the mechanical sound and any value without a case of its own.
        default:
            return assets.zoomClip.get();
    }
}

std::shared_ptr<Rifle> Rifle::Clone() const
{
    auto copy = std::make_shared<Rifle>(*this);
    // Copying the object is not enough for the masked values: the clone's store is set up again
    // from this one through Initialise. The slot indices are copied as they are, so both stores
    // must keep the same layout.
    copy->_data.Initialise(_data);
    return copy;
}
