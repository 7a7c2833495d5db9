/*
 * Runs a countdown-driven chain from lying down to being back on its feet. UpdateKnockout clears
 * the current step and announces the next through the router; OnSignal stores that step with its
 * timer once the signal is delivered. StepKnockout drives this on each call, so a new countdown
 * starts only after the routing has done its part.
 */
#include "enemies/ThiefAffliction.h"

#include "data/ZombieDefs.h"
#include "foundation/Routable.h"
#include "platform/engine/Random.h"

void ThiefAffliction::Signal(Affliction affliction, std::int16_t netID) const
{
    if (router_ != nullptr)
    {
        router_(Routable(netID, affliction));
    }
}

ThiefAffliction::Affliction ThiefAffliction::OnSignal(Affliction newAffliction)
{
    switch (newAffliction)
    {
        case Affliction::None:
            current = Affliction::None;
            break;
        case Affliction::Recover:
            current = Affliction::Recover;
            knockoutTimer = Constants::Thief::defaultKnockoutTime();
            break;
        case Affliction::StandUp:
            current = Affliction::StandUp;
            knockoutTimer = Engine::Random::Range(0.0f, 0.2f);
            break;
        default:
            break;
    }
    Resolved = newAffliction;
    return newAffliction;
}

void ThiefAffliction::UpdateKnockout(IAfflictionHandler& handler, bool canRecover,
                                     std::int16_t netID)
{
    switch (current)
    {
        case Affliction::Down:
            if (canRecover)
            {
                // Clear has to come before Signal: the signal reaches OnSignal during the call,
                // and clearing afterwards would wipe the step just stored.
                Clear();
                Signal(Affliction::Recover, netID);
                handler.OnRecover();
            }
            break;
        case Affliction::Recover:
            Clear();
            Signal(Affliction::StandUp, netID);
            handler.OnStandUp();
            break;
        case Affliction::StandUp:
            Clear();
            Signal(Affliction::None, netID);
            handler.OnFinishStandingUp();
            break;
        default:
            break;
    }
}

void ThiefAffliction::StepKnockout(float deltaTime, IAfflictionHandler& handler, bool canRecover,
                                   bool hasController, std::int16_t netID)
{
    if (current != Affliction::None)
    {
        knockoutTimer -= deltaTime;
    }
    // While a downed body may not recover yet, the timer keeps falling below zero and the step is
    // retried on each call.
    if (hasController && knockoutTimer <= 0)
    {
        UpdateKnockout(handler, canRecover, netID);
    }
}
