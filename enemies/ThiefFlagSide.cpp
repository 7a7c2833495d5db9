// What the once-per-frame flag pass changes on the zombie beyond its animator.
#include "data/EffectType.h"
#include "effects/AudioController.h"
#include "effects/SpotEffectWithFade.h"
#include "enemies/FireTrail.h"
#include "enemies/Thief.h"
#include "enemies/ThiefController.h"
#include "game/GameAssets.h"
#include "game/GameController.h"
#include "game/PrefabSpawner.h"
#include "platform/physics/Colliders.h"

void Thief::StartTauntSound()
{
    AudioController* audio = AudioController::Find();
    // With no clip to play, a sound that is already running is left alone.
    if (audio == nullptr || !tauntFoley)
    {
        return;
    }
    audio->Stop(maskFoleySource);  // one voice: a taunt on the other side starts it over
    maskFoleySource =
        audio->PlayFoleyOn(tauntFoley.get(), transform(), TAUNT_SOUND_PRIORITY, 1, false);
}

// Ends the taunt sound once the zombie is no longer taunting in cover or is out of the game. A
// source of -1 means none is held, so repeated calls do nothing.
void Thief::StepTauntSound()
{
    if (maskFoleySource == -1 || (_state.TauntInCover() && inGame()))
    {
        return;
    }
    if (AudioController* audio = AudioController::Find())
    {
        audio->Stop(maskFoleySource);
    }
    maskFoleySource = -1;
}

void Thief::StartZipLineSound()
{
    const GameAssets* assets = GameController::assets();
    const Engine::GameObject* templ = assets != nullptr ? assets->zipLineSFX.get() : nullptr;
    // A sound already held blocks a second one, so a forced pass during a zip line ride does not
    // stack copies.
    if (templ == nullptr || zipLineSFX)
    {
        return;
    }
    Engine::GameObject* sound = PrefabSpawner::Spawn(templ, position(), transform()->rotation());
    auto* fx = sound != nullptr ? sound->GetComponent<SpotEffectWithFade>() : nullptr;
    if (fx == nullptr)
    {
        return;
    }
    sound->transform()->SetParent(transform(), true);
    fx->CueInWithName(kZipLineCue);
    zipLineSFX = fx;
}

void Thief::StopZipLineSound()
{
    SpotEffectWithFade* fx = zipLineSFX.get();
    // Cleared before the null test, so a handle whose effect is already gone is dropped as well
    // and the next ride can spawn a new one.
    zipLineSFX = nullptr;
    if (fx == nullptr)
    {
        return;
    }
    // It fades where the zombie left the line, and goes back to the pool once silent.
    fx->transform()->SetParent(nullptr, true);
    PrefabSpawner::DestroyPooled(fx->gameObject(), fx->CueOutWithName("*"));
}

// Unlike the per-step check, this stops the taunt whatever the zombie's state.
void Thief::StopSounds()
{
    if (AudioController* audio = AudioController::Find())
    {
        audio->Stop(maskFoleySource);
    }
    maskFoleySource = -1;
    StopZipLineSound();
}

// Does nothing but clear the handle when there is no effect, so it can be called repeatedly.
// OnRecover spawns a new effect only while this handle is empty.
void Thief::ReleaseInjuredFx()
{
    if (Engine::GameObject* fx = injuredFx.get())
    {
        PrefabSpawner::Despawn(fx);
    }
    injuredFx = nullptr;
}

// Takes the new state as an argument because the pass calls this before the queued flags are
// written to the zombie's own state.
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

// Shared by the flag pass statistics and by OnSignal, which reports the big head through it.
void Thief::ReportEffect(AreaEffectType type) const
{
    StatHelper::ReportEffectStat(GameController::instance(), type, *this);
}

void Thief::RemoveFireDropping()
{
    if (DropFire* trail = GetComponent<DropFire>())
    {
        // Removes only the trail component; the zombie's object stays.
        Engine::Destroy(trail);
    }
}

// Called by the pass when eating ends, so the zombie moves on.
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
    // Switches every listed part that still has a collider, the head included if it is listed;
    // entries with an empty handle are skipped.
    for (CollidingPart& part : colliders)
    {
        if (Physics::Collider* c = part.collider.get())
        {
            c->SetEnabled(enabled);
        }
    }
}
