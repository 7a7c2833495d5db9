/*
 * Runs a boss that stands in place, regularly spawns another zombie into its right hand and lets
 * it fly on an animation event. Spawn stores the player id and health first, Configure picks up
 * the id while the object is built, and Start looks up the player and publishes the giant as
 * current boss. PlayUpdate counts down to GrabZombie, which parks the new zombie under the hand;
 * ZombieThrow, reached from the animation event or from the giant's death, undoes that parking and
 * launches it. GrabZombie needs the entry that ZombieSetup stores, and without one the hand stays
 * empty.
 */
#include "enemies/GiantBossZombie.h"

#include "data/ZombieDefs.h"
#include "enemies/DamagePopupSide.h"
#include "enemies/DestroyThiefCorpse.h"
#include "enemies/ThiefLevel.h"
#include "enemies/ThiefParam.h"
#include "enemies/ThiefTemplates.h"
#include "foundation/Debug.h"
#include "game/GameController.h"
#include "game/GamePlayer.h"
#include "game/PrefabSpawner.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Random.h"
#include "platform/engine/Transform.h"
#include "platform/physics/Rigidbody.h"

namespace
{
const int kConcealmentMaskId = Render::Shader::PropertyToID("_ConcealmentMask");
}  // namespace

// The entry, the held zombie and its saved scale are left at their defaults, so a clone never
// shares the original's captive. The copied renderer and bone still belong to the source until
// RemapReferences replaces them.
GiantBossZombie::GiantBossZombie(const GiantBossZombie& other)
    : ThiefBase(other),
      Anim::AnimationEventReceiver(),
      characterRenderer(other.characterRenderer),
      damageBone(other.damageBone),
      _timeBetweenAttacks(other._timeBetweenAttacks),
      _waitTimer(other._waitTimer),
      _damageBonePath(other._damageBonePath)
{
}

bool GiantBossZombie::IsActive()
{
    const GiantBossZombie* boss = currentBoss_.get();
    return boss != nullptr && boss->health > 0;
}

GiantBossZombie* GiantBossZombie::Spawn(std::string_view templateName, glm::vec3 position,
                                        glm::quat rotation, std::int32_t playerID,
                                        std::int32_t health)
{
    // Both values must be stored before the spawn, because Configure reads the player id from the
    // instantiation data.
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::PlayerID, playerID);
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::Health, health);
    Engine::GameObject* object =
        PrefabSpawner::Spawn(ThiefTemplates::Find(templateName), position, rotation);
    if (object == nullptr)
    {
        return nullptr;
    }
    auto* giant = object->GetComponent<GiantBossZombie>();
    if (giant == nullptr)
    {
        Kv4::Debug::LogErrorf("Giant template '{0}' has no giant on it", templateName);
    }
    return giant;
}

// ---- life cycle ----

void GiantBossZombie::OnPawnCreate()
{
    ThiefBase::OnPawnCreate();
    _bodyMaterialProperties = Render::MaterialPropertyBlock{};
    if (!characterRenderer)
    {
        characterRenderer = GetComponentInChildren<Render::SkinnedMeshRenderer>(true);
    }
    // The scene gives the bone as a path, which is looked up here unless a bone is already set. A
    // miss is logged and leaves the bone null, which costs only the damage labels.
    if (damageBone == nullptr && !_damageBonePath.empty())
    {
        damageBone = transform()->Find(_damageBonePath);
        if (damageBone == nullptr)
        {
            Kv4::Debug::LogErrorf("Giant {0} has no damage bone {1}", name(), _damageBonePath);
        }
    }
}

bool GiantBossZombie::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "damageBone")
    {
        _damageBonePath = std::string(value);
        return true;
    }
    return ThiefBase::SetSceneProperty(key, value);
}

void GiantBossZombie::RemapReferences(const Engine::CloneMap& map)
{
    ThiefBase::RemapReferences(map);
    characterRenderer = map.Remap(characterRenderer);
    damageBone = map.Remap(damageBone);
}

void GiantBossZombie::Configure(const InstantiationData& data)
{
    ThiefBase::Configure(data);
    // Data without a player id leaves the current id unchanged.
    if (const auto* id = data.GetAs<std::int32_t>(InstantiationDataType::PlayerID))
    {
        _thiefPlayerID = *id;
    }
    // The pawn's set-up has taken the health.
}

void GiantBossZombie::Start()
{
    // Outside a level the giant skips all of this, so it does not become the current boss either.
    if (!ThiefLevel::Present())
    {
        return;
    }
    gamePlayer = GamePlayer::FindPlayerWithPlayerID(_thiefPlayerID);
    if (!gamePlayer)
    {
        Kv4::Debug::LogErrorf("Giant {0} has no participant {1}", name(), _thiefPlayerID);
    }
    else
    {
        maskInfo = Constants::FindMask(gamePlayer->persona.maskID);
        if (!_mask)
        {
            TrySetupMask();
        }
    }
    _bodyMaterialProperties.SetVector(kConcealmentMaskId, _concealmentMask.AsVector());
    if (Render::SkinnedMeshRenderer* body = characterRenderer.get())
    {
        body->SetPropertyBlock(_bodyMaterialProperties);
    }
    if (animator != nullptr)
    {
        animator->SetSpeed(kLivingAnimationSpeed);
    }
    // This happens even when no player was found, and a later giant replaces an earlier one that
    // may still be alive.
    currentBoss_ = this;
}

void GiantBossZombie::ZombieSetup(const HordeZombie& zombieDef)
{
    _zombie = zombieDef;
    _timeBetweenAttacks = zombieDef.TimeBetweenAttacks();
    // The countdown starts full: with an interval of 8, the first grab comes after 8 seconds of
    // play, not at once.
    _waitTimer = _timeBetweenAttacks;
}

// ---- attacks ----

void GiantBossZombie::PlayUpdate(float deltaTime)
{
    ThiefBase::PlayUpdate(deltaTime);
    // A dead giant throws nothing more: its zombies would keep the wave open after it.
    if (!ThiefLevel::IsPlaying() || ThiefLevel::IsPaused() || !IsAlive())
    {
        return;
    }
    _waitTimer -= deltaTime;
    if (_waitTimer > 0)
    {
        return;
    }
    // The timer restarts from the whole interval and drops any overshoot: at 0.01 left, a step of
    // 0.03 gives -0.02 and then 8 again. One update therefore grabs at most one zombie.
    _waitTimer = _timeBetweenAttacks;
    if (animator != nullptr)
    {
        // The flag stays set until ZombieThrow clears it.
        animator->SetBool(ThiefParam::kTauntID, true);
    }
    GrabZombie();
}

void GiantBossZombie::GrabZombie()
{
    const auto kind = _zombie ? _zombie->ZombieSpawnDef() : nullptr;
    GameController* level = GameController::instance();
    if (!kind || level == nullptr)
    {
        return;
    }
    Engine::GameObject* spawned = level->SpawnOneZombie(*kind);
    Thief* zombie = spawned != nullptr ? spawned->GetComponent<Thief>() : nullptr;
    if (zombie == nullptr)
    {
        return;
    }
    _throwingZombie = zombie;
    // Carried off the navigation mesh, it must neither walk nor count as stranded (which
    // would kill it in the hand) until it is thrown.
    zombie->inShortcut = true;
    // Saved before the zombie goes under the hand, so that ZombieThrow can restore its size
    // whatever the hand's own scale does to it.
    _throwingZombieScale = zombie->transform()->localScale();
    if (zombie->animator != nullptr)
    {
        zombie->animator->SetEnabled(false);
    }
    // Without an animator or a right hand bone, the zombie hangs from the giant's own transform.
    Engine::Transform* hand =
        animator != nullptr ? animator->GetBoneTransform(Anim::HumanBodyBones::RightHand) : nullptr;
    zombie->transform()->SetParent(hand != nullptr ? hand : transform(), false);
    zombie->transform()->SetLocalPosition(glm::vec3(0.0f));
}

void GiantBossZombie::ZombieThrow()
{
    if (animator != nullptr)
    {
        animator->SetBool(ThiefParam::kTauntID, false);
    }
    Thief* zombie = _throwingZombie.get();
    // Emptying the hand first makes repeated calls harmless: a throw event that arrives after the
    // death release finds no zombie and only clears the taunt.
    _throwingZombie = nullptr;
    if (zombie == nullptr)
    {
        return;
    }
    if (zombie->animator != nullptr)
    {
        zombie->animator->SetEnabled(true);
    }
    zombie->inShortcut = false;
    zombie->transform()->SetParent(nullptr, true);
    // The local scale is relative to the parent, so it is restored only after the zombie has left
    // the hand.
    zombie->transform()->SetLocalScale(_throwingZombieScale);
    zombie->ApplyForce(&GiantBossZombie::LaunchZombie);
    zombie->AckKnockedOut();
}

// Each call draws a new velocity, so the bodies of one zombie can part ways. The axes are fixed
// and do not turn with the giant: a draw of x 3 and z -15 adds a speed of about 15.3.
void GiantBossZombie::LaunchZombie(Physics::Rigidbody& body)
{
    const glm::vec3 velocity(Engine::Random::Range(-8.0f, 8.0f), 0.0f,
                             Engine::Random::Range(-20.0f, -10.0f));
    body.AddForce(velocity, Physics::ForceMode::VelocityChange);
}

bool GiantBossZombie::OnAnimationEvent(const Anim::AnimationEvent& event)
{
    if (event.functionName == "ZombieThrow")
    {
        ZombieThrow();
        return true;
    }
    // Footsteps count as handled although nothing is done for them; other names are reported as
    // unhandled.
    return event.functionName == "Footstep";
}

// ---- damage ----

void GiantBossZombie::OnHealthChange(const HealthChangeDescriptor& hpDesc)
{
    ThiefBase::OnHealthChange(hpDesc);
    // Only a giant with a damage bone has a place to show its labels at.
    if (DamagePopupSide* popups = DamagePopupSide::Source(); popups != nullptr &&
                                                             damageBone != nullptr && _zombieDef &&
                                                             hpDesc.damageDescriptor.amount > 0)
    {
        popups->ShowPopup(hpDesc, *_zombieDef);
    }
    ApplyDamageResult(hpDesc);
}

void GiantBossZombie::ApplyDamageResult(const HealthChangeDescriptor& hpDesc)
{
    ThiefBase::ApplyDamageResult(hpDesc);
    if (animator == nullptr)
    {
        return;
    }
    // A change that leaves or brings the health above zero also takes back the death flag.
    if (hpDesc.health > 0)
    {
        animator->SetBool(ThiefParam::kDeathID, false);
        return;
    }
    // The zombie in its hand would otherwise stay up there with the body, never reaching the
    // ground or being removed, and the wave would wait for it forever: the hand lets go.
    ZombieThrow();
    animator->SetSpeed(kDeadAnimationSpeed);
    animator->SetBool(ThiefParam::kDeathID, true);
    animator->SetBool(ThiefParam::kZapped, false);
    // This can run again for a giant that is already dead, so the corpse component is added only
    // once.
    if (GetComponent<DestroyThiefCorpse>() == nullptr)
    {
        gameObject()->AddComponent<DestroyThiefCorpse>();
    }
}
