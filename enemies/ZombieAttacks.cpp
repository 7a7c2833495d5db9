/*
 * Runs a zombie's fighting: starting and ending attacks on the van, the crew or a barricade,
 * timing the blows, carrying items and throwing barrels. The SetAttacking methods raise a flag on
 * the Thief and trigger the animation; AttackLoop repeats that trigger on a timer. The damage
 * itself comes later, when the clip's events reach OnAnimationEvent, which calls Strike for a
 * blow, or SnotSpawn and then Throw for a barrel. Carried items, barrels and the current barricade
 * are held by handles, which are read again at each use.
 */
#include "enemies/ZombieAttacks.h"

#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "data/ChapterDef.h"
#include "data/GameDataManager.h"
#include "data/GameGlobals.h"
#include "data/RunHooks.h"
#include "effects/AudioController.h"
#include "effects/FoleySound.h"
#include "enemies/Carried.h"
#include "enemies/Destructible.h"
#include "enemies/GetawayVan.h"
#include "enemies/Thief.h"
#include "enemies/ThiefController.h"
#include "enemies/ThiefLevel.h"
#include "enemies/ThiefParam.h"
#include "enemies/Throwable.h"
#include "enemies/ZombieBarricade.h"
#include "foundation/Debug.h"
#include "game/DamageDescriptor.h"
#include "game/EnemyServices.h"
#include "game/GameAssets.h"
#include "game/GameController.h"
#include "game/Pawn.h"
#include "game/PrefabSpawner.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Transform.h"

namespace
{
constexpr int kAttackSoundPriority = 128;
constexpr std::int32_t kSmashTag = Anim::StringToHash("Smash");
constexpr int kThrowSoundPriority = 128;
constexpr glm::quat kNoRotation{1.0f, 0.0f, 0.0f, 0.0f};

// Held at the bone, with no offset of its own.
void AttachTo(Engine::Transform& item, Engine::Transform* bone)
{
    item.SetParent(bone, false);
    item.SetLocalPosition(glm::vec3(0.0f));
    item.SetLocalRotation(kNoRotation);
}

// A chase with a crew out: the blows are the crew's, not the van's.
bool ChaseMode()
{
    return GameDataManager::gameMode() == GameMode::Scamperoo &&
           GameFlow::EnemyServices::crew != nullptr;
}
}  // namespace

// A missing Thief is only logged, so the methods reached from outside test thief_ themselves.
// AttackLoop does not, and needs a zombie on the object.
void ZombieAttacks::Awake()
{
    thief_ = GetComponent<Thief>();
    if (thief_ == nullptr)
    {
        Kv4::Debug::LogErrorf("ZombieAttacks {0}: no zombie on the object", name());
    }
}

void ZombieAttacks::InstallBarricadeHook()
{
    // The hook is one static function for all barricades. It returns false for an object without
    // this component, so the barricade can tell that nobody took up the attack.
    ZombieBarricade::sendToAttack = [](Engine::GameObject& zombie, ZombieBarricade& barricade)
    {
        auto* attacks = zombie.GetComponent<ZombieAttacks>();
        if (attacks == nullptr)
        {
            return false;
        }
        attacks->SetAttackingBarricade(true, &barricade);
        return true;
    };
}

bool ZombieAttacks::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key != "attackFoley")
    {
        return false;
    }
    attackFoley = FoleySound::FromClipNames(value);
    return attackFoley != nullptr;
}

// What keeps a zombie from fighting: death, a dance, standing up, a ragdoll, a "Wait" state.
bool ZombieAttacks::Blocked() const
{
    // Reads thief_ without a test; both callers check it first in the same condition, and that
    // order has to stay.
    const Thief& t = *thief_;
    return !t.IsAlive() || t.isBoogieing() || t.isStandingUp() || (t.ragdoll && t.ragdoll->awake) ||
           t.waitForAnim();
}

// Decides whether a new attack may start. It is stricter than CanAttackWith, which judges one
// already flagged: eating a brain, or a brain decoy in range, also prevents a start.
bool ZombieAttacks::CanBeSetToAttack() const
{
    if (thief_ == nullptr || Blocked() || thief_->isEatingBrain())
    {
        return false;
    }
    const BrainDecoys* decoys = BrainDecoys::Source();
    return decoys == nullptr || !decoys->GetBrainInRange(thief_->transform()->position());
}

bool ZombieAttacks::CanAttackWith(ThiefFlags flag) const
{
    return thief_ != nullptr && thief_->AnyFlagsSet(flag) && !Blocked();
}

bool ZombieAttacks::CanAttackVan() const
{
    return CanAttackWith(ThiefFlags::AttackVan);
}

bool ZombieAttacks::CanAttackScavenger() const
{
    return CanAttackWith(ThiefFlags::AttackScavenger);
}

bool ZombieAttacks::CanAttackBarricade() const
{
    return CanAttackWith(ThiefFlags::AttackBarricade);
}

void ZombieAttacks::SetAttackingVan(bool attack)
{
    if (thief_ == nullptr)
    {
        return;
    }
    if (!attack)
    {
        thief_->SetThiefFlags(ThiefFlags::AttackVan, false);
        return;
    }
    // A repeated call during an attack stops here, so it neither restarts the timer nor fires the
    // trigger again.
    if (!CanBeSetToAttack() || thief_->isAttackingVan())
    {
        return;
    }
    CarriedReachedTarget();
    // The trigger below starts the first blow now, so the timer is set to the full pause before
    // the second.
    thief_->attackTimer = Thief::TIME_BETWEEN_ATTACKS;
    if (thief_->animator != nullptr)
    {
        thief_->animator->SetTrigger(ThiefParam::kAttackID);
        thief_->animator->SetFloat(ThiefParam::kSpeedID, 0.0f);
    }
    thief_->SetThiefFlags(ThiefFlags::AttackVan, true);
    const Constants::RunProfile* profile = Constants::RunProfile::Source();
    if (profile != nullptr && profile->zombiesRunAtVan())
    {
        // The switch makes the van take the whole charge at once instead of blow by blow.
        const glm::vec3 position = thief_->transform()->position();
        // The product is cut to a whole number: damage 25 with a multiplier of 1.5 is 37.5 and
        // becomes 37. Damage and position are both taken before the zombie explodes.
        const auto damage = static_cast<std::int32_t>(
            Constants::GameGlobals::runAtVanDamageMultiplier * static_cast<float>(thief_->_damage));
        thief_->DieAndExplode();
        if (GetawayVan* van = GetawayVan::instance())
        {
            van->TakeDamage(damage, position);
        }
    }
}

void ZombieAttacks::SetAttackingScavenger(bool attack)
{
    if (thief_ == nullptr)
    {
        return;
    }
    // Only the start of an attack sets the timer and trigger. The flag further down is written on
    // each call outside a ragdoll, so passing false clears it.
    if (attack && CanBeSetToAttack() && !thief_->isAttackingScavenger())
    {
        CarriedReachedTarget();
        thief_->attackTimer = Thief::TIME_BETWEEN_ATTACKS;
        if (thief_->animator != nullptr)
        {
            thief_->animator->SetTrigger(ThiefParam::kAttackID);
        }
    }
    // An awake ragdoll keeps its flag as it is, whichever way the call asks.
    if (!(thief_->ragdoll && thief_->ragdoll->awake))
    {
        thief_->SetThiefFlags(ThiefFlags::AttackScavenger, attack);
    }
}

void ZombieAttacks::SetAttackingBarricade(bool attack, ZombieBarricade* barricade)
{
    if (thief_ == nullptr)
    {
        return;
    }
    Thief& t = *thief_;
    // A barricade with no health left does not start the attack animation or set the timer.
    if (attack && barricade != nullptr && CanBeSetToAttack() && !t.isAttackingBarricade() &&
        barricade->NormalisedHealth() > 0)
    {
        CarriedReachedTarget();
        if (t.isBig())
        {
            // A big zombie breaks through at once and walks on.
            barricade->OnTakeDamage(kBarricadeSmashDamage);
            // The trigger is held back while the smash state is already playing; otherwise it
            // could stay queued and play the smash a second time.
            if (t.animator != nullptr &&
                t.animator->GetCurrentAnimatorStateInfo(0).tagHash != kSmashTag)
            {
                t.animator->SetTrigger(ThiefParam::kBarricadeSmash);
            }
            // Leaves before the flag and _currentBarricade are set, so a big zombie does not stop
            // to strike.
            return;
        }
        t.attackTimer = Thief::TIME_BETWEEN_ATTACKS;
        if (t.animator != nullptr)
        {
            t.animator->SetTrigger(ThiefParam::kAttackID);
            t.animator->SetFloat(ThiefParam::kSpeedID, 0.0f);
        }
    }
    if (!(t.ragdoll && t.ragdoll->awake))
    {
        // Flag and barricade change together, because AttackLoop and StrikeBarricade look up the
        // barricade whenever the flag is set.
        t.SetThiefFlags(ThiefFlags::AttackBarricade, attack);
        _currentBarricade = barricade;
    }
}

void ZombieAttacks::SetRunAtVan(bool run)
{
    if (thief_ == nullptr)
    {
        return;
    }
    if (thief_->thiefController != nullptr)
    {
        thief_->thiefController->TriggerAttackTaunt();
    }
    thief_->SetThiefFlags(ThiefFlags::RunAtVan, run);
}

// Counts down to the next blow and turns the zombie to its target. With 0.1 left and a step of
// 0.15 the timer reaches -0.05, the attack triggers and the full pause starts over; the overshoot
// is dropped. Damage is not dealt here but in Strike, when the clip reaches its event.
void ZombieAttacks::AttackLoop(float deltaTime)
{
    Thief& t = *thief_;
    t.attackTimer -= deltaTime;
    if (t.attackTimer <= 0)
    {
        if (t.animator != nullptr)
        {
            t.animator->SetTrigger(ThiefParam::kAttackID);
        }
        t.attackTimer = Thief::TIME_BETWEEN_ATTACKS;
        if (AudioController* audio = AudioController::Find(); audio != nullptr && attackFoley)
        {
            audio->PlayFoleyAt(attackFoley.get(), t.transform()->position(), kAttackSoundPriority,
                               1, false);
        }
    }
    else if (t.animator != nullptr)
    {
        t.animator->SetBool(ThiefParam::kTauntID, false);
    }
    if (t.isAttackingBarricade())
    {
        // If the barricade is gone the zombie keeps its facing until the next strike ends the
        // attack.
        if (const ZombieBarricade* barricade = _currentBarricade.get())
        {
            Face(barricade->transform()->position());
        }
        return;
    }
    // The van stays the one to face, also while the prey is attacked.
    FaceVan();
}

void ZombieAttacks::FaceVan()
{
    if (const GetawayVan* van = GetawayVan::instance())
    {
        Face(van->transform()->position());
    }
}

void ZombieAttacks::Face(glm::vec3 target)
{
    const glm::vec3 towards = target - transform()->position();
    // The squared length is compared, so targets closer than 0.0001 units are skipped. Normalising
    // a zero vector would put invalid numbers into the rotation.
    if (glm::dot(towards, towards) > 1e-8f)
    {
        transform()->SetRotation(glm::quatLookAtLH(glm::normalize(towards), Engine::kUp));
    }
}

// ---- carrying ----

void ZombieAttacks::CarriedReachedTarget()
{
    if (Carried* item = carriedObject.get())
    {
        item->ReachedVan();
    }
}

// The carrying animation is set whether or not the item could be spawned, and DropCarriedItem
// clears it again.
void ZombieAttacks::AddCarriedItem(const Engine::GameObject* templ, int animType)
{
    Engine::Transform* chest =
        thief_ != nullptr ? thief_->GetBoneTransform(Anim::HumanBodyBones::Chest) : nullptr;
    SpawnCarriedObjectAndAttachTo(chest, templ, 0.0f);
    if (thief_ != nullptr && thief_->animator != nullptr)
    {
        thief_->animator->SetInteger(ThiefParam::kCarryType, animType);
        thief_->animator->SetBool(ThiefParam::kCarrying, true);
    }
}

void ZombieAttacks::SpawnCarriedObjectAndAttachTo(Engine::Transform* bone,
                                                  const Engine::GameObject* templ, float delay)
{
    (void)delay;
    if (bone == nullptr || templ == nullptr)
    {
        return;
    }
    Engine::GameObject* item = PrefabSpawner::Spawn(templ, bone->position(), bone->rotation());
    carriedObject = item != nullptr ? item->GetComponent<Carried>() : nullptr;
    if (Carried* carried = carriedObject.get())
    {
        // Item and zombie now point at each other; DropCarriedItem has to undo both sides.
        carried->carrier = this;
        AttachTo(*item->transform(), bone);
        item->transform()->SetLocalScale(glm::vec3(1.0f));
    }
}

void ZombieAttacks::DropCarriedItem()
{
    if (thief_ != nullptr && thief_->animator != nullptr)
    {
        thief_->animator->SetBool(ThiefParam::kCarrying, false);
    }
    Carried* item = carriedObject.get();
    // The handle is emptied before Drop runs, so anything Drop sets off finds the zombie already
    // empty-handed.
    carriedObject = nullptr;
    if (item != nullptr)
    {
        item->carrier = nullptr;
        item->Drop();
    }
}

// ---- barrel throw ----

void ZombieAttacks::SnotSpawn()
{
    // Puts a barrel in the zombie's hand and links its destruction back here. The barrel then
    // hangs on the bone until Throw releases it or ReturnHeldThrowable takes it back.
    const GameAssets* assets = GameController::assets();
    const Engine::GameObject* templ = assets != nullptr ? assets->throwableObject.get() : nullptr;
    if (thief_ == nullptr || templ == nullptr)
    {
        return;
    }
    // The skeleton's hand, else the forearm that ends in it, else the chest.
    Engine::Transform* hand = nullptr;
    for (Anim::HumanBodyBones bone :
         {Anim::HumanBodyBones::RightHand, Anim::HumanBodyBones::RightLowerArm})
    {
        if (hand == nullptr && thief_->animator != nullptr)
        {
            hand = thief_->animator->GetBoneTransform(bone);
        }
    }
    if (hand == nullptr)
    {
        hand = thief_->GetBoneTransform(Anim::HumanBodyBones::Chest);
    }
    // Has to come right before the spawn, since the stored health of 1 is meant for this barrel.
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::Health, std::int32_t{1});
    Engine::GameObject* barrel = PrefabSpawner::Spawn(templ, hand->position(), hand->rotation());
    throwable = barrel != nullptr ? barrel->GetComponent<Throwable>() : nullptr;
    Throwable* thrown = throwable.get();
    if (thrown == nullptr)
    {
        Kv4::Debug::LogErrorf("{0}: the barrel template has no throwable", name());
        if (barrel != nullptr)
        {
            PrefabSpawner::Despawn(barrel);
        }
        return;
    }
    thrown->speed = Constants::GameGlobals::bigZombieBarrelSpeed;
    destructible = barrel->GetComponent<Destructible>();
    if (Destructible* d = destructible.get())
    {
        // A barrel from the pool may still hold the callback of its previous zombie, which would
        // then be told of this barrel's end.
        d->onDestruct.clear();
        Engine::Handle<ZombieAttacks> self = this;
        Engine::Handle<Throwable> mine = thrown;
        // The callback captures handles, as zombie or barrel may be gone when it runs. It also
        // names its own barrel, because the zombie may hold a newer one by then.
        d->onDestruct.push_back(
            [self, mine]
            {
                if (ZombieAttacks* attacks = self.get())
                {
                    attacks->OnThrowableDestroyed(mine.get());
                }
            });
    }
    AttachTo(*barrel->transform(), hand);
}

void ZombieAttacks::Throw()
{
    Throwable* barrel = throwable.get();
    // Nothing is thrown if the barrel was destroyed or switched off between the spawn event and
    // this one.
    if (barrel == nullptr || !barrel->gameObject()->activeInHierarchy())
    {
        return;
    }
    GetawayVan* van = GetawayVan::instance();
    if (van == nullptr)
    {
        // Nothing to throw at: the barrel goes back rather than hang in the air.
        OnThrowableDestroyed();
        return;
    }
    const glm::vec3 here = transform()->position();
    if (const GameAssets* assets = GameController::assets())
    {
        ThiefLevel::PlayOneShot(assets->throwSFX.get(), here, kThrowSoundPriority, 1.0f);
    }
    // Taken off the hand with its world position kept, so the flight starts where the hand was and
    // the arm no longer moves it.
    barrel->transform()->SetParent(nullptr, true);
    Engine::Handle<ZombieAttacks> self = this;
    // The van is passed as an object, not a point, so the barrel follows it while it moves. The
    // completion goes through a handle, and a zombie that is gone by then deals no damage.
    barrel->ThrowTo(van->gameObject(), barrel->transform()->position(),
                    [self](Engine::GameObject* thrown)
                    {
                        if (ZombieAttacks* attacks = self.get())
                        {
                            attacks->OnThrowComplete(thrown);
                        }
                    });
}

void ZombieAttacks::OnThrowComplete(Engine::GameObject* thrown)
{
    // A barrel that is no longer active does not count as landed, and the van takes no damage from
    // it.
    if (thrown == nullptr || !thrown->activeInHierarchy())
    {
        return;
    }
    // The landing breaks the barrel that landed, not the one the zombie may hold by now.
    if (Destructible* d = thrown->GetComponent<Destructible>())
    {
        d->OnDestruct();
    }
    else
    {
        // Without a Destructible there is no destruction callback to return the barrel, so it is
        // returned directly.
        OnThrowableDestroyed(thrown->GetComponent<Throwable>());
    }
    if (GetawayVan* van = GetawayVan::instance(); van != nullptr && thief_ != nullptr)
    {
        van->TakeDamage(thief_->_damage, van->transform()->position());
    }
}

void ZombieAttacks::OnThrowableDestroyed()
{
    OnThrowableDestroyed(throwable.get());
}

// Returns one barrel and forgets it only if it is the one held. If barrel A lands while the zombie
// holds B, A is despawned and B stays in the hand. The handles are cleared before the despawn, so
// a call back into this class no longer finds the barrel.
void ZombieAttacks::OnThrowableDestroyed(Throwable* barrel)
{
    if (barrel == throwable.get())
    {
        throwable = nullptr;
        destructible = nullptr;
    }
    if (barrel != nullptr)
    {
        PrefabSpawner::Despawn(barrel->gameObject());
    }
}

// Takes back a barrel still in the hand. One in flight is left alone, since its own completion
// deals with it on landing.
void ZombieAttacks::ReturnHeldThrowable()
{
    Throwable* barrel = throwable.get();
    if (barrel != nullptr && !barrel->flying())
    {
        OnThrowableDestroyed();
    }
}

// Routes clip events by name. The result tells the caller whether the event belonged here; an
// unknown name changes nothing and gives false.
bool ZombieAttacks::OnAnimationEvent(const Anim::AnimationEvent& event)
{
    if (event.functionName == "Strike")
    {
        Strike();
        return true;
    }
    if (event.functionName == "ZombieThrow")
    {
        ZombieThrow();
        return true;
    }
    if (event.functionName == "SnotSpawn")
    {
        SnotSpawn();
        return true;
    }
    if (event.functionName == "Throw")
    {
        Throw();
        return true;
    }
    return false;
}

void ZombieAttacks::Strike()
{
    if (thief_ == nullptr)
    {
        return;
    }
    Thief& t = *thief_;
    const bool attacking = t.IsAttacking();
    // The clip can reach its strike event after the attack has ended or while the game is paused,
    // so the state is checked again at the moment of the blow.
    if (!attacking || ThiefLevel::IsPaused() || t.isStandingUp() || t.isBoogieing())
    {
        return;
    }
    // A blow at a barricade never reaches the van.
    if (t.isAttackingBarricade())
    {
        StrikeBarricade();
        return;
    }
    const glm::vec3 position = t.transform()->position();
    if (ChaseMode())
    {
        GameFlow::CrewRoster* crew = GameFlow::EnemyServices::crew;
        // With no crew member to hit, the blow is lost; it does not pass to the van.
        if (Pawn* prey = crew != nullptr ? crew->ClosestScavenger(position) : nullptr)
        {
            DamageDescriptor blow;
            blow.type = DamageType::None;
            blow.amount = t._damage;
            blow.hitPoint = position;
            prey->OnTakeDamage(blow);
        }
        return;
    }
    GetawayVan* van = GetawayVan::instance();
    if (van == nullptr)
    {
        return;
    }
    van->TakeDamage(t._damage, position);
    if (!van->HasDamageReflection())
    {
        return;
    }
    // Rounded up, so a small share still hurts: damage 10 with a multiplier of 0.25 is 2.5 and
    // returns 3. A multiplier of 0 gives 0 and is skipped below.
    const auto reflected = static_cast<std::int32_t>(
        std::ceil(static_cast<double>(van->DamageReflectMultiplier()) * t._damage));
    if (reflected > 0)
    {
        DamageDescriptor back;
        back.type = DamageType::VanReflectDamage;
        back.amount = reflected;
        back.hitPoint = position;
        // Kept as the last step, so nothing after it depends on the zombie having survived its own
        // blow.
        t.OnTakeDamage(back);
    }
}

void ZombieAttacks::StrikeBarricade()
{
    ZombieBarricade* barricade = _currentBarricade.get();
    if (barricade != nullptr)
    {
        barricade->OnTakeDamage(kBarricadeStrikeDamage);
    }
    // Covers both a barricade that fell to this blow and one that was already gone.
    if (barricade == nullptr || !barricade->IsAlive())
    {
        SetAttackingBarricade(false, nullptr);
        // The call above leaves the handle alone while a ragdoll is awake, so it is cleared here
        // in either case.
        _currentBarricade = nullptr;
    }
}
