// Electricity passing from a zapped zombie to the zombies around it, and the cancel of every
// effect on the zombie.
#include "effects/RoundTracerEffect.h"
#include "enemies/Thief.h"
#include "enemies/ThiefController.h"
#include "game/GameAssets.h"
#include "game/GameController.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"

// Runs as a routine over many frames. `def` is taken by value so that the routine shares ownership
// and the effect's data outlives each wait; a reference could dangle once the caller has returned.
Engine::Routine ThiefController::ZapNearbyThieves(
    std::shared_ptr<const Constants::AreaEffectDef> def)
{
    if (!def)
    {
        co_return;
    }
    co_await Engine::NextFrame{};
    // The registry may change while this waits, so it is read again at each index.
    for (std::size_t i = 0; i < ThiefBase::zombies().size(); ++i)
    {
        ThiefBase* entry = ThiefBase::zombies()[i];
        auto* other = dynamic_cast<Thief*>(entry);
        // Skips the zombie itself, those out of the game and those already zapped, so the charge
        // isn't handed straight back. Skipped entries use up no frame; the search moves on at
        // once.
        if (entry == nullptr || entry == thief || !entry->inGame() ||
            (other != nullptr && other->isZapped()))
        {
            continue;
        }
        // The effect's `custom` value serves as the reach of the jump, measured between the two
        // transforms.
        if (glm::distance(entry->transform()->position(), transform()->position()) > def->custom)
        {
            continue;
        }
        if (other != nullptr && other->thiefController != nullptr)
        {
            ZapOther(def, *other);
        }
        co_await Engine::NextFrame{};
    }
}

void ThiefController::ZapOther(const std::shared_ptr<const Constants::AreaEffectDef>& def,
                               Thief& zombie)
{
    // The effect is applied first and doesn't depend on the spark: without assets or a prefab the
    // other zombie is still zapped, just with no tracer.
    zombie.thiefController->OnAreaEffectEnter(def, zombie.position());
    const GameAssets* assets = GameController::assets();
    const Engine::GameObject* ricochet =
        assets != nullptr ? assets->zapRicochetPrefab.get() : nullptr;
    if (ricochet == nullptr)
    {
        return;
    }
    Engine::Transform* hip = zombie.hipBone != nullptr ? zombie.hipBone : zombie.transform();
    Engine::GameObject* spark =
        Engine::Instantiate(ricochet, hip->position(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    RoundTracerEffect* tracer =
        spark != nullptr ? spark->GetComponent<RoundTracerEffect>() : nullptr;
    if (tracer != nullptr && thief != nullptr)
    {
        // The spark is created at the receiver's hip and given the hip of this zombie as its other
        // point. Each side falls back to its root transform when it has no hip bone.
        const Engine::Transform* from =
            thief->hipBone != nullptr ? thief->hipBone : thief->transform();
        tracer->Configure(from->position(), false);
    }
}

void ThiefController::CancelAllEffects(bool permitMovement)
{
    if (thief == nullptr)
    {
        return;
    }
    // Goes from the last effect to the first, so that an entry removed by CancelEffect doesn't
    // shift those still to be visited.
    for (std::size_t i = thief->effects.size(); i-- > 0;)
    {
        CancelEffect(i, permitMovement);
    }
}
