#pragma once
// A zombie's knock-down timeline: down until its body rests (at least a second), recovering
// for the tuned knock-out time while it lies and gets up, a short stand-up, then back to
// travel. Every step is announced as a routed signal to the zombie's network id, which
// reaches the zombie's own record at once, before the handler's step runs.

#include <cstdint>

class IRoutable;

class IAfflictionHandler
{
public:
    virtual ~IAfflictionHandler() = default;
    virtual void OnRecover() = 0;
    virtual void OnStandUp() = 0;
    virtual void OnFinishStandingUp() = 0;
};

class ThiefAffliction
{
public:
    enum class Affliction : std::int32_t
    {
        None = 0,
        Down = 1,
        Recover = 2,
        StandUp = 3,
        UNUSED = 4,
        UNUSED0 = 5,
        UNUSED1 = 6,
        BigHeaded = 7,
    };
    // Delivers a signal of kind Thief to its receiver (the level's routing).
    using Router = void (*)(const IRoutable& signal);

    explicit ThiefAffliction(Router router) : router_(router) {}

    // Announces a step to the zombie of `netID`.
    void Signal(Affliction affliction, std::int16_t netID) const;
    // The step a signal announced; returns it.
    Affliction OnSignal(Affliction newAffliction);
    // Takes the next step once the timer has run out (the zombie calls it then).
    void UpdateKnockout(IAfflictionHandler& handler, bool canRecover, std::int16_t netID);
    // The living zombie's per-frame step: the timer runs while a step is on; once it has run
    // out a zombie with a controller takes the next step.
    void StepKnockout(float deltaTime, IAfflictionHandler& handler, bool canRecover,
                      bool hasController, std::int16_t netID);

    Affliction Current() const { return current; }
    void SetCurrent(Affliction affliction)
    {
        current = affliction;
        Resolved = Affliction::None;
    }
    float AfflictionTime() const { return knockoutTimer; }
    void Clear()
    {
        Resolved = Affliction::None;
        current = Affliction::None;
    }

    float knockoutTimer = 0;
    Affliction Resolved = Affliction::None;
    Affliction current = Affliction::None;

private:
    Router router_;
};
