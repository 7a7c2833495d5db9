#pragma once
// One level of one rifle product, read from a row of table "rifles": its base numbers, its
// looks and the flags that rage, tools and gadgets switch on during a run. The getters apply
// the chapter run's modifiers and the player's perks; a machine-gun gadget may stand in for
// the rifle's damage, fire rate and recoil while it is on.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "data/Commodity.h"
#include "data/Constants.h"
#include "foundation/ObscureData.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"

class Effector;
class GameAssets;
class MachineGunController;
class MachineGunGadgetData;
namespace Constants
{
class Ricochet;
class ShotTarget;
}  // namespace Constants
namespace Audio
{
class Clip;
}

class Rifle : public Constants::Commodity, public Constants::ConstantsDef
{
public:
    enum class Trail : std::int32_t
    {
        Bullet = 0,
        Laser = 1,
        Magic = 2,
    };
    enum class ZoomSound : std::int32_t
    {
        Mechanical = 0,
        Servo = 1,
        SciFi = 2,
    };

    Rifle() = default;
    ~Rifle() override;

    // ---- commodity ----
    std::string ToString() const;
    std::string productID() const override { return _productID; }
    bool available() const override { return _available; }
    // The texts of productID + "_name" / "_description" in volume "endless_text".
    std::string name() const override;
    Constants::ProductType productType() const override { return Constants::ProductType::Rifle; }
    std::string icon() const override { return _icon; }
    std::string description() const override;

    // Reads one row; a column the row lacks leaves its number 0.
    void Load(Kv4::ParseCsv& csv) override;

    // ---- plain reads ----
    std::int32_t minRank() const { return _minRank; }
    const std::string& prefabName() const { return _prefabName; }
    Trail trail() const { return _trail; }
    ZoomSound zoomSound() const { return _zoomSound; }
    std::int32_t level() const { return Int(_slotLevel); }
    std::int32_t tokens() const { return Int(_slotTokens); }
    float bulletThickness() const { return Float(_slotBulletThickness); }
    std::int32_t ammoClip() const { return Int(_slotClip); }
    float critChance() const { return Float(_slotCritChance); }
    float critFactor() const { return Float(_slotCritFactor); }
    float reloadTime() const { return Float(_slotReloadTime); }
    float reloadDrift() const { return Float(_slotReloadDrift); }
    float baseRecoil() const { return Float(_slotRecoil); }
    float minZoom() const { return Float(_slotMinZoom); }
    float zoom() const { return Float(_slotZoomMult); }
    float baseFireRate() const { return Float(_slotFireRate); }
    bool useLaser() const { return Int(_slotUseLaser) != 0; }
    void SetUseLaser(bool on) { SetInt(_slotUseLaser, on ? 1 : 0); }
    bool railgunMode() const { return Int(_slotRailgun) != 0; }
    void SetRailgunMode(bool on) { SetInt(_slotRailgun, on ? 1 : 0); }
    bool rageMode() const { return Int(_slotRage) != 0; }
    void SetRageMode(bool on) { SetInt(_slotRage, on ? 1 : 0); }

    // ---- machine-gun override ----
    // The override's damage with its fraction dropped while one is on, else the damage.
    std::int32_t baseDamage() const;
    bool machineGunMode() const { return static_cast<bool>(_machineGun); }
    MachineGunController* machineGun() const { return _machineGun.get(); }
    // `gunModel`: the van's minigun model, or empty for the hand-held gun.
    void SetMachineGun(std::shared_ptr<const MachineGunGadgetData> gunData,
                       Engine::Handle<Engine::Component> gunModel);
    void ClearMachineGun();
    float GetRecoil() const;
    float GetModifiedFireRate() const;

    // ---- run and perk modifiers ----
    // The radius of the shot's sphere cast.
    float GetAdjustedAccuracy() const;
    float GetCritChance() const;
    float GetCritFactor() const;
    std::int32_t GetModifiedDamage(bool headshot, bool critical, bool rage) const;
    bool RollForCrit() const;
    // Every ammunition tool of the run, in order, applied to the target at the hit point.
    void ApplyAmmoToolsTo(Effector& target, glm::vec3 hitPoint) const;
    void ApplyAmmoToolsTo(Constants::ShotTarget& target, glm::vec3 hitPoint) const;

    // ---- looks, from the level's asset set ----
    // The traces of a shot, each once: rage, piercing, machine gun, then the elemental traces
    // of the run's explosive ammunition; the bullet trace when none applies.
    void GetShotTrailPrefabs(const GameAssets& assets,
                             std::vector<Engine::Handle<Engine::GameObject>>& results) const;
    Engine::Handle<Engine::GameObject> GetShotTrailPrefab(const GameAssets& assets) const;
    // Null while a machine gun is on (its own loop plays).
    Audio::Clip* GetShotFoley(const GameAssets& assets, bool bFirstPerson) const;
    Audio::Clip* GetZoomClip(const GameAssets& assets) const;

    // A copy with its own masked values: the sniper plays with one, so the table's record
    // never changes in play.
    std::shared_ptr<Rifle> Clone() const;

    std::int32_t id = 0;
    std::int32_t reticle = 0;
    std::shared_ptr<const Constants::Ricochet> ricochetTool;

private:
    std::int32_t Int(int slot) const { return slot < 0 ? 0 : _data.GetInt(slot); }
    float Float(int slot) const { return slot < 0 ? 0.0f : _data.GetFloat(slot); }
    void SetInt(int slot, std::int32_t v) { _data.Update(slot, v); }

    std::shared_ptr<MachineGunController> _machineGun;
    std::string _productID;
    bool _available = false;
    std::int32_t _minRank = 0;
    std::string _icon;
    std::string _prefabName;
    Trail _trail = Trail::Bullet;
    ZoomSound _zoomSound = ZoomSound::Mechanical;

    mutable ObscureData _data;
    int _slotDamage = -1, _slotBulletThickness = -1, _slotClip = -1, _slotReloadTime = -1,
        _slotReloadDrift = -1, _slotRecoil = -1, _slotMinZoom = -1, _slotZoomMult = -1,
        _slotFireRate = -1, _slotUseLaser = -1, _slotRailgun = -1, _slotRage = -1, _slotTokens = -1,
        _slotLevel = -1, _slotCritChance = -1, _slotCritFactor = -1;
};

using RiflePtr = std::shared_ptr<Rifle>;
