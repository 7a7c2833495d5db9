#pragma once
// The sniper's wheel of gadget slots: each filled slot holds one gadget definition and its
// run-time state (active, active time, cooldown, the chapter's initial cooldown). The wheel's
// rules accept or refuse activations and run the cooldowns; the wheel's owner (the gadget
// agent) runs its own work between the begin and end steps of `GadgetAgentAux`.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "data/GadgetData.h"

enum class GadgetActivationFlags : std::int32_t
{
    None = 0,
    Force = 1,
    NoEveryone = 2,
    Additional = 3,
};
inline bool HasForce(GadgetActivationFlags flags)
{
    return (static_cast<std::int32_t>(flags) & 1) != 0;
}

struct GadgetActivationData
{
    GadgetActivationData(std::int32_t index, bool active, GadgetActivationFlags flags)
        : index(index), active(active), flags(flags)
    {
    }
    std::int32_t index = 0;
    bool active = false;
    GadgetActivationFlags flags = GadgetActivationFlags::None;
    std::int16_t netID = 0;
};

class GadgetWheel;

// The owner of a wheel.
class GadgetAgent
{
public:
    virtual ~GadgetAgent() = default;
    virtual GadgetWheel* gadgetWheel() const = 0;
    virtual void SetGadgetActive(const GadgetActivationData& data) = 0;
};

// What switches the gadgets of a wheel on and off.
class GadgetController
{
public:
    virtual ~GadgetController() = default;
    virtual void ActivateGadget(std::int32_t index, GadgetActivationFlags flags) = 0;
    virtual void DeactivateGadget(std::int32_t index) = 0;
};

class GadgetSlot
{
public:
    GadgetSlot(GadgetDataPtr definition, GadgetWheel* wheel);

    GadgetDataPtr constData;
    std::int32_t SlotIndex = 0;
    bool isActive = false;
    float timer = 0;
    float coolDownTimer = 0;
    bool disabled = false;
    float initialCooldown = 0;
    float initialCooldownTimer = 0;

    std::string productID() const { return constData ? constData->productID() : std::string(); }
    std::string tag() const { return constData ? constData->tag : std::string(); }
    float duration() const { return constData ? constData->duration() : 0.0f; }
    GadgetMode mode() const { return constData ? constData->mode : GadgetMode::Latent; }

    // False for an active slot, and for a disabled one unless forced.
    bool Activate(GadgetActivationFlags flags);
    void Deactivate();
    void ApplyCooldown();
    void SetInitialCooldown(float duration);
    void WarmUp();
    bool canActivate() const { return !isActive && !disabled; }
    float coolDownPCT() const;
    // (1 - the run's gadget cooldown multiplier) x the definition's cooldown.
    float EffectiveCooldown() const;

private:
    GadgetWheel* _wheel = nullptr;
};

class GadgetWheel
{
public:
    explicit GadgetWheel(int count) : slots(static_cast<std::size_t>(count > 0 ? count : 0)) {}

    std::vector<std::shared_ptr<GadgetSlot>> slots;
    bool disabled = false;

    // The filled slot at `index`, or null (also outside the wheel).
    GadgetSlot* Slot(int index) const;
    void WarmUp();
    void ApplyInitialCooldowns(std::span<const float> durations);
    GadgetSlot* ActivateSlot(int index, GadgetActivationFlags flags);
    GadgetSlot* DeactivateSlot(int index, GadgetActivationFlags flags);
    void Update(GadgetController& controller, float deltaTime);
};

class GadgetAgentAux
{
public:
    static GadgetSlot* BeginActivateGadget(GadgetAgent& agent, const GadgetActivationData& data);
    static void EndActivateGadget(GadgetAgent* agent, GadgetSlot* slot,
                                  const GadgetActivationData& data);
    static GadgetSlot* BeginDeactivateGadget(GadgetAgent& agent, const GadgetActivationData& data);
    static void EndDeactivateGadget(GadgetAgent* agent, GadgetSlot* slot,
                                    const GadgetActivationData& data);
};
