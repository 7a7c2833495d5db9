#pragma once
// The auto turret: placed where the sniper's shot lands, it counts as active a moment after
// landing, turns towards the earliest-registered live zombie within its range, fires at its fire
// rate while its aim is within a degree of that zombie, and packs up when its clip is empty or a
// newer turret pushes it past the limit of active turrets. Every turret shares the run's turret
// tools (clip, rate, turn and range scales, piercing, ricochet, ammunition effects).

#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "data/RunHooks.h"
#include "gadgets/GadgetRangeMark.h"
#include "game/Effector.h"
#include "game/GameStateManager.h"
#include "game/InstantiationData.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"

class GameAssets;
class ThiefBase;
class TurretGadgetData;
namespace Anim
{
class Animator;
}
namespace Audio
{
class Clip;
}
namespace UI
{
class Text;
}
namespace Particles
{
class ParticleSystem;
}

namespace WnX
{
class TurretTrap final : public GameAgent,
                         public ISpawnable,
                         public GameStateManager::IPlayUpdateable,
                         public GameStateManager::IPauseable
{
public:
    static constexpr float ACTIVATION_DELAY = 0.2f;
    static constexpr float DEACTIVATION_DELAY = 2.1f;
    static constexpr float GOOD_ENOUGH_AIM = 1.0f;

    // ---- shared by every turret ----
    static inline bool railgunMode = false;
    static inline std::shared_ptr<const Constants::Ricochet> ricochetTool;
    static inline std::int32_t bonusAmmoClip = 0;
    static inline float fireRateMult = 0;
    static inline float turnRateMult = 0;
    static inline float rangeMult = 0;
    static const std::vector<std::shared_ptr<const Constants::AmmoTool>>& ammoTools()
    {
        return _ammoTools;
    }
    static const std::vector<TurretTrap*>& activeTurrets() { return _activeTurrets; }

    static void ResetTurretAmmo();
    // Each tool stands once, the latest last.
    static void AddAmmoTool(std::shared_ptr<const Constants::AmmoTool> tool);
    static void ApplyAmmoToolsTo(Effector& target, glm::vec3 hitPoint);
    // Makes the shared settings the run's turret settings.
    static void Install();

    // ---- scene parts ----
    Engine::Handle<Engine::GameObject> gun;
    Engine::Handle<Particles::ParticleSystem> fireEffect;
    Engine::Handle<Particles::ParticleSystem> shellEffect;
    Engine::Handle<Particles::ParticleSystem> landingEffect;
    const Audio::Clip* gunshotFoley = nullptr;
    // Where the shot trail starts; the gun's position without one.
    Engine::Handle<Engine::GameObject> fireTraceStart;
    // The world label of the rounds left, and the object that carries and turns it.
    Engine::Handle<Engine::GameObject> bulletCountRoot;
    Engine::Handle<UI::Text> bulletCount;
    // Reused for every shot.
    std::vector<Engine::Handle<Engine::GameObject>> trailAssets;
    // The ring on the ground at the turret's range; optional.
    Engine::Handle<GadgetRangeMark> rangeRadiusRing;

    TurretTrap() = default;
    TurretTrap(const TurretTrap& other);

    void Configure(const InstantiationData& data) override;
    void PlayUpdate(float deltaTime) override;
    void Pause(bool pause, bool shouldToggleAnimations) override;

    float GetRange() const;
    float GetFireRate() const;
    float GetTurnRate() const;
    std::int32_t GetClipSize() const;
    bool HasTargetThief() const { return CurrentTargetThief() != nullptr; }
    ThiefBase* CurrentTargetThief() const;
    std::int32_t turretAmmo() const { return _turretAmmo; }
    std::int32_t turretInitialAmmo() const { return _turretInitialAmmo; }
    std::int16_t netID() const { return _netID; }
    float aimAngle() const { return _aimAngle; }
    std::int32_t killStreak() const { return _killStreak; }
    // The range the ring shows; 0 without a ring.
    float lastRange() const { return _lastRange; }
    bool active() const;

    // The trail templates for the run's turret tools: the rail trace when piercing, one trace
    // per elemental ammunition, the plain bullet trace when neither applies.
    static void GetShotTrailPrefabs(const GameAssets& assets,
                                    std::vector<Engine::Handle<Engine::GameObject>>& results);

    // Scene properties: "gun", "fireEffect", "shellEffect", "landingEffect", "fireTraceStart",
    // "bulletCountRoot", "bulletCount", "rangeRadiusRing" (child paths) and
    // "gunshotFoley" (a clip name).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    static Engine::Routine DoActivate(Engine::Handle<TurretTrap> self);
    static Engine::Routine DoDeactivate(Engine::Handle<TurretTrap> self);
    void StartOnLevel(Engine::Routine (*routine)(Engine::Handle<TurretTrap>));
    bool ShouldTryToAim();
    glm::vec3 GunPosition() const;
    glm::vec3 AimDirection() const;
    float TargetAngle() const;
    void Aim(float deltaTime);
    bool GoodEnoughAim() const;
    void ShootThief();
    void PlayFireFx(glm::vec3 targetPoint, glm::vec3 normal, int index);
    void ShowShotTrail(glm::vec3 targetPoint);
    void ShowBulletCount();
    // A range tool taken while the turret stands widens its ring; the ring never shrinks.
    void GrowRangeRing();

    static inline std::vector<std::shared_ptr<const Constants::AmmoTool>> _ammoTools;
    static inline std::vector<TurretTrap*> _activeTurrets;

    std::shared_ptr<const TurretGadgetData> _gadgetData;
    Anim::Animator* _animator = nullptr;
    std::int32_t _turretInitialAmmo = 0;
    std::int32_t _turretAmmo = 0;
    std::int16_t _netID = 0;
    float _reloadTimer = 0;
    std::int32_t _killStreak = 0;
    std::vector<Engine::Handle<ThiefBase>> _targets;
    float _aimAngle = 0;
    float _lastRange = 0;
    bool _registered = false;
    std::string gunPath_, fireEffectPath_, shellEffectPath_, landingEffectPath_,
        fireTraceStartPath_, bulletCountRootPath_, bulletCountPath_, rangeRadiusRingPath_;
};
}  // namespace WnX
