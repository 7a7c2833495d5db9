#pragma once
// The walking zombie: configured from its spawn values, bound to its participant when it
// starts, dormant with the idle controller until the van has arrived, then driven over the
// navigation mesh by its controller. Each frame it steps its knock-down, sets its walk speed,
// follows its ragdoll and applies the flags queued during the frame; its root follows the
// agent and turns toward the agent's steering target. `thieves` lists every zombie from its
// start step until it is destroyed, dead ones included.
//
// [SECTIONS] Thief.cpp: creation and spawn, start and controller, per-frame, late step and
// root motion, speeds and queries, pause. ThiefKnockdown.cpp: forces, knock-down timeline,
// collisions, area effects, dance and big head. ThiefFlagSide.cpp: the flag pass's effects.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/AreaEffectDef.h"
#include "data/StatHelper.h"
#include "enemies/AnimPair.h"
#include "enemies/GroundRestCheck.h"
#include "enemies/Ragdoll.h"
#include "enemies/ThiefAffliction.h"
#include "enemies/ThiefAnimEvents.h"
#include "enemies/ThiefBase.h"
#include "enemies/ThiefFlagPass.h"
#include "enemies/ThiefSides.h"
#include "enemies/ThiefState.h"
#include "foundation/Routable.h"
#include "game/GameStateManager.h"
#include "game/LevelMarkers.h"
#include "platform/anim/Animator.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"

class ThiefController;
class GamePlayer;
class FoleyAsset;
class SpotEffectWithFade;
enum class ZombieSpawnBehaviour : std::int32_t;
namespace Audio
{
class Clip;
}
namespace Physics
{
class Collider;
class Rigidbody;
}  // namespace Physics

// Marks the sniper's traps among area-trigger listeners: a trap-immune zombie sets none off.
class SniperTrapListener
{
public:
    virtual ~SniperTrapListener() = default;
};

class Thief : public ThiefBase,
              public Signals,
              public IAfflictionHandler,
              public GameStateManager::IPauseable,
              public ThiefFlagEffects,
              public StatHelper::Zombie,
              public Anim::AnimatorMoveReceiver,
              public Anim::AnimationEventReceiver,
              public GameFlow::CoverVisitor
{
public:
    struct CollidingPart
    {
        Engine::Handle<Physics::Collider> collider;
        bool upperBody = false;
    };
    using ThiefEvent = std::function<void()>;

    static constexpr float FROZEN_SPEED_MODIFIER = 0.33f;
    static constexpr float ZAPPED_SPEED_MODIFIER = 0.0f;
    static constexpr float RUN_SPEED_MODIFIER = 3.0f;
    static constexpr float BOOGIE_BASE_SPEED = 0.0f;
    static constexpr int TAUNT_SOUND_PRIORITY = 32;
    static constexpr std::string_view kZipLineCue = "Ride";
    static constexpr float TIME_BETWEEN_ATTACKS = 2.0f;
    // The float just below 468 degrees per second.
    static constexpr float kTurnSpeed = 467.99997f;

    Thief() = default;
    Thief(const Thief& other);
    ~Thief() override;

    // Every started zombie until it is destroyed.
    static std::vector<Thief*>& thieves();
    static Thief* FindClosest(glm::vec3 position);
    static int NumAliveThieves();

    // ---- template ----
    Engine::Handle<Engine::GameObject> zombieLocatorEffect;
    float zombieLocatorShowTime = 4.0f;
    // Present when the template has a ragdoll; its bones come from the humanoid skeleton.
    std::optional<Ragdoll> ragdoll;
    // Names of the walk clips; the first is the one the controller plays by default.
    std::vector<std::string> walkAnims;
    std::vector<AnimEventAction> animEvents;
    // Clip swaps applied on top of the walk choice whenever the zombie starts.
    std::vector<AnimPair> animPairs;
    std::vector<CollidingPart> colliders;
    // When set, a shot aims at it in place of the colliding parts.
    Engine::Handle<Physics::Collider> transformedCollider;

    // ---- state ----
    ThiefController* thiefController = nullptr;
    OffMeshLinkCurvesType linkType = OffMeshLinkCurvesType::Auto;
    OffMeshLinkCurvesType newLinkType = OffMeshLinkCurvesType::Auto;
    std::vector<AreaEffectInstance> effects;
    bool IsZombie = true;
    bool IsHunter = false;
    bool _bIdle = false;
    bool _spewedAboutMissingGamePlayer = false;
    std::optional<ThiefAffliction> affliction;
    std::int32_t _damage = 25;
    std::int32_t _initialBehaviour = 0;  // ZombieHordeSpawner::SpawnBehaviour; 0 is NONE
    float deathTime = 0;
    float attackTimer = 0;
    bool hitEffectThisFrame = false;
    static inline int _explosionsThisFrame = 0;

    // Knock-down bookkeeping.
    GroundRestCheck groundRest;
    Engine::Handle<Engine::GameObject> injuredFx;
    float _boogieRotation = 0;
    float _boogieStartTime = 0;
    std::int32_t _bigHeadCount = 0;
    bool _miniMe = false;

    ThiefState& state() { return _state; }
    const ThiefState& state() const { return _state; }
    Anim::AnimatorOverrideController* overrideController() const { return override_.get(); }
    Ragdoll* ragdollPtr() { return ragdoll ? &*ragdoll : nullptr; }

    // ---- life cycle ----
    void Configure(const InstantiationData& data) override;
    // Activates a dormant zombie after the tuned delay; started for every listed zombie when
    // the van has arrived.
    void GetReady();
    void Pause(bool pause, bool shouldToggleAnimations) override;
    // Joins the zombie to its wave participant (its start does, or its death if that came
    // first); false when the participant is gone.
    bool JoinParticipant();
    // The controller of the zombie's current kind; dormant zombies get the idle one.
    void AddController();
    // Queues the end of a running van attack.
    void EndVanAttack();
    void SetAttackingScavenger(bool attack);
    // The zombie carries an object (a barrel, a fridge, a box or a shield).
    bool isCarrying() const { return attacks_ != nullptr && attacks_->IsCarrying(); }

    // ---- queries ----
    float GetMovementSpeed(const ThiefState& state) const;
    float GetAnimationSpeed(const ThiefState& state) const;
    float GetCurrentMovementSpeed() const;
    Engine::Transform* GetBoneTransform(Anim::HumanBodyBones bone) const;
    Engine::Transform* GetAITarget() override;
    glm::vec3 centerOfMassApprox() const override;
    Physics::Collider* GetAimColliders(std::vector<Physics::Collider*>& parts) override;
    bool CanGetLured() const override { return HasHead() && Pawn::CanGetLured(); }
    std::shared_ptr<GamePlayer> participant() const;
    virtual bool canDamageVan() const { return true; }
    // The mask the participant's mask id names; a kind may wear none.
    virtual std::shared_ptr<const Constants::ThiefMask> FindMask() const;
    std::int16_t netID() const override { return static_cast<std::int16_t>(pawnID()); }

    void IdleStand();
    void IdleWalk();
    void ClearMiniMe();

    // Kill events (raised with the death, which is handled elsewhere); nothing raises the
    // revive event.
    std::vector<ThiefEvent> OnThiefKilled;
    std::vector<ThiefEvent> OnThiefRevived;

    // ---- looks ----
    enum class ThiefShaderMode : std::int32_t
    {
        Base = 0,
        Heat = 1,
        Frozen = 2,
        Zapped = 3,
    };
    Engine::Handle<Render::SkinnedMeshRenderer> characterRenderer;
    bool useHeatShader = false;
    bool forcedMaterial = false;
    // Looks of this level: standard, frozen and heat materials of body and mask.
    void PrepareMaterials();
    void SwitchShader(ThiefShaderMode mode);
    void ResetShader() override;
    // The thermal view: a frozen zombie keeps its frozen look under it.
    void ShowHeat(bool show);
    void ForceSeeThroughMaterial();
    void ForceSeeThroughEnemyMaterial();
    const Render::MaterialPtr& standardMaterial() const { return _stdMaterial; }
    const Render::MaterialPtr& frozenMaterial() const { return _frozenMaterial; }
    const Render::MaterialPtr& heatMaterial() const { return _heatmapMaterial; }
    const Render::MaterialPropertyBlock& bodyBlock() const { return _materialProperties; }
    const Render::MaterialPropertyBlock& maskBlock() const { return _maskMaterialProperties; }

    // ---- status effects ----
    // What a status effect spawns on the zombie.
    class EffectDetails
    {
    public:
        Engine::Handle<Engine::GameObject> prefab;
        Engine::Handle<Engine::GameObject> additionalPrefab;
        float duration = 2.1f;
        float additionalDuration = 2.1f;
        Anim::HumanBodyBones attach = Anim::HumanBodyBones::Chest;
        Engine::Handle<Audio::Clip> foley;
        Thief* thief = nullptr;

        // The longest duration among the zombie's area effects of the type (0 without one);
        // the fallback (logged) when the details have no zombie.
        float GetDuration(AreaEffectType type, float fallback) const;
    };
    void ShowFx(EffectType effectType) override;
    // The same while the zombie exists; animation events call it.
    void PlayEffect(EffectType effectType);
    void ShowFlareGunFx() { ShowFx(EffectType::FlareGun); }

    // ---- damage and death ----
    static constexpr float DEATH_TIME = 2.0f;
    static constexpr float FreezePieceLifeTime = 8.0f;
    static constexpr float ZombieChunkLifeTime = 3.0f;
    // Where the splatter of an explosion death sounds; the hips when unset.
    Engine::Transform* damageBone = nullptr;
    std::int32_t headShotsReceived = 0;
    Engine::Handle<Audio::Clip> rageGruntFoley, deathGruntFoley, bulletDamageGruntFoley,
        explosionDamageGruntFoley;
    // The voice of a taunt, and the cookie of the one playing while the zombie taunts in cover
    // (-1 for none).
    std::shared_ptr<const FoleyAsset> tauntFoley;
    int maskFoleySource = -1;
    // The level's zip-line sound, pooled, while the zombie rides a zip line.
    Engine::Handle<SpotEffectWithFade> zipLineSFX;

    void AdjustDamage(DamageDescriptor& damage) override;
    void OnHealthChange(const HealthChangeDescriptor& hpDesc) override;
    void ApplyDamageResult(const HealthChangeDescriptor& hpDesc) override;
    void OnHeadshot() override;
    void DisplayDamageEffect(const HealthChangeDescriptor& hpDesc);
    void ShowHitAnim(const HealthChangeDescriptor& hpDesc);
    static float GetBulletImpulse(const HealthChangeDescriptor& hpDesc);
    void AckDied(const HealthChangeDescriptor& hpDesc);
    void TrackKillEffectStats(const DamageDescriptor& damage, GamePlayer* sniperPlayer);
    // The id of the zombie's participant record (the spawn value until it is bound).
    std::int32_t participantID() const;
    void ExplodeZombie(const DamageDescriptor& dmgDesc);
    static bool ShouldCreateGibs(const DamageDescriptor& dmgDesc);
    void CreateZombieChunk(const DamageDescriptor& dmgDesc, const Engine::GameObject* templ,
                           Engine::Transform* bone);
    void DieFrozen();
    void CreateIcePiece(const Engine::GameObject* templ, Engine::Transform* bone);
    void StopRendering();
    // Claims one of this frame's death explosions; false once the frame's limit is used up.
    // The count restarts with each frame, whatever order zombies step and die in.
    static bool ClaimDeathExplosion();

    // ---- knock-downs and area effects ----
    void ApplyForce(const Ragdoll::ForceAction& action);
    void AckKnockedOut();
    void OnRecover() override;
    void OnStandUp() override;
    void OnFinishStandingUp() override;
    void Signal(ThiefAffliction::Affliction signal);
    void OnSignal(const IRoutable& signal) override;
    bool anyAffliction() const;
    float afflictionTimeRemaining() const;
    bool isRecovering() const;
    bool isStandingUp() const;
    void OnCollisionEffect(const Physics::Collision& c) override;
    bool OnAreaEffectEnter(const std::shared_ptr<const Constants::AreaEffectDef>& def,
                           glm::vec3 position) override;
    bool OnAreaEffectExit(const std::shared_ptr<const Constants::AreaEffectDef>& def) override;
    bool CanTriggerAreas(const GameAgent* listener) const override;
    void StartBoogie(float rotation);
    void EndBoogie();
    void SetBigHead(float scale, bool big);
    void ScaleHeadDisplay(float scale);

    // ---- flags ----
    // Setters queue a change; queries read the flags applied by the last pass, so a query
    // after a setter in the same frame still sees the old value.
    void SetThiefFlags(ThiefFlags flag, bool value) { _state.Set(flag, value); }
    void SetFrozen(bool value) { SetThiefFlags(ThiefFlags::Frozen, value); }
    void SetZapped(bool value) { SetThiefFlags(ThiefFlags::Zapped, value); }
    void SetBurned(bool value) { SetThiefFlags(ThiefFlags::Burned, value); }
    void SetExhausted(bool value) { SetThiefFlags(ThiefFlags::Exhausted, value); }
    void SetEatingBrain(bool value) { SetThiefFlags(ThiefFlags::EatingBrain, value); }
    void SetTauntToSprint(bool value) { SetThiefFlags(ThiefFlags::TauntToSprint, value); }
    void isBombed(bool value) { SetThiefFlags(ThiefFlags::Bombed, value); }
    void SetTaunt(bool taunt) { _state.SetTaunt(taunt); }
    void HideLowerBody(bool hide, bool keepColliders)
    {
        Hide(ThiefFlags::HideLowerBody, hide, keepColliders);
    }
    void HideUpperBody(bool hide, bool keepColliders)
    {
        Hide(ThiefFlags::HideUpperBody, hide, keepColliders);
    }
    void HideHeadOnly(bool hide, bool keepColliders)
    {
        Hide(ThiefFlags::HideHeadOnly, hide, keepColliders);
    }
    void HideAttachments(bool hide) { SetThiefFlags(ThiefFlags::HideAttachments, hide); }
    // Whatever `pickup` says, the zombie goes to work on the pickup.
    void SetPickup(bool /*pickup*/) override { SetPrepState(ThiefPrepState::PrepCarrySafe); }
    void SetPrepState(ThiefPrepState prep) { _state.SetPrepState(prep); }
    void ClearPrepState() { SetPrepState(ThiefPrepState::None); }
    void ClearQueuedFlags() { _state.ClearQueuedFlags(); }
    // Queues the kind of off-mesh link to animate; the next pass applies it.
    void SetOffMeshLinkType(OffMeshLinkCurvesType type) { newLinkType = type; }
    bool inOffMeshLink() const { return linkType != OffMeshLinkCurvesType::Auto; }
    // The once-per-frame pass (Update's last step; the controller's after a death or the end
    // of the game).
    void ApplyFlags();

    bool isFrozen() const override { return _state.Frozen(); }
    bool isTaunting() const override
    {
        return _state.MaskAny(ThiefFlags::TauntLft | ThiefFlags::TauntRgt |
                              ThiefFlags::TauntNoCover);
    }
    bool isBurned() const override { return _state.Burned(); }
    bool isPoisoned() const override { return _state.Poisoned(); }
    bool isBoogieing() const override { return _state.Boogie(); }
    bool isBigheaded() const override { return _bigHeadCount > 0; }
    bool isMiniMe() const override { return _miniMe; }
    bool isCaltropped() const override { return _state.Caltrops(); }
    bool isTrapImmune() const { return _state.TrapImmune(); }
    bool isExhausted() const { return _state.Exhausted(); }
    bool isEatingBrain() const { return _state.EatingBrain(); }
    bool isInjured() const { return _state.Injured(); }
    bool isZapped() const { return _state.Zapped(); }
    bool isBombed() const { return _state.Bombed(); }
    bool isAttackingVan() const { return _state.MaskAny(ThiefFlags::AttackVan); }
    bool isAttackingScavenger() const { return _state.MaskAny(ThiefFlags::AttackScavenger); }
    bool isAttackingBarricade() const { return _state.MaskAny(ThiefFlags::AttackBarricade); }
    bool IsAttacking() const
    {
        return _state.MaskAny(ThiefFlags::AttackVan | ThiefFlags::AttackScavenger |
                              ThiefFlags::AttackBarricade);
    }
    bool isInvisible() const { return _state.HideWholeBody(); }
    bool isWorking() const { return _state.PrepAnyGadget(); }
    bool isUsingGadget() const { return _state.PrepAnyGadget(); }
    bool isEnteringThrow() const { return _state.PrepThrow(); }
    bool isPreparingToTeleport() const { return _state.PreparingTeleport(); }
    bool isTeleporting() const { return _state.Teleporting(); }
    bool isLandingTeleport() const { return _state.LandingTeleport(); }
    bool AnyFlagsSet(ThiefFlags flags) const { return _state.MaskAny(flags); }
    // The controller heads for a decoy brain.
    bool isChasingBrain() const;
    // The base layer's state carries the "Wait" tag (false without an animator).
    bool waitForAnim() const;

    // Component properties of a template: ragdoll=<bool>, locator=<child path>, damageBone=<child
    // path>, locatorShowTime=<s>, walk=<clip> (repeatable), event=<clip>:<function>:<time>
    // (repeatable), animPair=<clip>:<replacement> (repeatable; clips of the controller),
    // tauntFoley=<clips> (as FoleySound takes them).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void OnPawnCreate() override;
    void OnPawnEnable() override;
    void OnPawnDisable() override;
    void OnPawnDestroy() override;
    void RemapReferences(const Engine::CloneMap& map) override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void OnAnimatorMove(Anim::Animator& animator) override;
    bool OnAnimationEvent(const Anim::AnimationEvent& event) override;

    // ThiefFlagEffects: what the flag pass changes beyond the animator.
    void StartTauntSound() override;
    void ReleaseInjuredFx() override;
    void StartZipLineSound() override;
    void StopZipLineSound() override;
    void SetAnimationSpeed(const ThiefState& newState) override;
    void ShowStatus(Status status) override;
    void SetFrozenShader() override { SwitchShader(ThiefShaderMode::Frozen); }
    void ReportStatistic(Statistic statistic) override;
    void DropCarriedItem() override;
    void RemoveFireDropping() override;
    void ResumeTravel() override;
    void SetMaskRendererShown(bool shown) override;
    void SetHeadColliderEnabled(bool enabled) override;
    void SetCollidersEnabled(bool enabled) override;

private:
    static Engine::Routine Activate(Engine::Handle<Thief> self, float delay);
    void Hide(ThiefFlags part, bool hide, bool keepColliders)
    {
        SetThiefFlags(part, hide);
        SetThiefFlags(ThiefFlags::KeepColliders, keepColliders);
    }
    void StepLocator(float deltaTime);
    void FollowRagdoll();
    void BlendBack(float deltaTime);
    void PoseSkeleton();
    void PlaceInjuredFx();
    // Ends the taunt's voice once the zombie no longer taunts in cover or has left the game.
    void StepTauntSound();
    void StopSounds();
    // An area effect of `type` took hold: the sniper's statistics and the missions hear of it.
    void ReportEffect(AreaEffectType type) const;

    struct BonePose
    {
        glm::vec3 position{0.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    };

    void ApplyLook(const Render::MaterialPtr& body, const Render::MaterialPtr& mask,
                   std::string_view layer, bool clearBlocks);
    // Sets the heat of a dying zombie in the thermal view.
    void FadeHeat();

    ThiefState _state;
    int _heatPropertyId = 0;
    Render::MaterialPropertyBlock _materialProperties, _maskMaterialProperties;
    Render::MaterialPtr _heatmapMaterial, _frozenMaterial, _frozenMaskMaterial, _stdMaterial,
        _stdMaskMaterial;
    std::vector<BonePose> restPose_;
    std::shared_ptr<Anim::AnimatorOverrideController> override_;
    ThiefAttacks* attacks_ = nullptr;
    bool listed_ = false;
    float locatorCountdown_ = 0;
    std::string locatorPath_;
    std::string damageBonePath_;
    // The clip names of the animPair properties, resolved when the controller is known.
    std::vector<std::pair<std::string, std::string>> animPairNames_;
};
