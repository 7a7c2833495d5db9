// The zombie's attacks: the attack states it is set into, the swing every
// TIME_BETWEEN_ATTACKS seconds while it can attack, and the strike that lands on the van (with
// the van's damage reflection) or, in the chase mode, on the nearest prey.

#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "data/ChapterDef.h"
#include "data/GameDataManager.h"
#include "effects/AudioController.h"
#include "enemies/GetawayVan.h"
#include "enemies/Thief.h"
#include "enemies/ThiefController.h"
#include "enemies/ThiefLevel.h"
#include "enemies/ThiefParam.h"
#include "game/DamageDescriptor.h"
#include "game/EnemyServices.h"
#include "game/Pawn.h"
#include "platform/engine/Geometry.h"

namespace
{
constexpr int kAttackSoundPriority = 128;

bool ChaseMode()
{
    return GameDataManager::gameMode() == GameMode::Scamperoo;
}
}  // namespace

// Gate for an attack already flagged. It is asked again on each step, so a zombie that is knocked
// over or starts dancing keeps its flag but stops swinging until the state passes. Without an
// animator the wait test counts as not waiting.
bool Thief::CanAttackNow(ThiefFlags flag) const
{
    const bool waits = animator != nullptr &&
                       animator->GetCurrentAnimatorStateInfo(0).tagHash == ThiefParam::kWaitTag;
    return _state.MaskAny(flag) && IsAlive() && !_state.Boogie() && !isStandingUp() &&
           !(ragdoll && ragdoll->awake) && !waits;
}

// Gate for entering an attack. Unlike CanAttackNow it needs no flag, since the flag is what the
// caller is about to set, and it also refuses a zombie that is eating a brain.
bool Thief::CanBeSetToAttack() const
{
    const bool waits = animator != nullptr &&
                       animator->GetCurrentAnimatorStateInfo(0).tagHash == ThiefParam::kWaitTag;
    // No brain decoy exists among the level's gadgets, so none is chased.
    return IsAlive() && !_state.Boogie() && !isStandingUp() && !(ragdoll && ragdoll->awake) &&
           !waits && !_state.EatingBrain();
}

bool Thief::CanAttackVan() const
{
    return CanAttackNow(ThiefFlags::AttackVan);
}

bool Thief::CanAttackScavenger() const
{
    return CanAttackNow(ThiefFlags::AttackScavenger);
}

void Thief::SetAttackingVan(bool attack)
{
    if (!attack)
    {
        _state.Set(ThiefFlags::AttackVan, false);
        return;
    }
    // An attack already under way is left alone, so a caller may repeat the request each frame
    // without restarting the swing or pushing the timer back.
    if (!CanBeSetToAttack() || _state.MaskAny(ThiefFlags::AttackVan))
    {
        return;
    }
    // The trigger below starts the first swing at once, so the timer is set to a full interval and
    // StepAttack adds the second swing only after that.
    attackTimer = TIME_BETWEEN_ATTACKS;
    if (animator != nullptr)
    {
        animator->SetTrigger(ThiefParam::kAttackID);
        animator->SetFloat(ThiefParam::kSpeedID, 0.0f);
    }
    _state.Set(ThiefFlags::AttackVan, true);
}

void Thief::SetAttackingScavenger(bool attack)
{
    if (attack && CanBeSetToAttack() && !_state.MaskAny(ThiefFlags::AttackScavenger))
    {
        attackTimer = TIME_BETWEEN_ATTACKS;
        if (animator != nullptr)
        {
            animator->SetTrigger(ThiefParam::kAttackID);
        }
    }
    // The flag follows the request even when the gate above refused the opening swing; StepAttack
    // then swings once CanAttackNow allows it. While the ragdoll is awake the flag is neither set
    // nor cleared.
    if (!(ragdoll && ragdoll->awake))
    {
        _state.Set(ThiefFlags::AttackScavenger, attack);
    }
}

void Thief::SetRunAtVan(bool run)
{
    if (thiefController != nullptr)
    {
        thiefController->TriggerAttackTaunt();
    }
    _state.Set(ThiefFlags::RunAtVan, run);
}

namespace
{
void FaceVan(Engine::Transform& zombie)
{
    if (const GetawayVan* van = GetawayVan::instance())
    {
        const glm::vec3 towards = van->transform()->position() - zombie.position();
        // Normalizing a zero vector gives no usable direction, so a zombie within about 0.0001
        // units of the van keeps its rotation (the test compares squared length with 1e-8).
        if (glm::dot(towards, towards) > 1e-8f)
        {
            zombie.SetRotation(glm::quatLookAtLH(glm::normalize(towards), Engine::kUp));
        }
    }
}
}  // namespace

void Thief::StepAttack(float deltaTime)
{
    // A taunting big zombie keeps its eyes on the van.
    if (isBig() && _state.MaskAny(ThiefFlags::TauntToSprint | ThiefFlags::TauntNoCover))
    {
        FaceVan(*transform());
    }
    if (!CanAttackVan() && !CanAttackScavenger())
    {
        return;
    }
    // The timer runs only while an attack is possible, so an interruption pauses it. With 0.4
    // seconds left when the zombie falls, 0.4 seconds remain when it can attack again.
    attackTimer -= deltaTime;
    if (attackTimer <= 0)
    {
        if (animator != nullptr)
        {
            animator->SetTrigger(ThiefParam::kAttackID);
        }
        // The interval restarts in full instead of carrying over the overshoot, so one long frame
        // yields a single swing, not several.
        attackTimer = TIME_BETWEEN_ATTACKS;
        if (AudioController* audio = AudioController::Find(); audio != nullptr && attackFoley)
        {
            audio->PlayFoleyAt(attackFoley.get(), transform()->position(), kAttackSoundPriority, 1,
                               false);
        }
    }
    else if (animator != nullptr)
    {
        animator->SetBool(ThiefParam::kTauntID, false);
    }
    // The van stays the one to face, also while the prey is attacked.
    FaceVan(*transform());
}

void Thief::Strike()
{
    const bool attacking = _state.MaskAny(ThiefFlags::AttackVan | ThiefFlags::AttackScavenger |
                                          ThiefFlags::AttackBarricade);
    if (!attacking || ThiefLevel::IsPaused() || isStandingUp() || _state.Boogie())
    {
        return;
    }
    // A blow at a barricade never reaches the van.
    if (_state.MaskAny(ThiefFlags::AttackBarricade))
    {
        return;
    }
    const glm::vec3 position = transform()->position();
    // In this mode the blow goes to the closest prey whichever attack flag is set, and the van and
    // its reflection are left out.
    if (ChaseMode())
    {
        GameFlow::CrewRoster* crew = GameFlow::EnemyServices::crew;
        if (Pawn* prey = crew != nullptr ? crew->ClosestScavenger(position) : nullptr)
        {
            DamageDescriptor blow;
            blow.type = DamageType::None;
            blow.amount = _damage;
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
    van->TakeDamage(_damage, position);
    if (!van->HasDamageReflection())
    {
        return;
    }
    // Rounding up means that a small positive share still hurts: a multiplier of 0.25 on 10 damage
    // gives 2.5, so 3 is dealt back. A product of zero stays zero and is dropped by the check
    // below.
    const auto reflected = static_cast<std::int32_t>(
        std::ceil(static_cast<double>(van->DamageReflectMultiplier()) * _damage));
    if (reflected > 0)
    {
        DamageDescriptor back;
        back.type = DamageType::VanReflectDamage;
        back.amount = reflected;
        // The reflected blow goes through the zombie's own OnTakeDamage and may kill it, so it
        // stays the last step of the strike.
        back.hitPoint = position;
        OnTakeDamage(back);
    }
}
