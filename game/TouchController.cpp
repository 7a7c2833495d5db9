/*
 * Turns the engine's touch list into at most two records per call and hands them to a receiver.
 * UpdateTouches checks each touch against the finger bits in the state's mask, which outlive the
 * call, fills the current records through AddTouch, calls HandleTouch for each and then swaps the
 * two record arrays. During those calls the previous array still holds what the preceding call
 * collected.
 */
#include "game/TouchController.h"

#include <utility>

#include "platform/ui/EventSystem.h"

void TouchState::AddTouch(const TouchInfo& info)
{
    if (count < MAX_TOUCHES)
    {
        current[static_cast<std::size_t>(count)] = info;
        ++count;
    }
}

void TouchState::Clear()
{
    mask = 0;
    count = 0;
    current = {};
    previous = {};
}

// Ids 32 apart share a bit: 1 and 33 both give the value 2, so while one is down the other counts
// as seen.
unsigned TouchState::Bit(int fingerId)
{
    // Negative ids wrap like any other: the bit is the id modulo 32.
    return 1u << (static_cast<unsigned>(fingerId) & 31u);
}

namespace
{
bool OverInterface(int fingerId)
{
    const UI::EventSystem* events = UI::EventSystem::current();
    return events != nullptr && events->IsPointerOverGameObject(fingerId);
}
}  // namespace

void TouchController::UpdateTouches(Touchable& touchable, TouchState& state)
{
    // Only the count is reset. AddTouch overwrites from index 0, so entries at or past count are
    // leftovers of an older frame.
    state.count = 0;
    for (const Input::Touch& touch : Input::System::touches())
    {
        const unsigned bit = TouchState::Bit(touch.fingerId);
        auto mask = static_cast<unsigned>(state.mask);
        const bool seen = (mask & bit) != 0;
        Input::TouchPhase phase = touch.phase;
        switch (touch.phase)
        {
            case Input::TouchPhase::Began:
                if (seen)
                {
                    continue;
                }
                // Set before the interface test: the finger's later moves and its end are passed
                // on, and it can never become an aim touch by sliding off a button.
                mask |= bit;
                state.mask = static_cast<int>(mask);
                if (OverInterface(touch.fingerId))
                {
                    continue;
                }
                break;
            case Input::TouchPhase::Moved:
            case Input::TouchPhase::Stationary:
                if (!seen)
                {
                    if (OverInterface(touch.fingerId))
                    {
                        continue;
                    }
                    mask |= bit;
                    state.mask = static_cast<int>(mask);
                    phase = Input::TouchPhase::Began;
                }
                break;
            case Input::TouchPhase::Ended:
            case Input::TouchPhase::Canceled:
                if (!seen)
                {
                    continue;
                }
                mask &= ~bit;
                state.mask = static_cast<int>(mask);
                break;
        }
        state.AddTouch({touch.fingerId, phase, touch.position});
    }
    // The count is read again on each pass, so a receiver that calls Clear on the state ends the
    // loop.
    for (int i = 0; i < state.count; ++i)
    {
        touchable.HandleTouch(state, i);
    }
    std::swap(state.current, state.previous);
}
