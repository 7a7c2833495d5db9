// What the once-per-frame flag pass changes on the zombie beyond its animator.
#include "data/EffectType.h"
#include "enemies/FireTrail.h"
#include "enemies/Thief.h"
#include "enemies/ThiefController.h"
#include "game/GameController.h"
#include "game/PrefabSpawner.h"
#include "platform/physics/Colliders.h"

void Thief::StartTauntSound()
{
    // The taunt's voice belongs to the zombie's looks and sounds, which are not part of the
    // walking frame.
}

void Thief::ReleaseInjuredFx()
{
    if (Engine::GameObject* fx = injuredFx.get())
    {
        PrefabSpawner::Despawn(fx);
    }
    injuredFx = nullptr;
}

void Thief::SetAnimationSpeed(const ThiefState& newState)
{
    if (animator != nullptr)
    {
        animator->SetSpeed(GetAnimationSpeed(newState));
    }
}

void Thief::ShowStatus(Status status)
{
    switch (status)
    {
        case Status::Frozen:
            ShowFx(EffectType::Frozen);
            break;
        case Status::Zapped:
            ShowFx(EffectType::Zapped);
            break;
        case Status::Burned:
            ShowFx(EffectType::Burned);
            break;
    }
}

void Thief::DropCarriedItem()
{
    if (attacks_ != nullptr)
    {
        attacks_->DropCarriedItem();
    }
}

void Thief::ReportStatistic(Statistic statistic)
{
    switch (statistic)
    {
        case Statistic::Freeze:
            ReportEffect(AreaEffectType::Freeze);
            break;
        case Statistic::Electric:
            ReportEffect(AreaEffectType::Electric);
            break;
        case Statistic::Fire:
            ReportEffect(AreaEffectType::Fire);
            break;
        case Statistic::Boogie:
            ReportEffect(AreaEffectType::Boogie);
            break;
    }
}

void Thief::ReportEffect(AreaEffectType type) const
{
    StatHelper::ReportEffectStat(GameController::instance(), type, *this);
}

void Thief::RemoveFireDropping()
{
    if (DropFire* trail = GetComponent<DropFire>())
    {
        Engine::Destroy(trail);
    }
}

void Thief::ResumeTravel()
{
    if (thiefController != nullptr)
    {
        thiefController->ResumeTravel(nullptr);
    }
}

void Thief::SetHeadColliderEnabled(bool enabled)
{
    if (Physics::CapsuleCollider* head = headCollider())
    {
        head->SetEnabled(enabled);
    }
}

void Thief::SetCollidersEnabled(bool enabled)
{
    for (CollidingPart& part : colliders)
    {
        if (Physics::Collider* c = part.collider.get())
        {
            c->SetEnabled(enabled);
        }
    }
}
