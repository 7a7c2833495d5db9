// The zombie's side of damage: its own adjustments, grunts and hit reactions, the pushes that
// throw it into its ragdoll, the score and kill records of its death and the death sequence
// (explode, shatter when frozen, or sink and vanish).

#include <algorithm>
#include <cmath>

#include "data/GadgetData.h"
#include "data/GameGlobals.h"
#include "data/KillMissions.h"
#include "data/ZombieDefs.h"
#include "enemies/DamagePopupSide.h"
#include "enemies/GrowOverTime.h"
#include "enemies/Thief.h"
#include "enemies/ThiefController.h"
#include "enemies/ThiefLevel.h"
#include "enemies/ThiefParam.h"
#include "foundation/Debug.h"
#include "game/ChapterRun.h"
#include "game/GameAssets.h"
#include "game/GameController.h"
#include "game/GamePlayer.h"
#include "game/GameStateManager.h"
#include "game/PrefabSpawner.h"
#include "game/Rifle.h"
#include "game/Shooter.h"
#include "game/SniperPlayer.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Random.h"
#include "platform/engine/Transform.h"
#include "platform/physics/Colliders.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Renderer.h"
#include "platform/tween/Sequence.h"
#include "platform/tween/TransformTweens.h"

namespace
{
// The direction of a death push: the shot's own direction, or away from a blast's centre.
glm::vec3 DeathPushDirection(const DamageDescriptor& d)
{
    // For these two types effectDirection holds the blast's centre, a position; for others it is a
    // direction and is returned as it is.
    if (d.type != DamageType::Explosion && d.type != DamageType::Dumdum)
    {
        return d.effectDirection;
    }
    const glm::vec3 away = d.hitPoint - d.effectDirection;
    const float length = glm::length(away);
    // A hit at the centre has no direction, and dividing by its length would give invalid numbers,
    // so the push becomes zero. For a centre at the origin and a hit at (3, 0, 4), the length is 5
    // and the result (0.6, 0, 0.8).
    return length > 1e-4f ? away / length : glm::vec3(0.0f);
}

constexpr int kSoundPriority = 128;
// These times, in seconds after death, belong together: the ragdoll is frozen at 2.9, the
// shrinking starts at 3.0 and lasts 2.0, and the body is removed at 5.0, just as it ends. Changing
// one alone would cut the shrinking short or leave a tiny body standing.
constexpr float kDeathSinkFreezeAt = 2.9f;
constexpr float kDeathSinkAt = 3.0f;
constexpr float kDeathSinkTime = 2.0f;
constexpr float kDeathSinkScale = 0.1f;
constexpr float kDeathRemoveAt = 5.0f;
// The sniper's remark comes a moment after the head-shot kill.
constexpr float kHeadShotChatterDelay = 0.667f;

using Globals = Constants::GameGlobals;

void Play(const Engine::Handle<Audio::Clip>& clip, glm::vec3 at)
{
    ThiefLevel::PlayOneShot(clip.get(), at, kSoundPriority, 1.0f);
}

// Kills in a frame of many hits reach the score once: the pawn resolves damage only while
// health is left.
std::int32_t KillScore(const Constants::ZombieDef& def, const DamageDescriptor& d)
{
    // The order decides: a head shot made with a gadget earns the head-shot score. A kill that is
    // neither earns the plain score only for type Bullet, and other types earn 0.
    if (d.headshot)
    {
        return def.score_headshot;
    }
    if (d.IsFromGadget())
    {
        return def.score_gadget;
    }
    return d.type == DamageType::Bullet ? def.score : 0;
}

// The skeleton's own bone where the animator has one; the zombie's bone lookup knows only the
// ragdoll's head, chest and hips.
Engine::Transform* BodyBone(const Thief& thief, Anim::HumanBodyBones bone)
{
    // Falls back to the zombie's own lookup when there is no animator or it lacks the bone. The
    // result can still be null, which the piece-making methods accept.
    Engine::Transform* t =
        thief.animator != nullptr ? thief.animator->GetBoneTransform(bone) : nullptr;
    return t != nullptr ? t : thief.GetBoneTransform(bone);
}

void TrackKillWithStatus(WnX::MissionThiefStatus status, const Thief& thief)
{
    if (KillMissions* missions = KillMissions::Source())
    {
        // Sends the status being counted together with all those the zombie has, so a mission can
        // ask for a combination.
        missions->ThiefKillWithStatus({status, StatHelper::GetAllExistingStatuses(thief)});
    }
}

Tween::Sequence& PausingSequence(Engine::Object* target)
{
    // The common id lets the death sequences be addressed as a group, and the target ties each one
    // to the object it acts on.
    Tween::Sequence& sequence = Tween::NewSequence();
    sequence.SetId(std::string(GameStateManager::PAUSE_TWEEN_TAG));
    sequence.SetTarget(target);
    return sequence;
}
}  // namespace

bool Thief::ClaimDeathExplosion()
{
    // Zeroed once each frame after every step that can kill has run, and with the world.
    static const int counterReset = Engine::FrameSystems::Add(
        Engine::FramePhase::Render, 0, [] { _explosionsThisFrame = 0; },
        [] { _explosionsThisFrame = 0; });
    (void)counterReset;
    if (_explosionsThisFrame > Globals::maxZombieDeathExplosionsPerFrame)
    {
        return false;
    }
    // A successful call uses up part of the frame's allowance, so ask only when the explosion or
    // shattering will really follow. A refusal leaves the count as it was.
    ++_explosionsThisFrame;
    return true;
}

// ---- adjustment and health change ----

void Thief::AdjustDamage(DamageDescriptor& damage)
{
    // The adjustments build on each other in order: the base class, then growth, then the frozen
    // multiplier, then the rules for the zombie's size. Moving one changes the result.
    Pawn::AdjustDamage(damage);
    if (IsZombie && thiefController != nullptr)
    {
        if (const GrowOverTime* growth = GetComponent<GrowOverTime>())
        {
            damage.amount = growth->AdjustDamage(damage.amount);
        }
    }
    if (_state.Frozen())
    {
        // Fractions are dropped: with a multiplier of 1.5, 25 points would become 37, not 38.
        damage.amount = static_cast<std::int32_t>(
            std::floor(Globals::frozenDamageMultiplier * static_cast<float>(damage.amount)));
    }
    if (!_zombieDef)
    {
        return;
    }
    if (_zombieDef->GetSize() == Constants::ZombieDef::Size::Small && damage.headshot)
    {
        // A head shot kills a small zombie whatever the earlier steps made of the amount, because
        // it is replaced by exactly the health left.
        damage.amount = health;
    }
    else if (_zombieDef->GetSize() == Constants::ZombieDef::Size::Big && health == maxHealth &&
             animator != nullptr)
    {
        // Full health means that no damage has been taken off yet, so a big zombie rages at the
        // first hit and not at each later one, unless it is back at full health.
        animator->SetTrigger("Rage");
    }
}

void Thief::OnHealthChange(const HealthChangeDescriptor& hpDesc)
{
    ThiefBase::OnHealthChange(hpDesc);
    if (DamagePopupSide* popups = DamagePopupSide::Source(); popups != nullptr && _zombieDef)
    {
        popups->ShowPopup(hpDesc, *_zombieDef);
    }
    // Sounds and animation come before the result, which may run the whole death sequence and,
    // through it, change the zombie's state.
    DisplayDamageEffect(hpDesc);
    ApplyDamageResult(hpDesc);
}

void Thief::DisplayDamageEffect(const HealthChangeDescriptor& hpDesc)
{
    const DamageDescriptor& d = hpDesc.damageDescriptor;
    const glm::vec3 here = position();
    // A lethal hit plays the death grunt in place of the reaction for its damage type; with rage,
    // both grunts sound.
    if (hpDesc.health <= 0)
    {
        if (animator != nullptr)
        {
            // The choice is stored one higher than `anim`, so animation 0 reaches the animator as
            // 1. It is set before the death flag, so that the choice is ready when the flag takes
            // effect.
            animator->SetInteger(ThiefParam::kDeathChoiceID, hpDesc.anim + 1);
            animator->SetBool(ThiefParam::kDeathID, true);
        }
        if (d.rage)
        {
            Play(rageGruntFoley, here);
        }
        Play(deathGruntFoley, here);
        return;
    }
    switch (d.type)
    {
        case DamageType::Bullet:
        case DamageType::Dumdum:
        case DamageType::TurretBullet:
            // Several bullets can land in one frame; only the first brings a grunt and a reaction.
            // The flag is only set here, so its reset has to happen once per frame elsewhere.
            if (!hitEffectThisFrame)
            {
                hitEffectThisFrame = true;
                Play(bulletDamageGruntFoley, here);
                // A zombie that is carrying something still grunts but skips the hit animation.
                if (attacks_ == nullptr || !attacks_->IsCarrying())
                {
                    ShowHitAnim(hpDesc);
                }
            }
            break;
        case DamageType::Explosion:
            Play(explosionDamageGruntFoley, here);
            break;
        case DamageType::FireDOT:
            if (const GameAssets* assets = GameController::assets())
            {
                Play(assets->fireBurnFoley, here);
            }
            break;
        case DamageType::DOT:
            Play(bulletDamageGruntFoley, here);
            break;
        default:
            break;
    }
}

void Thief::ShowHitAnim(const HealthChangeDescriptor& hpDesc)
{
    if (animator == nullptr)
    {
        return;
    }
    animator->SetFloat(ThiefParam::kSpeedID, 0.0f);
    animator->SetTrigger(ThiefParam::kHitID);
    const int m = animator->GetInteger(ThiefParam::kMaxHitReacts);
    const DamageDescriptor& d = hpDesc.damageDescriptor;
    // Critical wins over head shot: 0 stands for a critical hit, -1 for a head shot, and other
    // hits draw a random reaction from 1 up, bounded by the number the animator holds.
    const int type = d.critical ? 0 : d.headshot ? -1 : Engine::Random::Range(1, m + 1);
    animator->SetInteger(ThiefParam::kHitReact, type);
}

void Thief::OnHeadshot()
{
    // A big zombie lets go of its load at a head shot even if it survives; at death AckDied drops
    // it for zombies of all sizes.
    if (isBig())
    {
        DropCarriedItem();
    }
}

// ---- result ----

float Thief::GetBulletImpulse(const HealthChangeDescriptor& hpDesc)
{
    const auto* shooter = dynamic_cast<const Shooter*>(hpDesc.damageDescriptor.shooter.get());
    // Machine-gun mode is tested first, so a head shot fired in that mode gets the machine-gun
    // impulse and not the head-shot one.
    if (shooter != nullptr && shooter->rifle() && shooter->rifle()->machineGunMode())
    {
        return Engine::Random::Range(Globals::bulletImpulseMachineGunMin,
                                     Globals::bulletImpulseMachineGunMax);
    }
    if (hpDesc.damageDescriptor.headshot)
    {
        return Engine::Random::Range(Globals::bulletImpulseHeadshotMin,
                                     Globals::bulletImpulseHeadshotMax);
    }
    return Engine::Random::Range(Globals::bulletImpulseRegularMin,
                                 Globals::bulletImpulseRegularMax);
}

void Thief::ApplyDamageResult(const HealthChangeDescriptor& hpDesc)
{
    ThiefBase::ApplyDamageResult(hpDesc);
    // A copy, because the force callbacks below capture it by value and shouldn't depend on the
    // caller's descriptor.
    const DamageDescriptor d = hpDesc.damageDescriptor;
    const bool dead = hpDesc.health <= 0;
    if (animator != nullptr)
    {
        // Written for every hit, so a zombie that survives has its death flag cleared again.
        animator->SetBool(ThiefParam::kDeathID, dead);
        if (dead)
        {
            animator->SetFloat(ThiefParam::kSpeedID, 0.0f);
        }
    }
    // Remembers whether a force strong enough to floor the zombie was applied. It is acted on only
    // at the end, when it is settled whether the zombie lives.
    bool knocked = false;
    if (affectedByForces)
    {
        if (d.type == DamageType::Collision)
        {
            // For collisions effectDirection is the whole impulse, strength included, and is not
            // scaled further.
            const glm::vec3 force = d.effectDirection;
            ApplyForce([force](Physics::Rigidbody& rb)
                       { rb.AddForce(force, Physics::ForceMode::Impulse); });
            knocked = true;
        }
        else if (d.type == DamageType::Explosion || d.type == DamageType::Dumdum)
        {
            ApplyForce(
                [d](Physics::Rigidbody& rb)
                {
                    // Here effectDirection is the centre of the blast, as in DeathPushDirection.
                    rb.AddExplosionForce(d.physicsStrength, d.effectDirection, d.effectRadius,
                                         d.physicsVerticality, Physics::ForceMode::Force);
                });
            knocked = true;
        }
        if (d.rage)
        {
            // Rage adds to the forces above instead of replacing them: an upward impulse at the
            // hit point, which throws the body up, and a torque that spins it.
            const glm::vec3 up = Engine::kUp * Engine::Random::Range(45.0f, 50.0f);
            const glm::vec3 at = d.hitPoint;
            ApplyForce(
                [up, at](Physics::Rigidbody& rb)
                {
                    rb.AddForceAtPosition(up, at, Physics::ForceMode::Impulse);
                    rb.AddTorque(up, Physics::ForceMode::Impulse);
                });
            knocked = true;
        }
    }
    if (d.amount > 0)
    {
        // Hits that took no health skip all the records below, and death as well, so AckDied runs
        // only for damage above zero.
        if (const auto sniper = GamePlayer::FindLocalPlayer())
        {
            sniper->RecordHit(position());
        }
        if (d.type == DamageType::Bullet || d.type == DamageType::Dumdum)
        {
            if (KillMissions* missions = KillMissions::Source())
            {
                missions->ThiefShot(participantID());
            }
        }
        if (dead)
        {
            // A zombie that is affected by forces has already been thrown by the explosion above,
            // so a second push is left out. One that isn't affected still gets this push, and a
            // Dumdum death gets it in addition to its blast force.
            if (!(d.type == DamageType::Explosion && affectedByForces))
            {
                // A blast's event carries its centre, not a direction: the body is pushed
                // away from the centre, never along the centre's position from the origin.
                const glm::vec3 push = DeathPushDirection(d) * GetBulletImpulse(hpDesc);
                const glm::vec3 at = d.hitPoint;
                ApplyForce([push, at](Physics::Rigidbody& rb)
                           { rb.AddForceAtPosition(push, at, Physics::ForceMode::Impulse); });
            }
            if (_zombieDef)
            {
                if (ChapterRun* run = ChapterRun::Source())
                {
                    run->AddEarnings(KillScore(*_zombieDef, d), 0);
                }
            }
            AckDied(hpDesc);
        }
    }
    // Only survivors are knocked out; a dead zombie has been dealt with by AckDied. Health is read
    // again here because it is the current value that counts.
    if (knocked && health > 0 && affectedByForces)
    {
        AckKnockedOut();
    }
}

// ---- death ----

void Thief::AckDied(const HealthChangeDescriptor& hpDesc)
{
    const DamageDescriptor& d = hpDesc.damageDescriptor;
    const auto sniper = GamePlayer::FindLocalPlayer();
    const glm::vec3 here = position();
    // Whatever the zombie carries or holds is given up first, while its body is still there to
    // release it.
    DropCarriedItem();
    if (attacks_ != nullptr)
    {
        attacks_->ReturnHeldThrowable();
    }
    if (d.headshot)
    {
        ++headShotsReceived;
        // The head-shot kill, the sniper's remark and the mission entry all need a local player;
        // only the zombie's own counter goes up without one.
        if (sniper && _zombieDef)
        {
            sniper->RecordHeadshotKill(here, *_zombieDef);
        }
        if (SniperPlayer* shooter = SniperPlayer::instance(); sniper && shooter != nullptr)
        {
            shooter->StartRoutine(shooter->HeadShotChatterAfter(kHeadShotChatterDelay));
        }
        if (KillMissions* missions = KillMissions::Source(); sniper && missions != nullptr)
        {
            missions->Headshot(participantID());
        }
    }
    else if (sniper && _zombieDef)
    {
        // Each kill is recorded as one of three kinds, head shot, gadget or body shot, with the
        // head shot taking precedence. RecordKill below then counts it once more, whatever its
        // kind.
        if (d.IsFromGadget())
        {
            sniper->RecordGadgetKill(*_zombieDef);
        }
        else
        {
            sniper->RecordBodyshotKill(*_zombieDef);
        }
    }
    // Called while the zombie still has the statuses it died with; further down the controller is
    // told of the death and the zapped flag is cleared.
    TrackKillEffectStats(d, sniper.get());
    if (sniper)
    {
        sniper->RecordKill(here);
    }
    if (SniperPlayer* shooter = SniperPlayer::instance())
    {
        shooter->OnKill(this, hpDesc);
    }
    if (KillMissions* missions = KillMissions::Source())
    {
        missions->ThiefCaught();
        missions->ThiefKill();
    }

    Tween::Sequence& sequence = PausingSequence(gameObject());
    // The callbacks run seconds later, when the zombie may already be gone. They hold a handle and
    // test it first; a captured `this` could dangle.
    const Engine::Handle<Thief> self(this);
    const auto destroy = [self]
    {
        if (self)
        {
            Engine::Destroy(self->gameObject());
        }
    };
    // Loops over a copy, so a handler may add or remove handlers without upsetting the loop.
    const auto raiseKilled = OnThiefKilled;
    for (const ThiefEvent& handler : raiseKilled)
    {
        handler();
    }
    if (d.rage)
    {
        ForceTriggerKill(true);
        // Unless rage explodes at once, the wait is 0.4 s plus a random share of 0.3 s: a random
        // value of 0.5 gives 0.55 s.
        const float wait = Globals::rageInstaExplode ? 0.0f : 0.4f + 0.3f * Engine::Random::value();
        sequence.InsertCallback(wait,
                                [self, d, destroy]
                                {
                                    if (self)
                                    {
                                        // The chunks are objects of their own, so the zombie can
                                        // be destroyed right after they are made. This is why the
                                        // rage branch adds no later removal.
                                        self->ExplodeZombie(d);
                                        destroy();
                                    }
                                });
    }
    else
    {
        // The claim stands last in both conditions because it counts up when it succeeds; tested
        // earlier, it would use up allowance for zombies that don't burst. When it is refused, the
        // body falls through to the plain sinking death.
        if (Globals::explosiveDamageExplodesEnemies && d.type == DamageType::Explosion &&
            ClaimDeathExplosion())
        {
            sequence.InsertCallback(Globals::explosiveDamageExplodesEnemiesDelay,
                                    [self, d]
                                    {
                                        if (self)
                                        {
                                            self->ExplodeZombie(d);
                                        }
                                    });
        }
        else if (_state.Frozen() && ClaimDeathExplosion())
        {
            // Shatters at once, outside the sequence, but the hidden zombie stays until the common
            // removal at 5 s.
            DieFrozen();
        }
        else
        {
            // The ragdoll is frozen a tenth of a second before the shrinking starts, so that
            // physics no longer moves the bones while their scale changes.
            sequence.InsertCallback(kDeathSinkFreezeAt,
                                    [self]
                                    {
                                        if (self && self->ragdoll)
                                        {
                                            self->ragdoll->PermaFreeze();
                                        }
                                    });
            sequence.Insert(kDeathSinkAt,
                            Tween::DoScale(*transform(), kDeathSinkScale, kDeathSinkTime));
        }
        // Shared by the exploding, shattering and sinking deaths. The first two have only hidden
        // the zombie by now, so this is what frees it.
        sequence.InsertCallback(kDeathRemoveAt, destroy);
    }

    // A zombie killed before its first frame (a blast in the frame it was spawned) has no
    // controller yet, and if the blast came before its start, no participant either; it gets
    // what that frame would have given it, so that its death still reaches its participant
    // and the wave can end.
    if (thiefController == nullptr)
    {
        // The participant comes before the controller, as the controller's Died is what passes the
        // death on below.
        JoinParticipant();
        AddController();
    }
    if (thiefController != nullptr)
    {
        thiefController->Died(d.headshot);
    }
    else
    {
        Kv4::Debug::LogError("AckDied - no thief controller");
        Kv4::Debug::Log("Thief: " + name());
    }
    if (Engine::GameObject* locator = zombieLocatorEffect.get())
    {
        locator->SetActive(false);
    }
    deathTime = DEATH_TIME;
    // Cleared last, after the statistics have been taken from the flags.
    _state.Set(ThiefFlags::Zapped, false);
}

void Thief::TrackKillEffectStats(const DamageDescriptor& damage, GamePlayer* sniperPlayer)
{
    if (sniperPlayer == nullptr)
    {
        return;
    }
    GamePlayer& s = *sniperPlayer;
    using Status = WnX::MissionThiefStatus;
    // The tests are independent, not alternatives: a frozen, poisoned zombie killed by an
    // explosion adds to all three counts and reports three statuses.
    if (_state.Frozen())
    {
        GamePlayer::IncrementDictionary(s.killedStates, "frozen", 1);
        TrackKillWithStatus(Status::Freeze, *this);
    }
    // Any one of the three taunt flags is enough, and the kill still counts as a single taunt.
    if (_state.MaskAny(ThiefFlags::TauntLft | ThiefFlags::TauntRgt | ThiefFlags::TauntNoCover))
    {
        GamePlayer::IncrementDictionary(s.killedStates, "taunt", 1);
        TrackKillWithStatus(Status::Taunt, *this);
    }
    if (_state.Poisoned())
    {
        GamePlayer::IncrementDictionary(s.killedStates, "poison", 1);
        TrackKillWithStatus(Status::Poison, *this);
    }
    if (_state.Boogie())
    {
        GamePlayer::IncrementDictionary(s.killedStates, "boogie", 1);
        TrackKillWithStatus(Status::Boogie, *this);
    }
    if (_state.Caltrops())
    {
        // The caltrops status is counted under the key "tiptoes". Code that reads the dictionary
        // must use that key, so don't rename it on one side only.
        GamePlayer::IncrementDictionary(s.killedStates, "tiptoes", 1);
        TrackKillWithStatus(Status::Caltrops, *this);
    }
    // Depends on the type of the killing damage, not on a status of the zombie. Dumdum is not
    // included, although it pushes bodies like a blast.
    if (damage.type == DamageType::Explosion)
    {
        ++s.explosiveKills;
        TrackKillWithStatus(Status::Explosion, *this);
    }
    if (damage.type == DamageType::TurretBullet)
    {
        ++s.turretKills;
        if (KillMissions* missions = KillMissions::Source())
        {
            missions->ThiefKillWithTurret();
        }
    }
    const BrainDecoys* decoys = BrainDecoys::Source();
    // Counts a zombie that is eating a brain, and also one that was merely within range of a decoy
    // when it died.
    if (_state.EatingBrain() || (decoys != nullptr && decoys->GetBrainInRange(position())))
    {
        ++s.zombiesChasingBrainsKills;
    }
}

void Thief::StopRendering()
{
    // Makes the zombie vanish without destroying it, so its sequence and handles stay valid. The
    // colliders go off too; otherwise shots would still strike an invisible body.
    for (const CollidingPart& part : colliders)
    {
        if (Physics::Collider* c = part.collider.get())
        {
            c->SetEnabled(false);
        }
    }
    std::vector<Render::Renderer*> renderers;
    gameObject()->GetComponentsInChildren(renderers, true);
    for (Render::Renderer* r : renderers)
    {
        r->SetEnabled(false);
    }
    if (animator != nullptr)
    {
        animator->SetEnabled(false);
    }
}

bool Thief::ShouldCreateGibs(const DamageDescriptor& dmgDesc)
{
    if (!Globals::explosiveDamageExplodesEnemies || !Globals::explodeInGibs)
    {
        return false;
    }
    // Air strikes have a switch of their own, but it matters only when both general switches above
    // are on.
    if (dynamic_cast<const AirStrikeGadgetData*>(dmgDesc.gadgetData.get()) != nullptr)
    {
        return Globals::explodeInGibsOnAirstrike;
    }
    return true;
}

void Thief::ExplodeZombie(const DamageDescriptor& dmgDesc)
{
    const GameAssets* assets = GameController::assets();
    // The splatter is heard from the damaged bone if one is known, else from the hips, else from
    // the zombie's root.
    Engine::Transform* bone = damageBone != nullptr ? damageBone : hipBone;
    if (assets != nullptr)
    {
        Play(assets->zombieSplatterFoley, bone != nullptr ? bone->position() : position());
    }
    // The body is hidden before the decision about gibs, so an explosion without gibs still makes
    // the zombie disappear.
    StopRendering();
    if (assets == nullptr || !ShouldCreateGibs(dmgDesc))
    {
        return;
    }
    using Size = Constants::ZombieDef::Size;
    using B = Anim::HumanBodyBones;
    // A zombie without a definition is given medium chunks.
    const Size size = _zombieDef ? _zombieDef->GetSize() : Size::Medium;
    const auto pick = [size](const GameAssets::Prefab& big, const GameAssets::Prefab& medium,
                             const GameAssets::Prefab& small) {
        return (size == Size::Big ? big : size == Size::Small ? small : medium).get();
    };
    const Engine::GameObject* torso =
        pick(assets->zombieChunkBigTorso, assets->zombieChunkTorso, assets->zombieChunkSmallTorso);
    const Engine::GameObject* arm =
        pick(assets->zombieChunkBigArm, assets->zombieChunkArm, assets->zombieChunkSmallArm);
    const Engine::GameObject* leg =
        pick(assets->zombieChunkBigLeg, assets->zombieChunkLeg, assets->zombieChunkSmallLeg);
    CreateZombieChunk(dmgDesc, torso, BodyBone(*this, B::Spine));
    CreateZombieChunk(dmgDesc, arm, BodyBone(*this, B::LeftHand));
    CreateZombieChunk(dmgDesc, arm, BodyBone(*this, B::RightHand));
    CreateZombieChunk(dmgDesc, leg, BodyBone(*this, B::LeftLowerLeg));
    CreateZombieChunk(dmgDesc, leg, BodyBone(*this, B::RightLowerLeg));
    // The head and hip chunks are the same for all sizes; only torso, arms and legs are picked by
    // size.
    CreateZombieChunk(dmgDesc, assets->zombieChunkSmall.get(), BodyBone(*this, B::Head));
    CreateZombieChunk(dmgDesc, assets->zombieChunk.get(), BodyBone(*this, B::Hips));
}

void Thief::CreateZombieChunk(const DamageDescriptor& dmgDesc, const Engine::GameObject* templ,
                              Engine::Transform* bone)
{
    // A missing prefab or bone costs just this one piece; the others are still made.
    if (templ == nullptr || bone == nullptr)
    {
        return;
    }
    // Chunks come from a pool with a fixed life time, so nothing here has to destroy them, unlike
    // the ice pieces.
    Engine::GameObject* chunk = PrefabSpawner::InstantiatePooled(
        templ, bone->position(), bone->rotation(), ZombieChunkLifeTime);
    if (chunk == nullptr)
    {
        return;
    }
    if (auto* rb = chunk->GetComponent<Physics::Rigidbody>())
    {
        // Chunks fly away from the hit point, while the ragdoll's blast force is centred on
        // effectDirection.
        rb->AddExplosionForce(dmgDesc.physicsStrength, dmgDesc.hitPoint, 0.0f,
                              dmgDesc.physicsVerticality);
    }
}

void Thief::DieFrozen()
{
    const GameAssets* assets = GameController::assets();
    const glm::vec3 here = position();
    if (assets != nullptr)
    {
        PrefabSpawner::InstantiatePooled(assets->iceShatterFxPrefab.get(), here,
                                         glm::quat(1, 0, 0, 0), assets->iceShatterFxDuration);
        Play(assets->iceShatterFoley, here);
        using B = Anim::HumanBodyBones;
        // Looked up ahead of the table because two entries need it: the arm itself and the
        // shoulder found through its parent. Without the bone both entries are null and both
        // pieces are skipped.
        Engine::Transform* rightArm = BodyBone(*this, B::RightUpperArm);
        // The rig's shoulder is the upper arm's parent.
        Engine::Transform* rightShoulder =
            rightArm != nullptr && rightArm->parent() != nullptr ? rightArm->parent() : rightArm;
        const std::pair<const GameAssets::Prefab*, Engine::Transform*> pieces[] = {
            {&assets->icePrefabHead, BodyBone(*this, B::Head)},
            {&assets->icePrefabHips, BodyBone(*this, B::Hips)},
            {&assets->icePrefabLeftArm, BodyBone(*this, B::LeftUpperArm)},
            {&assets->icePrefabLeftForearm, BodyBone(*this, B::LeftLowerArm)},
            {&assets->icePrefabLeftLeg, BodyBone(*this, B::LeftLowerLeg)},
            {&assets->icePrefabLeftUpLeg, BodyBone(*this, B::LeftUpperLeg)},
            {&assets->icePrefabRightArm, rightArm},
            {&assets->icePrefabRightForearm, BodyBone(*this, B::RightLowerArm)},
            {&assets->icePrefabRightLeg, BodyBone(*this, B::RightLowerLeg)},
            {&assets->icePrefabRightShoulder, rightShoulder},
            {&assets->icePrefabRightUpLeg, BodyBone(*this, B::RightUpperLeg)},
            {&assets->icePrefabSpine, BodyBone(*this, B::Spine)},
            {&assets->icePrefabSpine1, BodyBone(*this, B::Chest)},
        };
        for (const auto& [templ, bone] : pieces)
        {
            CreateIcePiece(templ->get(), bone);
        }
    }
    // Outside the asset test, so the body vanishes even when there are no assets to show the
    // shattering.
    StopRendering();
}

void Thief::CreateIcePiece(const Engine::GameObject* templ, Engine::Transform* bone)
{
    if (templ == nullptr || bone == nullptr)
    {
        return;
    }
    Engine::GameObject* piece = Engine::Instantiate(templ, bone->position(), bone->rotation());
    if (piece == nullptr)
    {
        return;
    }
    // The piece could be destroyed by something else before its time is up; the handle then tests
    // false and the callback does nothing.
    const Engine::Handle<Engine::GameObject> handle(piece);
    // Each piece has its own sequence with the piece as target, not the zombie, so its removal
    // doesn't depend on how long the zombie lasts.
    PausingSequence(piece).InsertCallback(FreezePieceLifeTime,
                                          [handle]
                                          {
                                              if (handle)
                                              {
                                                  Engine::Destroy(handle.get());
                                              }
                                          });
}

std::int32_t Thief::participantID() const
{
    // Uses the stored id while no participant is attached, so that callers such as the mission
    // records can ask at any time.
    return gamePlayer ? gamePlayer->playerID : _thiefPlayerID;
}
