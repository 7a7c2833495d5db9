#pragma once
// The getaway van the player defends: one per level scene. It keeps no health of its own (the
// chapter run record holds it, so it carries across waves, stages and the resume save), takes
// the enemies' strikes, throws and explosions, shows them through its visuals and its engine
// sound, is repaired by tools, continues and regeneration, and stages the arrival and the
// departure of a stage along its rig's path.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "data/RunHooks.h"
#include "effects/FoleyAsset.h"
#include "enemies/GetawayVanAnimation.h"
#include "enemies/ScavengerWaypoints.h"
#include "enemies/ScenePoint.h"
#include "game/EnemyServices.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Transform.h"
#include "platform/render/Material.h"

class AudioController;
class PathRunner;
class SpotEffectWithFade;

namespace Constants
{
class AreaEffectDef;
}

class GetawayVan final : public Engine::Component, public GameFlow::VanOps
{
public:
    enum class DamageAudioState : std::int32_t
    {
        None = 0,
        Healthy = 1,
        Damaged = 2,
        Severe = 3,
    };
    // Seconds the departure waits at most for the crew to climb back in.
    static constexpr float TOO_LONG_TO_WAIT = 10;
    static constexpr std::string_view kTintIntensityProperty = "_TintIntensity";
    static constexpr std::string_view kTintColorProperty = "_TintColorMultiplier";

    // The van of the loaded level, or null.
    static GetawayVan* instance() { return instance_.get(); }

    std::shared_ptr<const FoleyAsset> engineBreak;
    Engine::Handle<SpotEffectWithFade> engineSequence;
    float damageThreshold = 0.65f;
    float severeDamageThreshold = 0.35f;
    std::shared_ptr<const FoleyAsset> damagedSound;
    std::shared_ptr<const FoleyAsset> destroyedSound;
    std::shared_ptr<const FoleyAsset> repairSound;
    Engine::Handle<GetawayVanAnimation> _vanAnimation;
    Render::MaterialPropertyBlock _materialProperties;
    int _tintIntensityPropertyId = 0;
    int _tintColorPropertyId = 0;
    DamageAudioState audioState = DamageAudioState::None;
    ScenePoint _turretHolder;
    // The minigun on the mount; none while the level has no van turret.
    Engine::Handle<Engine::Component> _turret;
    Engine::Handle<PathRunner> pathRunner;
    Engine::Handle<ScavengerWaypoints> scavengerWaypoints;
    float driveOutTime = 1.5f;
    float driveInTime = 1.5f;
    std::vector<ScenePoint> throwTargets;
    Engine::Handle<Engine::GameObject> zombieKiller;
    bool vanArrived = false;

    // ---- queries ----
    int currentHealth() const override;
    void SetCurrentHealth(std::int32_t health);
    int maxHealth() const override;
    void SetMaxHealth(std::int32_t health);
    // Health over maximum; 0 while the maximum is not above 0.
    float NormalisedHealth() const;
    float DamageReflectMultiplier() const;
    void SetDamageReflectMultiplier(float multiplier);
    bool HasDamageReflection() const { return DamageReflectMultiplier() > 0; }
    float HealthRegenAmount() const;
    void SetHealthRegenAmount(float amount);
    GetawayVanAnimation* vanAnimation() const { return _vanAnimation.get(); }
    static AudioController* Audio();
    glm::vec3 TurretPosition() const;
    glm::quat TurretDefaultRotation() const;
    Engine::Transform* vanPivot() const override;
    Engine::Transform* turretHolder() const override { return _turretHolder.get(); }
    Engine::Component* turret() const override { return _turret.get(); }
    void TurretIntroStart() override;
    void TurretMuzzleFlare() override;
    bool ShowIntro() const override { return static_cast<bool>(pathRunner); }
    glm::vec3 IntroCameraLookPos() const override;
    // A uniformly drawn throw target's position; the van's own without any.
    glm::vec3 GetRandomThrowPoint() const;
    ScavengerPath GetScavengerPath(GetawayVanAnimation::DoorType door) const;
    Engine::Transform* GetDoorPoint(GetawayVanAnimation::DoorType door) const;

    // ---- health ----
    void TakeDamage(int damage, glm::vec3 hitLocation) override;
    void Kill() override;
    void Repair(float percentage) override;
    void Repair(std::int32_t hpToRefill);
    // Regeneration at every entry into play.
    void PlayStart() override;

    // ---- tools ----
    void ApplyHpIncreaseTool(std::int32_t extraHp) override;
    void ApplyReflectDamageTool(float multiplier) override;
    void ApplyHealthRegenTool(float amount) override;
    void ShowHealthBoostUpgrade(std::int32_t level) override;
    void ShowDamageReflectUpdgrade(std::int32_t level);
    void ShowDamageReflectUpgrade(std::int32_t level) override { ShowDamageReflectUpdgrade(level); }

    // ---- staging ----
    void SetupStart() override;
    void UpdateHealthBar() override;
    void ReadyIntro() override;
    Engine::Routine DoIntro() override;
    Engine::Routine DoOutro() override;
    Engine::Routine DriveAway() override;
    void SpawnDefensiveVanShockwave(
        std::shared_ptr<const Constants::AreaEffectDef> areaEffectDef) override;
    void PlayUpdate(float deltaTime) { (void)deltaTime; }

    // Scene properties: object paths below this object ("engineSequence", "turretHolder",
    // "turret" (the minigun's object), "pathRunner", "scavengerWaypoints", "zombieKiller",
    // "vanAnimation"; "throwTargets": an object whose children are the targets), clip names
    // ("engineBreak", "damagedSound", "destroyedSound", "repairSound") and numbers by their field
    // names.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void UpdateEngineSound(float prevNormHealth);
    void TryToPlay(DamageAudioState state);
    void PlaySound(const FoleyAsset* sound) const;
    void UpdateMaterial();
    void OnArrived();
    void SpawnScavengers();
    Engine::Routine ProtectBanner();

    static inline Engine::Handle<GetawayVan> instance_;
    std::vector<std::pair<std::string, std::string>> paths_;
    // The occupants left the van at its arrival in this level.
    bool occupantsReleased_ = false;
};
