#pragma once
// The local sniper of a level: a shooter driven by touches. It aims, zooms and fires by the
// control scheme, counts its clip and reloads with a sway of the view, kicks with recoil, goes
// into rage after a run of headshots, holds the level's game camera during play and can sit at
// the van's minigun. One object spawned by the level controller at the sniper's spawn point,
// reached through `instance`.
//
// [SECTIONS] life, set-up, play start and van turret (SniperPlayer.cpp) | play step, zoom and
// automatic fire (SniperPlayerAim.cpp) | shots, reload, rage, recoil and kills
// (SniperPlayerFire.cpp); the touch aim itself is SniperControls.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "data/ChapterDef.h"
#include "foundation/ObscureData.h"
#include "game/GameStateManager.h"
#include "game/InstantiationData.h"
#include "game/Pawn.h"
#include "game/Shooter.h"
#include "game/SniperControls.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"

namespace GameFlow
{
class GameCamera;
}
class MachineGunGadgetData;
class VanTurretGadgetData;

class SniperPlayer final : public Shooter,
                           public SniperControls,
                           public ISpawnable,
                           public GameStateManager::IPauseable
{
public:
    // The registered template name and component type name.
    static constexpr std::string_view kTemplateName = "SniperPlayer";
    static constexpr int RIFLE_SOUND_PRIORITY = 140;
    static constexpr int kVoicePriority = 128;
    static constexpr int kZoomClipPriority = 100;
    // Reloads at least this long play the loop sound.
    static constexpr float kReloadLoopFrom = 1.3f;
    static constexpr float kHudShakeStrength = 10.0f;
    static constexpr float SNIPER_HUD_HIT_BY_16_DURATION = 0.4f;
    static constexpr float SNIPER_HUD_STUNNED_DURATION = 0.4f;

    SniperPlayer() = default;
    SniperPlayer(const SniperPlayer& other);
    ~SniperPlayer() override;

    // The local sniper, or null while there is none.
    static SniperPlayer* instance() { return instance_; }
    // Registers the built-in sniper template (the sniper with its yaw part, camera mount and
    // eye); once per process.
    static void RegisterTemplate();

    // ---- scene template ----
    // Where the game camera sits while the sniper holds it; the sniper's own object when unset.
    Engine::Handle<Engine::GameObject> cameraMount;
    // Sound asset names, played on the dub bus.
    std::string reloadLoopFoley, reloadFinishFoley, hitVoiceFoley, missVoiceFoley, failVoiceFoley;
    // The field of view of the rifle at its minimum zoom (the widest view of play).
    float minZoomFieldOfView = 20.0f;

    // ---- life, set-up, play start and van turret ----
    // Reads the spawn value PlayerID and binds the participant of that id.
    void Configure(const InstantiationData& data) override;
    Engine::Routine SetupStart();
    void ApplyChapterInitialTools();
    void WarmUpGadgets();
    void PlayStart();
    void ContinueStart();
    void PlayEnd() override;
    void Pause(bool pause, bool shouldToggleAnimations) override;
    // Holds the level's game camera under `cameraMount`; nothing without a level controller.
    void TakeGameCamera();
    // Gives the camera back to the level controller when holding it.
    void ReleaseGameCamera();
    bool holdsGameCamera() const { return holdsCamera_; }
    // The pitch part's position: the game camera during play.
    glm::vec3 shootingPosition() const override;
    GadgetSlot* GetGadget(int index) const;
    // A sphere cast of `radius` along the look ray against the pawn layers; true on any hit.
    bool ShootZombieDetectionRaycast(float radius) const;
    void ForceVanTurretStart();
    void ActivateVanTurret(std::shared_ptr<const MachineGunGadgetData> gunData);
    void DeactivateVanTurret(std::shared_ptr<const VanTurretGadgetData> gunData);
    bool vanTurretActive() const { return vanTurretActive_; }

    std::shared_ptr<Constants::ChapterDef> currentChapter;
    glm::vec3 defaultLocalPosition{0.0f};
    glm::quat defaultRotation{1.0f, 0.0f, 0.0f, 0.0f};

    // ---- play step, zoom and automatic fire ----
    void PlayUpdate(float deltaTime) override;
    Engine::Routine DispatchTap();
    float GetAutoShootAimTime() const;
    Render::Ray LookRay() const;
    glm::vec3 LookDir() const override;
    // The camera the aim ray goes through, and the level's rig while the sniper holds it.
    Engine::Handle<Render::Camera> viewCamera;
    Engine::Handle<GameFlow::GameCamera> gameCamera;

    // ---- shots, reload, rage, recoil and kills ----
    // A shot when forced, or when the last shot did not empty the clip and the shooter can
    // fire; nothing otherwise.
    std::optional<ShootResult> DoFire(bool force);
    ShootResult Fire();
    ShootResult BeginFire();
    ShootResult FireSingleShot();
    // The last shot emptied the clip and its reload has not finished.
    bool firing() const;
    int ammoCount() const;
    void ApplyRecoil();
    // The reload routine; start it through StartReload so that it is remembered.
    Engine::Routine Reload(float timeMod);
    void StartReload(float timeMod);
    bool reloadRunning() const { return _reloadCoroutine.running(); }
    void UpdateReload(float deltaTime);
    void DoneReloading();
    float GetReloadTimeRemaining() const { return _reloadTimer; }
    void UpdateRage();
    void TryBeginRage();
    void TryEndRage();
    void BeginRage();
    void EndRage();
    void ForceEndRage() { EndRage(); }
    // Every zombie's acknowledged death, whatever killed it.
    void OnKill(Pawn* target, const HealthChangeDescriptor& hpDesc);
    void CheckHeadshotCallouts();
    Engine::Routine MeasureExplosiveDeaths();
    void NearMissChatter();
    void HeadShotChatter();
    // The head-shot remark after `delay` seconds, on this sniper's routines.
    Engine::Routine HeadShotChatterAfter(float delay);
    void FailureChatter();
    const std::string& HitVoiceFoley() const { return hitVoiceFoley; }
    float damageScale() const;

    int killStreakCount = 0;
    int headshotStreakCount = 0;
    Engine::Handle<Pawn> lastKill;
    HealthChangeDescriptor lastKillHpDesc;
    bool hadRailgunModeBeforeRage = false;

    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;
    void RemapReferences(const Engine::CloneMap& map) override;

    void OnTap() override;
    bool HasViewCamera() const override { return static_cast<bool>(viewCamera); }
    void OnAimApplied(glm::quat worldRotation) override;
    // The HUD's reactions to afflictions and to the thermal gadget.
    void OnHitBySixteen(bool eightBit) override;
    void OnSixteenEnd() override;
    void OnStunned() override;
    void OnStunnedEnd() override;
    void OnGadgetActivated(int index) override;
    void OnGadgetDeactivated(int index) override;

private:
    // While stunned the aim sways, past its limits.
    void UpdateStunned();
    void UpdateZoom(float dt);
    void UpdateAutoZoom(float dt);
    void UpdateAutoFiring(float dt);
    void UpdateMachineGunAutoFire(float dt);
    void TakeTheShot(float dt, bool headshot);
    void StopReload();
    void SetFiring(bool on);
    void Chatter(const std::string& sound, float hold);
    void PlayZoomClip(float pitch);
    Engine::Routine NearMissChatterAfter(float delay);
    // The aim target test of the automatic fire.
    bool AimRestsOnTarget(const Physics::RaycastHit& hit, bool& headshot) const;
    void TakeViewFromGameCamera();

    static inline SniperPlayer* instance_ = nullptr;
    bool holdsCamera_ = false;

    // The firing flag, kept masked like the shooter's own values.
    mutable ObscureData _sniperData;
    int _slotFiring = -1;
    float _reloadTimer = 0, _reloadPeriod = 0;
    glm::vec2 _reloadDrift{0.0f};
    Engine::RoutineHandle _reloadCoroutine;
    int _reloadAudioIndex = -1;
    float _chatterTimer = 0;
    Engine::Handle<Pawn> _pawnTargeted;
    float _autoZoomOutTimeout = 0;
    float _autoShootAccumulatedTime = 0;
    bool vanTurretActive_ = false;
    // Level game time when each affliction began.
    float SixteenStartTime = 0;
    float StunnedStartTime = 0;
    // The trace start before the van turret took it.
    Engine::Handle<Engine::GameObject> _traceLocatorBeforeTurret;
    bool lastFocus_ = true;
    // Child paths of yawTransform and cameraMount.
    std::array<std::string, 2> partNames_{"Yaw", "Yaw/CameraMount"};
};

// The sniper's starting aim as a scene holds it; nothing in the game reads it.
class SniperPlayerData final : public Engine::Component
{
public:
    float _initialRotateX = 0;
    float _initialRotateY = 0;

    bool SetSceneProperty(std::string_view key, std::string_view value) override;
};
