/*
 * Takes a walking zombie from its template properties through spawn, start, the per-frame step and
 * root motion. SetSceneProperty stores clip names and child paths as text; OnPawnCreate resolves
 * the paths, and Start resolves the clip swaps against the zombie's own override controller.
 * Update adds the controller when there is none, sets the walk speed parameter and steps attacks
 * and knock-downs, while flag changes wait in _state for ApplyFlags at its end. OnAnimatorMove
 * moves the root with the navigation agent, but an awake ragdoll takes over and the root follows
 * its hips until LateUpdate blends the body back. The static list holds plain pointers, so a
 * zombie must leave it before its memory goes.
 */
#include "enemies/Thief.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/gtc/quaternion.hpp>

#include "data/ChapterDef.h"
#include "data/GameDataManager.h"
#include "data/GameGlobals.h"
#include "data/ZombieDefs.h"
#include "effects/AreaEffectVFX.h"
#include "effects/AudioController.h"
#include "effects/FoleySound.h"
#include "enemies/GetawayVan.h"
#include "enemies/LootBot.h"
#include "enemies/ThiefBot.h"
#include "enemies/ThiefController.h"
#include "enemies/ThiefLevel.h"
#include "enemies/ThiefParam.h"
#include "foundation/Debug.h"
#include "foundation/SignalGrid.h"
#include "game/EnemyServices.h"
#include "game/GameController.h"
#include "game/GamePlayer.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Random.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/nav/NavAgents.h"
#include "platform/physics/Colliders.h"
#include "platform/physics/Rigidbody.h"

namespace
{
// Knock-down steps go out through the level's routing, which hands them back to the zombie
// of that id.
void RouteThroughLevel(const IRoutable& signal)
{
    // With no level running the signal is dropped, and the knock-down step it carries does not
    // come back to the zombie.
    if (GameController* level = GameController::instance())
    {
        level->Signal(GameSignal::Thief, signal);
    }
}

// Yaw-only rotation that looks along a horizontal direction.
glm::quat LookRotationFlat(glm::vec3 d)
{
    // Yaw is measured from +z toward +x: a direction of (1, 0, 0) gives 90 degrees and (0, 0, 1)
    // gives 0.
    return Engine::Euler(0.0f, glm::degrees(std::atan2(d.x, d.z)), 0.0f);
}

// Turns from one rotation toward the other by at most maxDegrees. With 90 degrees to go and a
// limit of 9, slerp gets the fraction 0.1.
glm::quat RotateTowards(glm::quat from, glm::quat to, float maxDegrees)
{
    // A quaternion and its negative are the same rotation, so the sign of the dot product is
    // dropped to measure the shorter way round. The cap at 1 keeps rounding errors out of acos,
    // which would return NaN.
    const float dot = std::min(std::abs(glm::dot(from, to)), 1.0f);
    const float angle = glm::degrees(2.0f * std::acos(dot));
    // The second test also catches a near-zero angle under a zero limit, which would otherwise
    // make the division below blow up.
    if (angle <= maxDegrees || angle < 1e-4f)
    {
        return to;
    }
    return glm::slerp(from, to, maxDegrees / angle);
}
}  // namespace

// =========================================================================================
// [SECTION] creation and spawn
// =========================================================================================

Thief::Thief(const Thief& other)
    : ThiefBase(other),
      Signals(),
      IAfflictionHandler(),
      GameStateManager::IPauseable(),
      ThiefFlagEffects(),
      Anim::AnimatorMoveReceiver(),
      Anim::AnimationEventReceiver(),
      zombieLocatorEffect(other.zombieLocatorEffect),
      zombieLocatorShowTime(other.zombieLocatorShowTime),
      ragdoll(other.ragdoll),
      walkAnims(other.walkAnims),
      animEvents(other.animEvents),
      animPairs(other.animPairs),
      colliders(other.colliders),
      transformedCollider(other.transformedCollider),
      locatorPath_(other.locatorPath_),
      damageBonePath_(other.damageBonePath_),
      animPairNames_(other.animPairNames_)
{
    // A copy takes template data only. Members of this class named neither here nor in the
    // initialiser list start at their defaults, so a clone has no controller, queued flags or list
    // entry, and _damage is 25 until Configure changes it. damageBone stays null as well, which
    // makes OnPawnCreate look up the clone's own bone from the copied path.
    rageGruntFoley = other.rageGruntFoley;
    deathGruntFoley = other.deathGruntFoley;
    bulletDamageGruntFoley = other.bulletDamageGruntFoley;
    explosionDamageGruntFoley = other.explosionDamageGruntFoley;
    tauntFoley = other.tauntFoley;
}

// Repeats the clean-up of OnPawnDestroy for a zombie that goes without it. OnPawnDestroy clears
// listed_, so after it has run the list is not searched again.
Thief::~Thief()
{
    SignalGrid::Remove(this);
    if (listed_)
    {
        std::erase(thieves(), this);
    }
}

std::vector<Thief*>& Thief::thieves()
{
    // Built on the first call, so it does not depend on the initialisation order of other statics.
    // The list does not own its zombies.
    static std::vector<Thief*> list;
    return list;
}

void Thief::OnPawnCreate()
{
    ThiefBase::OnPawnCreate();
    attacks_ = GetComponent<ThiefAttacks>();
    // A locator that is already set wins; the path is a fallback. The same holds for the damage
    // bone below, except that a bone that can't be found is logged.
    if (!zombieLocatorEffect && !locatorPath_.empty())
    {
        if (Engine::Transform* t = transform()->Find(locatorPath_))
        {
            zombieLocatorEffect = t->gameObject();
        }
    }
    if (damageBone == nullptr && !damageBonePath_.empty())
    {
        damageBone = transform()->Find(damageBonePath_);
        if (damageBone == nullptr)
        {
            Kv4::Debug::LogErrorf("Thief {0} has no damage bone {1}", name(), damageBonePath_);
        }
    }
    SignalGrid::Add(this);
    // Agent and obstacle are both switched off at creation, so a new zombie neither steers nor
    // blocks paths until something enables them.
    if (auto* agent = GetComponent<Nav::NavMeshAgent>())
    {
        agent->SetEnabled(false);
    }
    if (auto* obstacle = GetComponent<Nav::NavMeshObstacle>())
    {
        obstacle->SetEnabled(false);
    }
    if (animator != nullptr && animator->runtimeAnimatorController())
    {
        // Wrapping the template's controller gives the zombie an override set of its own, so the
        // clip swaps made in Start do not reach other zombies that share the controller.
        override_ = std::make_shared<Anim::AnimatorOverrideController>(
            animator->runtimeAnimatorController());
        animator->SetController(override_);
    }
    deathTime = 0;
    if (animator != nullptr)
    {
        // Has to come before the rest pose is recorded, since the loop below walks the ragdoll's
        // bones. The pointer is null for a template without a ragdoll.
        Ragdoll::Prepare(ragdollPtr(), *animator);
    }
    if (ragdoll)
    {
        for (const RagdollBone& bone : ragdoll->bones)
        {
            // A missing bone still gets a default entry, so index i in restPose_ matches index i
            // in ragdoll->bones, as PoseSkeleton requires.
            restPose_.push_back(
                bone.transform != nullptr
                    ? BonePose{bone.transform->localPosition(), bone.transform->localRotation()}
                    : BonePose{});
        }
    }
}

void Thief::OnPawnDestroy()
{
    SignalGrid::Remove(this);
    if (listed_)
    {
        std::erase(thieves(), this);
        listed_ = false;
    }
}

void Thief::OnPawnEnable()
{
    ThiefBase::OnPawnEnable();
    GameStateManager::RegisterPauseable(this);
}

void Thief::OnPawnDisable()
{
    ThiefBase::OnPawnDisable();
    // Pairs with the registration in OnPawnEnable, so both must change together. Sounds are
    // stopped here because StepTauntSound, which would end a taunt's voice, runs from Update.
    GameStateManager::UnRegisterPauseable(this);
    StopSounds();
}

// After cloning, the copied handles still name the template's objects; the map swaps them for the
// clone's counterparts. damageBone needs no entry here because it is not copied.
void Thief::RemapReferences(const Engine::CloneMap& map)
{
    ThiefBase::RemapReferences(map);
    zombieLocatorEffect = map.Remap(zombieLocatorEffect);
    for (CollidingPart& part : colliders)
    {
        part.collider = map.Remap(part.collider);
    }
    transformedCollider = map.Remap(transformedCollider);
}

Physics::Collider* Thief::GetAimColliders(std::vector<Physics::Collider*>& parts)
{
    // Clearing first lets a caller reuse one buffer for several zombies. Colliders that no longer
    // exist are left out, and the result is null when no transformedCollider is set.
    parts.clear();
    for (const CollidingPart& part : colliders)
    {
        if (Physics::Collider* c = part.collider.get())
        {
            parts.push_back(c);
        }
    }
    return transformedCollider.get();
}

// A value absent from the spawn data leaves its field alone, for instance _damage at 25 and
// _initialBehaviour at 0. Start reads the player id and the behaviour, so this has to run before
// it.
void Thief::Configure(const InstantiationData& data)
{
    ThiefBase::Configure(data);
    if (const auto* id = data.GetAs<std::int32_t>(InstantiationDataType::PlayerID))
    {
        _thiefPlayerID = *id;
    }
    if (const auto* damage = data.GetAs<std::int32_t>(InstantiationDataType::Damage))
    {
        _damage = *damage;
    }
    if (const auto* b = data.GetAs<std::int32_t>(InstantiationDataType::ZombieInitialBehaviour))
    {
        _initialBehaviour = *b;
    }
}

// Returns false when a known key has an unusable value; unknown keys go to the base class. Paths
// and clip names are stored unresolved, so a wrong name shows up only in OnPawnCreate or Start.
bool Thief::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "ragdoll")
    {
        bool on = false;
        if (!Engine::PropertyText::ReadFlag(value, on))
        {
            return false;
        }
        // Switching the flag on replaces any ragdoll already there with a fresh one.
        ragdoll = on ? std::optional<Ragdoll>(Ragdoll{}) : std::nullopt;
        return true;
    }
    if (key == "locator")
    {
        if (value.empty())
        {
            return false;
        }
        locatorPath_ = std::string(value);
        return true;
    }
    if (key == "damageBone")
    {
        damageBonePath_ = std::string(value);
        return !value.empty();
    }
    if (key == "locatorShowTime")
    {
        return Engine::PropertyText::ReadNonNegative(value, zombieLocatorShowTime);
    }
    if (key == "walk")
    {
        if (value.empty())
        {
            return false;
        }
        walkAnims.emplace_back(value);
        return true;
    }
    if (key == "animPair")
    {
        const auto colon = value.find(':');
        // Both sides of the colon must be non-empty: "Walk:Run" is accepted, while ":Run", "Walk:"
        // and "Walk" are refused.
        if (colon == std::string_view::npos || colon == 0 || colon + 1 == value.size())
        {
            return false;
        }
        animPairNames_.emplace_back(value.substr(0, colon), value.substr(colon + 1));
        return true;
    }
    if (key == "tauntFoley")
    {
        tauntFoley = FoleySound::FromClipNames(value);
        return tauntFoley != nullptr;
    }
    if (key == "deathGruntFoley")
    {
        Audio::Clip* clip = Audio::Clip::Load(value);
        deathGruntFoley = clip;
        return clip != nullptr;
    }
    if (key == "event")
    {
        // clip:function:time
        const auto a = value.find(':');
        // When the first colon is missing, b takes over its npos, so the single test of b below
        // covers either missing colon.
        const auto b = a == std::string_view::npos ? a : value.find(':', a + 1);
        AnimEventAction action;
        // For "Bite:Strike:0.4", a is 4 and b is 11, which gives the clip "Bite", the function
        // "Strike" and the time 0.4. An empty clip or function name is refused, as is a time that
        // can't be read.
        if (b == std::string_view::npos || a == 0 || b == a + 1 ||
            !Engine::PropertyText::ReadNonNegative(value.substr(b + 1), action.eventTime))
        {
            return false;
        }
        action.clipName = std::string(value.substr(0, a));
        action.controllerFunction = std::string(value.substr(a + 1, b - a - 1));
        animEvents.push_back(std::move(action));
        return true;
    }
    return ThiefBase::SetSceneProperty(key, value);
}

// =========================================================================================
// [SECTION] start and controller
// =========================================================================================

void Thief::Start()
{
    if (!ThiefLevel::Present())
    {
        return;
    }
    // On failure the zombie stays unlisted and has no affliction, and Update returns early for as
    // long as gamePlayer is null.
    if (!JoinParticipant())
    {
        Kv4::Debug::LogError("Thief Start - Unable to add thief, gameplayer is null: " + name());
        return;
    }
    gamePlayer->persona.SetDevName(*gameObject());
    IsZombie = gamePlayer->persona.isZombie;
    maskInfo = FindMask();
    if (!_mask)
    {
        TrySetupMask();
    }
    PrepareMaterials();
    // With no crew out to hunt, a chase zombie makes for the van as in the other modes.
    IsHunter = IsZombie && GameDataManager::gameMode() == GameMode::Scamperoo &&
               GameFlow::EnemyServices::crew != nullptr;
    // Created before the knock-down check below, because the recorded knock-down needs an
    // affliction to hold it. Update skips the knock-down step while there is none.
    affliction.emplace(&RouteThroughLevel);
    // Thrown before its first frame (a mini zombie launched as it is released, a pooled body
    // still falling): the knock-down is recorded afresh, or the body would lie for ever.
    if (ragdoll && ragdoll->awake)
    {
        AckKnockedOut();
    }
    SetCollidersEnabled(true);
    if (_initialBehaviour != 0)
    {
        if (animator != nullptr)
        {
            // The random start time keeps zombies that spawn together from idling in step, and the
            // zero-length update applies the pose at once.
            animator->Play(ThiefParam::kInitialIdle, 0, Engine::Random::value());
            animator->Update(0);
        }
        // Read by AddController, which then picks the dormant ThiefIdle over a walking controller.
        _bIdle = true;
    }
    else if (Engine::GameObject* locator = zombieLocatorEffect.get();
             locator != nullptr && IsAlive())
    {
        locator->SetActive(true);
        locatorCountdown_ = zombieLocatorShowTime;
    }
    hitEffectThisFrame = false;
    // Listed only once the participant is bound, so a zombie that failed to join is not found by
    // FindClosest or counted by NumAliveThieves.
    thieves().push_back(this);
    listed_ = true;
    const int walkCount = static_cast<int>(walkAnims.size());
    // The draw serves as an index, with 0 meaning the default walk. With three walks and a draw of
    // 2, the third clip plays wherever the controller asks for the first.
    const int r = walkCount > 0 ? Engine::Random::Range(0, walkCount) : 0;
    if (walkCount > 1 && r > 0 && override_)
    {
        override_->SetOverride(
            walkAnims[0], override_->definition().FindClip(walkAnims[static_cast<std::size_t>(r)]));
    }
    if (override_)
    {
        // A pair with an unknown clip is logged and skipped, and the others still apply. Clearing
        // the names afterwards keeps them from being resolved and appended twice.
        for (const auto& [from, to] : animPairNames_)
        {
            AnimPair pair{override_->definition().FindClip(from),
                          override_->definition().FindClip(to)};
            if (!pair._from || !pair._to)
            {
                Kv4::Debug::LogError("Thief " + name() + ": no clip for the swap " + from + ":" +
                                     to);
                continue;
            }
            animPairs.push_back(std::move(pair));
        }
        animPairNames_.clear();
        AnimPair::Apply(*override_, animPairs);
    }
}

std::shared_ptr<const Constants::ThiefMask> Thief::FindMask() const
{
    return gamePlayer ? Constants::FindMask(gamePlayer->persona.maskID) : nullptr;
}

bool Thief::JoinParticipant()
{
    // A participant already bound is kept, so a second call changes nothing and returns true.
    if (!gamePlayer)
    {
        gamePlayer = ThiefLevel::AddThief(*this, _thiefPlayerID);
    }
    return gamePlayer != nullptr;
}

// Expects thiefController to be null, since the new component overwrites the pointer. Update calls
// this while there is no controller, and Activate calls it after destroying the idle one.
void Thief::AddController()
{
    if (GamePlayer::FindPlayerWithPawnID(pawnID()))
    {
        if (_bIdle)
        {
            thiefController = gameObject()->AddComponent<ThiefIdle>();
            // The van readies the zombies listed when it arrives; one released after that
            // would stay dormant for ever and its wave could never end.
            const GetawayVan* van = GetawayVan::instance();
            if (van != nullptr && van->vanArrived)
            {
                GetReady();
            }
        }
        else if (_zombieDef && _zombieDef->BotType() == Constants::ZombieDef::BotKind::LootBot)
        {
            thiefController = gameObject()->AddComponent<LootBot>();
        }
        else
        {
            thiefController = gameObject()->AddComponent<ThiefBot>();
        }
        // The links must be set before ClearAll and StartTravel below, which run on the new
        // controller.
        thiefController->thief = this;
        thiefController->gamePlayer = gamePlayer;
        if (gamePlayer)
        {
            gamePlayer->persona.BecomeRobotic();
        }
        // A zombie can die before its first controller exists; the controller is then cleared at
        // once.
        if (!IsAlive())
        {
            thiefController->ClearAll();
        }
    }
    else
    {
        Kv4::Debug::LogErrorf("Thief {0} (Pawn ID {1}) has no player", name(), pawnID());
    }
    if (thiefController == nullptr)
    {
        Kv4::Debug::LogErrorf("Thief {0} (Pawn ID {1}) failed to add controller", name(), pawnID());
    }
    else if (ThiefLevel::IsPlaying())
    {
        // Applies while the level is being played. Otherwise the controller is left here as it was
        // created, without being told to travel.
        thiefController->readyToMove = true;
        thiefController->StartTravel(nullptr);
    }
}

void Thief::GetReady()
{
    // The routine holds a handle and not a bare pointer, because the zombie may be destroyed
    // during the delay.
    StartRoutine(Activate(Engine::Handle<Thief>(this),
                          Constants::GameGlobals::initialZombieActivationDelay));
}

Engine::Routine Thief::Activate(Engine::Handle<Thief> self, float delay)
{
    co_await Engine::WaitForSeconds{delay};
    // Looked up after the wait, as the handle yields null once the zombie is gone.
    Thief* t = self.get();
    if (t == nullptr)
    {
        co_return;
    }
    // Must be cleared before AddController, which would otherwise add ThiefIdle again and, with
    // the van already there, start another activation.
    t->_bIdle = false;
    if (t->thiefController != nullptr)
    {
        Engine::Destroy(t->thiefController);
        t->thiefController = nullptr;
    }
    t->AddController();
    if (t->animator != nullptr)
    {
        t->animator->SetTrigger(ThiefParam::kGetReady);
    }
}

// =========================================================================================
// [SECTION] per-frame step
// =========================================================================================

void Thief::Update()
{
    if (!ThiefLevel::Present())
    {
        return;
    }
    if (!gamePlayer)
    {
        // Logs once per stretch without a participant; the flag is reset as soon as a frame finds
        // one.
        if (!_spewedAboutMissingGamePlayer)
        {
            Kv4::Debug::LogError("No GamePlayer in Thief Update: " + name());
            _spewedAboutMissingGamePlayer = true;
        }
        return;
    }
    _spewedAboutMissingGamePlayer = false;
    if (animator == nullptr)
    {
        Kv4::Debug::LogError("No animator in Thief Update");
        return;
    }
    const float dt = Engine::Time::deltaTime();
    StepLocator(dt);
    if (thiefController == nullptr)
    {
        AddController();
    }
    const BrainDecoys* decoys = BrainDecoys::Source();
    const std::optional<glm::vec3> brain =
        decoys != nullptr ? decoys->GetBrainInRange(position()) : std::nullopt;
    // Within one unit of a decoy brain the zombie eats. The change is only queued, so the speed
    // test below still sees the old flag and the walk stops a frame later.
    if (brain && glm::distance(*brain, position()) < 1.0f)
    {
        SetEatingBrain(true);
    }
    else if (isEatingBrain())
    {
        SetEatingBrain(false);
    }
    const bool waits = waitForAnim();
    // Any one of these reasons shows the zombie standing. The last tests also guard the speed line
    // below: with no controller or no agent, still is true and the agent is not dereferenced.
    const bool still = _state.MaskAny(ThiefFlags::EatingBrain | ThiefFlags::AttackBarricade) ||
                       (attacks_ != nullptr && attacks_->CanAttackVanNow()) || waits ||
                       thiefController == nullptr || !thiefController->readyToMove ||
                       thiefController->agent == nullptr;
    animator->SetFloat(ThiefParam::kSpeedID,
                       still ? 0.0f : glm::length(thiefController->agent->velocity()));
    // A dead zombie only counts deathTime down to zero and fades its heat. Knock-downs are stepped
    // for the living, and recovery waits on the ground check that LateUpdate feeds.
    if (health <= 0)
    {
        deathTime = std::max(deathTime - dt, 0.0f);
        FadeHeat();
    }
    else if (affliction)
    {
        affliction->StepKnockout(dt, *this, groundRest.canRecover(), thiefController != nullptr,
                                 netID());
    }
    if (attacks_ != nullptr && attacks_->CanAttack())
    {
        attacks_->AttackLoop(dt);
    }
    if (attacks_ != nullptr && isBig() &&
        _state.MaskAny(ThiefFlags::TauntLft | ThiefFlags::TauntRgt | ThiefFlags::TauntNoCover))
    {
        attacks_->FaceVan();
    }
    FollowRagdoll();
    // Cleared once a frame, so the mark covers hits since the previous clearing.
    hitEffectThisFrame = false;
    StepTauntSound();
    ApplyFlags();
}

void Thief::EndVanAttack()
{
    if (attacks_ != nullptr)
    {
        attacks_->EndVanAttack();
    }
    else
    {
        _state.Set(ThiefFlags::AttackVan, false);
    }
}

void Thief::SetAttackingScavenger(bool attack)
{
    if (attacks_ != nullptr)
    {
        attacks_->SetAttackingScavenger(attack);
    }
}

void Thief::ApplyFlags()
{
    // The zombie passes itself as the receiver of the effects, and the pass compares the applied
    // link type with the queued one.
    ThiefFlagPass::ApplyFlags(_state, linkType, newLinkType, animator, *this);
}

bool Thief::isChasingBrain() const
{
    return thiefController != nullptr && thiefController->chasingBrain;
}

bool Thief::waitForAnim() const
{
    return animator != nullptr &&
           animator->GetCurrentAnimatorStateInfo(0).tagHash == ThiefParam::kWaitTag;
}

void Thief::StepLocator(float deltaTime)
{
    // Zero or less means the locator is finished or was not started. Since the countdown is
    // lowered only past this point, the switch-off below runs once: from 4.0 in steps of 0.5 it
    // falls on the eighth call.
    if (locatorCountdown_ <= 0)
    {
        return;
    }
    locatorCountdown_ -= deltaTime;
    Engine::GameObject* locator = zombieLocatorEffect.get();
    if (locator == nullptr)
    {
        return;
    }
    // A locator with its beam effect fades the beam out and turns it itself.
    auto* beam = locator->GetComponent<ZombieLocatorEffect>();
    if (locatorCountdown_ <= 0)
    {
        beam != nullptr ? beam->DeactivateBeam() : locator->SetActive(false);
    }
    if (Engine::Transform* cam = ThiefLevel::MainCamera(); cam != nullptr && beam != nullptr)
    {
        beam->UpdateCameraLook(*cam);
    }
    else if (cam != nullptr)
    {
        glm::vec3 d = cam->position() - locator->transform()->position();
        d.y = 0;
        // With the camera straight above or below the locator, the flattened direction has no
        // length and can't be normalised, so the old rotation stays.
        if (glm::length(d) > 1e-4f)
        {
            locator->transform()->SetRotation(LookRotationFlat(glm::normalize(d)));
        }
    }
}

void Thief::FollowRagdoll()
{
    if (!ragdoll || !ragdoll->awake || ragdoll->bones.empty() ||
        ragdoll->bones[0].transform == nullptr)
    {
        return;
    }
    Engine::Transform* hips = ragdoll->bones[0].transform;
    const glm::vec3 p = hips->position();
    transform()->SetPosition(p);
    // Moving the root drags the hips along as part of its hierarchy, so their world position is
    // written back. With the root at x = 3 and the hips at 5, the move alone would push the hips
    // to 7.
    hips->SetPosition(p);
}

// =========================================================================================
// [SECTION] late step and root motion
// =========================================================================================

void Thief::LateUpdate()
{
    if (ThiefLevel::IsPaused())
    {
        return;
    }
    const float dt = Engine::Time::deltaTime();
    if (ragdoll && ragdoll->blending)
    {
        // Bones are reset first, so UpdateBlend at the end of BlendBack starts from the template's
        // pose and not from last frame's mixture.
        PoseSkeleton();
        BlendBack(dt);
    }
    else if (ragdoll && ragdoll->awake && !groundRest.underGround &&
             groundRest.groundRestCount <= 4 && hipBone != nullptr)
    {
        // Sampling stops once groundRestCount passes 4 or the body is marked underground. Update
        // reads the outcome through canRecover.
        groundRest.Step(dt, hipBone->position(), ThiefLevel::FloorLayers());
    }
    PlaceInjuredFx();
}

void Thief::PoseSkeleton()
{
    // The clips move the root only, so the pose they give the skeleton is the template's.
    for (std::size_t i = 0; i < restPose_.size() && i < ragdoll->bones.size(); ++i)
    {
        if (Engine::Transform* t = ragdoll->bones[i].transform)
        {
            t->SetLocalPosition(restPose_[i].position);
            t->SetLocalRotation(restPose_[i].rotation);
        }
    }
}

void Thief::BlendBack(float deltaTime)
{
    glm::vec3 p = transform()->position() + ragdoll->hipsSleepOffset();
    Physics::RaycastHit hit;
    // The ray starts one unit above the target point and is five long, so it finds a floor down to
    // four units below. With no hit the height is left alone.
    if (Physics::Raycast(p + glm::vec3(0, 1, 0), glm::vec3(0, -1, 0), hit, 5.0f,
                         ThiefLevel::FloorLayers()))
    {
        // Eases the height toward the floor: from 2.0 with a floor at 1.0 and a blendTime of 0.25,
        // the root is placed at 1.75.
        p.y = glm::mix(p.y, hit.point.y, ragdoll->blendTime);
    }
    transform()->SetPosition(p);
    const glm::vec3 from = ragdoll->animateDirection();
    const glm::vec3 to = ragdoll->sleepDirection();
    // A direction with no length can't be normalised and would put NaN into the rotation.
    if (glm::length(from) > 1e-6f && glm::length(to) > 1e-6f)
    {
        transform()->SetRotation(transform()->rotation() *
                                 glm::quat(glm::normalize(from), glm::normalize(to)));
    }
    // Comes last, so the position and heading above use the blend values from before this step.
    ragdoll->UpdateBlend(deltaTime);
}

void Thief::OnAnimatorMove(Anim::Animator& a)
{
    if (!inGame() || ThiefLevel::IsPaused() || thiefController == nullptr)
    {
        return;
    }
    Nav::NavMeshAgent* agent = thiefController->agent;
    if (agent == nullptr)
    {
        return;
    }
    const float dt = Engine::Time::deltaTime();
    const bool waits = a.GetCurrentAnimatorStateInfo(0).tagHash == ThiefParam::kWaitTag;
    // A step of zero length keeps the agent's previous speed. The speed is set ahead of the exits
    // below, so it stays current even when the root is not moved here.
    if (dt > 0)
    {
        agent->speed = waits ? 0.0f : GetCurrentMovementSpeed();
    }
    // On a link, while standing up, in a waiting clip or with the ragdoll awake, the root must not
    // be pulled to the agent's position.
    if (agent->isOnOffMeshLink() || isStandingUp() || waits || (ragdoll && ragdoll->awake))
    {
        return;
    }
    transform()->SetPosition(agent->nextPosition());
    if (_state.Boogie())
    {
        // A dancing zombie spins by _boogieRotation degrees per second and ignores the steering
        // target.
        transform()->SetRotation(transform()->rotation() *
                                 Engine::Euler(0.0f, _boogieRotation * dt, 0.0f));
        return;
    }
    glm::vec3 d = agent->steeringTarget() - transform()->position();
    d.y = 0;
    if (glm::length(d) < 1e-5f)
    {
        return;
    }
    d = glm::normalize(d);
    // The turn is limited per frame: at 60 frames a second, kTurnSpeed allows about 7.8 degrees.
    transform()->SetRotation(
        RotateTowards(transform()->rotation(), LookRotationFlat(d), kTurnSpeed * dt));
}

// True means the event name is known. The attack names are accepted here without doing anything.
bool Thief::OnAnimationEvent(const Anim::AnimationEvent& event)
{
    if (event.functionName == "Footstep")
    {
        Footstep();
        return true;
    }
    // Strikes, spits and throws belong to the attacks; a clip may carry them already.
    return event.functionName == "Strike" || event.functionName == "SnotSpawn" ||
           event.functionName == "Throw" || event.functionName == "ZombieThrow";
}

// =========================================================================================
// [SECTION] speeds and queries
// =========================================================================================

float Thief::GetAnimationSpeed(const ThiefState& s) const
{
    // The factors multiply: a frozen zombie running at the van plays at 0.33 * 3.0 = 0.99, almost
    // normal speed.
    float speed = 1.0f;
    if (s.Frozen())
    {
        speed *= FROZEN_SPEED_MODIFIER;
    }
    if (s.RunAtVan())
    {
        speed *= RUN_SPEED_MODIFIER;
    }
    return speed;
}

float Thief::GetMovementSpeed(const ThiefState& s) const
{
    // The dance base and the zapped factor are both 0, so either state brings the zombie to a halt
    // whatever the other factors are. A zombie without a definition has speed 0 too.
    float speed = s.Boogie() ? BOOGIE_BASE_SPEED : (_zombieDef ? _zombieDef->speed : 0.0f);
    speed *= GetAnimationSpeed(s);
    if (s.Zapped())
    {
        speed *= ZAPPED_SPEED_MODIFIER;
    }
    // The multiplier starts with a big zombie's first loss of health.
    if (isBig() && health < maxHealth)
    {
        speed *= Constants::GameGlobals::bigZombieRunMultiplier;
    }
    return speed * Constants::GameGlobals::globalZombieSpeedModifier;
}

float Thief::GetCurrentMovementSpeed() const
{
    if (thiefController != nullptr)
    {
        const float over = thiefController->OverrideMovementSpeed();
        // A negative value means no override; zero is a real override that holds the zombie still.
        if (over >= 0)
        {
            return over;
        }
    }
    return GetMovementSpeed(_state);
}

// Falls back to the zombie's own transform when the bone can't be had, so callers may not assume
// they received the bone they asked for.
Engine::Transform* Thief::GetBoneTransform(Anim::HumanBodyBones bone) const
{
    const std::string_view boneName = Anim::HumanBoneName(bone);
    if (!ragdoll)
    {
        Kv4::Debug::LogErrorf("No ragdoll for: {0}, looking for {1}", name(), boneName);
        return transform();
    }
    if (ragdoll->bones.empty())
    {
        Kv4::Debug::LogErrorf("No ragdoll bones for: {0}, looking for {1}", name(), boneName);
        return transform();
    }
    // The indices follow the order of ragdoll->bones, so a change to that order must be matched
    // here. Bones other than these three return the root without a log entry.
    std::size_t index = 0;
    switch (bone)
    {
        case Anim::HumanBodyBones::Head:
            index = 10;
            break;
        case Anim::HumanBodyBones::Chest:
            index = 5;
            break;
        case Anim::HumanBodyBones::Hips:
            index = 0;
            break;
        default:
            return transform();
    }
    if (index >= ragdoll->bones.size() || ragdoll->bones[index].transform == nullptr)
    {
        Kv4::Debug::LogErrorf("Exception: no ragdoll bone {0} for {1}", boneName, name());
        return transform();
    }
    return ragdoll->bones[index].transform;
}

Engine::Transform* Thief::GetAITarget()
{
    return GetBoneTransform(IsZombie ? Anim::HumanBodyBones::Head : Anim::HumanBodyBones::Chest);
}

glm::vec3 Thief::centerOfMassApprox() const
{
    return hipBone != nullptr ? hipBone->position() : position();
}

std::shared_ptr<GamePlayer> Thief::participant() const
{
    return gamePlayer;
}

Thief* Thief::FindClosest(glm::vec3 point)
{
    // Dead zombies count as candidates, since the list keeps them until they are destroyed. The
    // result is null for an empty list, and on a tie the earlier entry wins.
    Thief* best = nullptr;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (Thief* t : thieves())
    {
        const float d = glm::distance(point, t->position());
        if (d < bestDistance)
        {
            best = t;
            bestDistance = d;
        }
    }
    return best;
}

int Thief::NumAliveThieves()
{
    return static_cast<int>(
        std::count_if(thieves().begin(), thieves().end(), [](Thief* t) { return t->IsAlive(); }));
}

void Thief::IdleStand()
{
    if (animator == nullptr)
    {
        return;
    }
    animator->SetFloat(ThiefParam::kSpeedID, 0.0f);
    animator->SetBool(ThiefParam::kInitialWalk, false);
}

void Thief::IdleWalk()
{
    if (animator == nullptr)
    {
        return;
    }
    // Sets the animation parameter only and does not move the zombie. Update writes the same
    // parameter when it reaches its speed step, so the value lasts no longer than that.
    animator->SetFloat(ThiefParam::kSpeedID, 0.22f);
    animator->SetBool(ThiefParam::kInitialWalk, true);
}

void Thief::ClearMiniMe()
{
    // The early return keeps the growing effect from playing on a zombie that was not shrunk.
    if (!_miniMe)
    {
        return;
    }
    _miniMe = false;
    bodyScale = 1.0f;
    SetHeadScale(1.0f);
    ShowFx(EffectType::MiniMeGrow);
}

// =========================================================================================
// [SECTION] pause
// =========================================================================================

void Thief::Pause(bool pause, bool shouldToggleAnimations)
{
    // Without the animation switch the call changes nothing, neither the ragdoll nor the animator.
    if (!shouldToggleAnimations)
    {
        return;
    }
    if (ragdoll)
    {
        ragdoll->SetPause(pause);
    }
    // While the ragdoll is awake the animator is left as it is, so resuming the game does not
    // switch the clips on over a body that is still falling.
    if ((!ragdoll || !ragdoll->awake) && animator != nullptr)
    {
        animator->SetEnabled(!pause);
    }
}
