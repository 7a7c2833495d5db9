/*
 * Keeps gadget slots through a cycle of activation, run time and cooldown. A request enters
 * through a begin step of the agent helper, which lets the wheel change the slot, and the matching
 * end step then decides whether the agent is told. Once per frame the wheel counts down each
 * filled slot's timers and asks the controller to switch off gadgets whose time is up. A slot's
 * initial cooldown runs out before its ordinary cooldown starts to count.
 */
#include "gadgets/GadgetWheel.h"

#include <algorithm>
#include <utility>

#include "data/ChapterDef.h"
#include "data/GameDataManager.h"
#include "game/SniperServices.h"

namespace
{
// The tutorial waits for its air strike to come off the start-of-stage lock.
bool IsTutorialAirStrike(const GadgetSlot& slot)
{
    if (slot.productID().find("airstrike") == std::string::npos)
    {
        return false;
    }
    const auto chapter = GameDataManager::GetCurrentChapterDef();
    return chapter && chapter->IsTutorial();
}
}  // namespace

GadgetSlot::GadgetSlot(GadgetDataPtr definition, GadgetWheel* wheel)
    : constData(std::move(definition)), _wheel(wheel)
{
}

bool GadgetSlot::Activate(GadgetActivationFlags flags)
{
    // Force gets past the disabled state but not past an active slot, so a running gadget's timer
    // is never restarted from here.
    if (isActive || (disabled && !HasForce(flags)))
    {
        return false;
    }
    // An unforced deferred gadget is accepted, and true is returned, yet the slot stays inactive.
    if (!HasMode(mode(), GadgetMode::Deferred) || HasForce(flags))
    {
        isActive = true;
        timer = 0;
        // A transient gadget has no active period: it is switched off within the same call, which
        // starts its cooldown at once.
        if (HasMode(mode(), GadgetMode::Transient))
        {
            Deactivate();
        }
    }
    SniperServices::TutorialEvent("GADGET_ACTIVATED");
    return true;
}

void GadgetSlot::Deactivate()
{
    isActive = false;
    ApplyCooldown();
    timer = 0;
}

float GadgetSlot::EffectiveCooldown() const
{
    // The multiplier is a reduction: 0.25 on a 20 second cooldown leaves 15 seconds. Without a
    // data manager it is 0, which leaves the full cooldown.
    const float m = GameDataManager::HasInstance()
                        ? GameDataManager::instance()->chapterData().gadgetCoolDownMultiplier
                        : 0.0f;
    return (1.0f - m) * (constData ? constData->coolDown() : 0.0f);
}

void GadgetSlot::ApplyCooldown()
{
    if (_wheel != nullptr)
    {
        coolDownTimer = EffectiveCooldown();
    }
}

void GadgetSlot::SetInitialCooldown(float duration)
{
    initialCooldown = duration;
    initialCooldownTimer = duration;
}

void GadgetSlot::WarmUp()
{
    if (constData)
    {
        constData->WarmUp();
    }
}

float GadgetSlot::coolDownPCT() const
{
    // Both results run from 1 down to 0 as time passes: 4 seconds left of an initial 10 give 0.4.
    // The initial cooldown is reported first because the ordinary one stands still until it ends.
    if (initialCooldownTimer > 0)
    {
        return initialCooldownTimer / initialCooldown;
    }
    const float effective = EffectiveCooldown();
    return effective > 0 ? coolDownTimer / effective : 0.0f;
}

GadgetSlot* GadgetWheel::Slot(int index) const
{
    return index >= 0 && index < static_cast<int>(slots.size())
               ? slots[static_cast<std::size_t>(index)].get()
               : nullptr;
}

void GadgetWheel::WarmUp()
{
    for (const auto& slot : slots)
    {
        if (slot)
        {
            slot->WarmUp();
        }
    }
}

void GadgetWheel::ApplyInitialCooldowns(std::span<const float> durations)
{
    for (std::size_t i = 0; i < slots.size() && i < durations.size(); ++i)
    {
        if (slots[i])
        {
            slots[i]->SetInitialCooldown(durations[i]);
        }
    }
}

GadgetSlot* GadgetWheel::ActivateSlot(int index, GadgetActivationFlags flags)
{
    GadgetSlot* slot = Slot(index);
    return slot != nullptr && slot->Activate(flags) ? slot : nullptr;
}

GadgetSlot* GadgetWheel::DeactivateSlot(int index, GadgetActivationFlags flags)
{
    (void)flags;
    GadgetSlot* slot = Slot(index);
    if (slot != nullptr && slot->isActive)
    {
        slot->Deactivate();
    }
    return slot;
}

void GadgetWheel::Update(GadgetController& controller, float deltaTime)
{
    // The count is taken once, so slots added during the loop wait for the next frame; the index
    // is tested again below in case the wheel shrinks.
    const std::size_t count = slots.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        // A copy: the controller may replace the slot while it runs.
        const std::shared_ptr<GadgetSlot> slot = i < slots.size() ? slots[i] : nullptr;
        if (!slot)
        {
            continue;
        }
        if (slot->initialCooldown > 0 && slot->initialCooldownTimer > 0)
        {
            slot->initialCooldownTimer = std::max(slot->initialCooldownTimer - deltaTime, 0.0f);
            slot->disabled = disabled;
            // Reached with a zero timer just once per initial cooldown, since the next frame skips
            // this branch.
            if (slot->initialCooldownTimer <= 0 && IsTutorialAirStrike(*slot))
            {
                SniperServices::TutorialEvent("INTRO_AIRSTRIKE_READY");
            }
            continue;
        }
        slot->coolDownTimer = std::max(slot->coolDownTimer - deltaTime, 0.0f);
        slot->disabled = disabled;
        if (slot->isActive)
        {
            slot->timer += deltaTime;
            if (HasMode(slot->mode(), GadgetMode::Timeboxed) && slot->timer >= slot->duration())
            {
                // The wheel leaves isActive alone here and goes through the controller, which is
                // given the index rather than the slot.
                controller.DeactivateGadget(static_cast<std::int32_t>(i));
            }
        }
    }
}

GadgetSlot* GadgetAgentAux::BeginActivateGadget(GadgetAgent& agent,
                                                const GadgetActivationData& data)
{
    GadgetWheel* wheel = agent.gadgetWheel();
    return wheel != nullptr ? wheel->ActivateSlot(data.index, data.flags) : nullptr;
}

void GadgetAgentAux::EndActivateGadget(GadgetAgent* agent, GadgetSlot* slot,
                                       const GadgetActivationData& data)
{
    if (agent == nullptr)
    {
        return;
    }
    // A forced request passes even with no slot, while an unforced one needs an accepted slot that
    // is not deferred.
    const bool passes =
        HasForce(data.flags) || (slot != nullptr && !HasMode(slot->mode(), GadgetMode::Deferred));
    if (passes)
    {
        agent->SetGadgetActive(data);
    }
}

GadgetSlot* GadgetAgentAux::BeginDeactivateGadget(GadgetAgent& agent,
                                                  const GadgetActivationData& data)
{
    GadgetWheel* wheel = agent.gadgetWheel();
    GadgetSlot* slot = wheel != nullptr ? wheel->DeactivateSlot(data.index, data.flags) : nullptr;
    // Transient slots yield null, as their activation has already switched them off.
    return slot != nullptr && !HasMode(slot->mode(), GadgetMode::Transient) ? slot : nullptr;
}

void GadgetAgentAux::EndDeactivateGadget(GadgetAgent* agent, GadgetSlot* slot,
                                         const GadgetActivationData& data)
{
    (void)slot;
    if (agent != nullptr)
    {
        agent->SetGadgetActive(data);
    }
}
