#pragma once
// The base of an actor that fires a rifle: it turns a ray into a sphere cast, sorts and
// processes the hits into damage events for the hit actors, keeps the fire timer and the shot
// count, shows the shot's effects and answers the reload time, clip, fire interval and recoil
// of its rifle for the chapter run and the player's perks. It is also the agent through which
// the gadget wheel loads, activates and launches gadgets, and the receiver of afflictions.
//
// [SECTION] shot   [SECTION] afflictions   [SECTION] lasers   [SECTION] gadget agent

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "data/ChapterDef.h"
#include "data/DamageType.h"
#include "data/GameDataManager.h"
#include "data/RunHooks.h"
#include "foundation/ObscureData.h"
#include "foundation/Routable.h"
#include "gadgets/GadgetWheel.h"
#include "game/Effector.h"
#include "game/Rifle.h"
#include "platform/engine/Handle.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"

namespace Render
{
class LineRenderer;
}
namespace GameFlow
{
class EnemyTarget;
}
namespace Audio
{
class Clip;
}

// The result of one shot, owned by the caller.
struct ShootResult
{
    struct DamageFx
    {
        glm::vec3 point{0.0f};
        glm::vec3 normal{0.0f};
        const PhysicProperties* physicsProperty = nullptr;
    };

    // Some processed hit struck neither an actor nor a scripted object.
    bool miss = false;
    std::int32_t ammoUsed = 0;
    bool needReload = false;
    // The head-shot flag of the last processed hit.
    bool headshot = false;
    // One entry per processed hit; none when the cast hit nothing.
    std::optional<std::vector<DamageFx>> hitFX;
};

enum class ShooterEvent : std::int16_t
{
    HitBySixteen = 0,
    Stunned = 1,
    HitByEight = 2,
    ForcedLaser = 3,
    Dazzled = 4,
    Jammed = 5,
    XRay = 6,
};

enum class ShooterConditionFlags : std::uint8_t
{
    None = 0,
    Sixteen = 1,
    Stunned = 2,
    Eight = 4,
    ForcedLaser = 8,
    Dazzled = 16,
    Jammed = 32,
    XRay = 64,
};

// A spawned shot trace told where its shot ended.
class ShotTraceTarget
{
public:
    virtual ~ShotTraceTarget() = default;
    virtual void Configure(glm::vec3 end) = 0;
};

// Spawns each trail template pooled at `start`, looking at `end`, stretched along its forward
// axis to the shot's length and told where the shot ended; a template that cannot be spawned is
// logged and skipped.
void SpawnShotTrail(std::span<const Engine::Handle<Engine::GameObject>> templates,
                    glm::vec3 start, glm::vec3 end);

class Shooter : public GameAgent, public GadgetController, public GadgetAgent, public Signals
{
public:
    struct ShooterSignal
    {
        ShooterEvent shooterEvent = ShooterEvent::HitBySixteen;
        float duration = 0;
        float custom = 0;
        // "{event} for {duration} seconds, extra: {custom}".
        std::string ToString() const;
    };

    enum class LaserType : std::int32_t
    {
        None = 0,
        Sniper = 1,
        Thief = 2,
    };

    static constexpr int RIFLE_SOUND_PRIORITY = 140;
    static constexpr int RIFLE_IMPACT_SOUND_PRIORITY = 90;
    static constexpr int kNumMainGadgets = Constants::kNumMainGadgets;
    static constexpr std::int16_t NO_NET_ID = -2;
    static constexpr int MAX_FX = 5;
    static constexpr glm::vec3 DRONE_OFFSET{2.0f, 0.0f, 2.0f};

    // Every live shooter in creation order.
    static inline std::vector<Shooter*> shooters;

    ~Shooter() override;

    // ---- scene parts ----
    glm::vec3 traceOffset{0.0f};
    Engine::Handle<Engine::GameObject> traceLocator;
    Engine::Handle<Render::LineRenderer> sniperLaser;
    Engine::Handle<Render::LineRenderer> thiefLaser;
    // The point and direction from which gadgets launch and lasers shine.
    Engine::Handle<Engine::GameObject> observedTransform;
    // Where gadgets leave from: the observed transform (null while the scene has none).
    Engine::Transform* LaunchPosition() const
    {
        return observedTransform ? observedTransform->transform() : nullptr;
    }

    // The enemies' ricochet side of a zombie's root effector; installed by the enemies. Without
    // it no shot ricochets.
    static inline std::function<std::shared_ptr<Constants::RicochetZombie>(Effector& root)>
        ricochetZombieOf;
    // Plays a sound on the level's dub bus at a priority and answers its cookie (-1: none);
    // installed by the audio side. Without it the shot and gadget sounds are not heard.
    static inline std::function<int(const Audio::Clip& clip, int priority)> dubPlayer;

    // ---- rifle ----
    const RiflePtr& rifle() const { return _rifle; }
    void SetRifle(RiflePtr rifle) { _rifle = std::move(rifle); }
    // A missing rifle is logged and leaves the current one.
    void InitialiseRifle(RiflePtr selectedRifle);
    // The sniper's copy of the rifle of that series and level; an id naming no rifle is
    // logged and nothing is equipped. True when a rifle was equipped.
    bool EquipRifle(std::string_view rifleId, int level);

    // [SECTION] shot
    // One shot along the ray; nothing inside it escapes.
    ShootResult Shoot(const Render::Ray& ray);
    // The shot's sphere cast, hits unsorted; true when it hit anything.
    bool ShootRaycast(const Render::Ray& ray, std::vector<Physics::RaycastHit>& hits);
    bool ShootAutoRaycast(const Render::Ray& ray, Physics::RaycastHit& hit) const;
    bool FiringPlaceableGadget() const;
    ShootResult ProcessRaycastHits(const Render::Ray& ray, std::vector<Physics::RaycastHit>& hits,
                                   DamageType damageType, bool useDamage);
    void ApplyDamage(const std::string& debugTag, Effector& e, DamageDescriptor& dmgDesc);

    float GetReloadTime() const;
    std::int32_t GetAmmoClip() const;
    float GetNextShotTime() const;
    float GetRemainingShotTime() const { return Float(_slotFireTimer); }
    float GetRecoil() const;
    std::int32_t UpdateShotCount(std::int32_t shotsFired);
    std::int32_t shotCount() const { return Int(_slotShotCount); }
    void SetShotCount(std::int32_t count) { _data.Update(_slotShotCount, count); }
    bool reloading() const { return Int(_slotReloading) != 0; }
    void SetReloading(bool on) { _data.Update(_slotReloading, std::int32_t{on ? 1 : 0}); }
    bool canFire() const { return !reloading() && GetRemainingShotTime() <= 0; }
    bool canReload() const { return !reloading() && !GadgetLoaded(); }
    float damageMultiplier() const { return Float(_slotDamageMultiplier); }
    void SetDamageMultiplier(float m) { _data.Update(_slotDamageMultiplier, m); }
    bool isInRage() const { return _isInRage; }

    void PlayShotFx();
    void PlayShootSfx(const std::string& tag);
    void ShowImpactFX(const ShootResult& sr);
    void ShowShotTrail(const ShootResult& sr);

    virtual void PlayUpdate(float deltaTime);
    virtual void PlayEnd();

    bool IsLookingAt(const Engine::Transform* p, float dotAccuracy) const;
    float GetAimDot(glm::vec3 p) const;
    // The enemy's transformed collider when it has one, else the enabled hit collider lying
    // most nearly along the ray; null without an enemy or an enabled collider.
    static Physics::Collider* FindClosestCollider(const Render::Ray& ray,
                                                  GameFlow::EnemyTarget* enemy);

    static Shooter* FindWithPlayerID(int playerId);
    static Shooter* FindWithPawnID(int pawnID);

    // On first read takes an id from the level controller and keeps it.
    std::int16_t netID() const override;
    void OnSignal(const IRoutable& signal) override;

    virtual glm::vec3 LookDir() const = 0;
    virtual glm::vec3 shootingPosition() const = 0;

    // [SECTION] afflictions
    void OnSignal(const ShooterSignal& signal);
    void Signal(const ShooterSignal& signal) { OnSignal(signal); }
    void HitBySixteen(float duration, bool eightBit);
    void Stunned(float duration);
    void Dazzled(float duration, float intensity);
    void Jammed(float duration);
    void XRay(bool active);
    void ActivateThiefLaser(float duration, float aimPenalty);

    ShooterConditionFlags flags() const { return _flags; }
    bool HasCondition(ShooterConditionFlags flag) const;
    void SetCondition(ShooterConditionFlags flag, bool state);
    bool inSixteen() const { return HasCondition(ShooterConditionFlags::Sixteen); }
    bool isStunned() const { return HasCondition(ShooterConditionFlags::Stunned); }
    bool inEight() const { return HasCondition(ShooterConditionFlags::Eight); }
    bool isDazzled() const { return HasCondition(ShooterConditionFlags::Dazzled); }
    bool isJammed() const { return HasCondition(ShooterConditionFlags::Jammed); }
    bool isXraying() const { return HasCondition(ShooterConditionFlags::XRay); }
    bool anyAffliction() const;
    float afflictionTimeRemaining() const;

    bool gadgetsJammed = false;
    bool gadgetsLocked = false;
    void SetGadgetsJammed(bool on) { gadgetsJammed = on; }
    void SetGadgetsLocked(bool on) { gadgetsLocked = on; }
    bool CanUseGadgets() const { return !gadgetsJammed && !gadgetsLocked; }

    // [SECTION] lasers
    LaserType activeLaser() const;
    bool ShouldRenderLaser() const;
    void UpdateLaser(float deltaTime);
    void EnableAppropriateLaser();
    void RenderLaser();

    // [SECTION] gadget agent
    GadgetWheel* gadgetWheel() const override { return _gadgetWheel.get(); }
    void SetGadgetWheel(std::shared_ptr<GadgetWheel> wheel) { _gadgetWheel = std::move(wheel); }
    void SetGadgetActive(const GadgetActivationData& data) override;
    void ActivateGadget(std::int32_t index, GadgetActivationFlags flags) override;
    void DeactivateGadget(std::int32_t index) override;

    void LoadGadget(int index);
    void UnloadGadget(int index);
    int LoadedGadgetIndex() const { return loadedGadgetIndex; }
    void SetLoadedGadgetIndex(int index) { loadedGadgetIndex = index; }
    GadgetDataPtr LoadedGadget() const;
    bool GadgetLoaded() const { return loadedGadgetIndex >= 0; }
    // Puts a gadget on the wheel: an owned product is raised a level in place; slot -1 takes
    // the first free main slot. Answers the slot used, -1 for none.
    int AddGadget(int slotIndex, const std::string& gadgetID, int level);
    // False when the loaded slot refused the launch.
    bool LaunchObject(glm::vec3 targetPosition, glm::vec3 launchPosition, glm::quat launchRotation);
    void ActivateMachineGun(std::shared_ptr<const MachineGunGadgetData> gunData);

protected:
    Shooter() = default;
    Shooter(const Shooter& other);

    void Awake() override;
    void OnDestroy() override;
    void RemapReferences(const Engine::CloneMap& map) override;
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    virtual void OnHitBySixteen(bool eightBit) { (void)eightBit; }
    virtual void OnSixteenEnd() {}
    virtual void OnStunned() {}
    virtual void OnStunnedEnd() {}
    virtual void OnJammed(float duration) { (void)duration; }
    virtual void OnJammedEnd() {}
    virtual void OnDazzled(float intensity, float duration)
    {
        (void)intensity;
        (void)duration;
    }
    virtual void OnDazzledEnd() {}
    virtual void OnGadgetActivated(int index) = 0;
    virtual void OnGadgetDeactivated(int index) = 0;

    std::shared_ptr<Constants::ChapterDef> chapter;
    bool _isInRage = false;
    int loadedGadgetIndex = -1;

private:
    std::int32_t Int(int slot) const { return _data.GetInt(slot); }
    float Float(int slot) const { return _data.GetFloat(slot); }
    void SetFireTimer(float t) { _data.Update(_slotFireTimer, t); }
    void UpdateAfflictions(float deltaTime);
    // The tag reactions shared by activation and deactivation.
    void ReactToGadgetTag(const GadgetSlot& slot, bool active);
    void PlayGadgetSound(const std::string& tag);
    // The HUD's gadget button of the slot follows the slot's new gadget.
    static void BindHudButton(int slotIndex);
    void PlayDub(Audio::Clip* sound) const;

    RiflePtr _rifle;
    ShooterConditionFlags _flags = ShooterConditionFlags::None;
    float _sixteenTime = 0, _stunnedTime = 0, _laserTime = 0, _laserAim = 1, _dazzleTime = 0,
          _jammedTime = 0;
    mutable ObscureData _data;
    int _slotFireTimer = 0, _slotShotCount = 0, _slotReloading = 0, _slotDamageMultiplier = 0;
    LaserType _oldActiveLaser = LaserType::None;
    std::shared_ptr<GadgetWheel> _gadgetWheel;
    mutable std::int16_t _netId = NO_NET_ID;
    std::vector<Engine::Handle<Engine::GameObject>> trailAssets;
    std::vector<Physics::RaycastHit> _hits;
    // Child paths of traceLocator, sniperLaser, thiefLaser and observedTransform.
    std::array<std::string, 4> partNames_;
};
