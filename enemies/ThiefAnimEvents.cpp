/*
 * Writes events into clips shared between animators, matching first by clip and then by function
 * and time, so repeating a call with the same actions adds nothing.
 */
#include "enemies/ThiefAnimEvents.h"

#include <algorithm>
#include <cmath>

#include "foundation/Debug.h"

int AddAnimationEvents(const Anim::RuntimeAnimatorController& controller,
                       const std::vector<AnimEventAction>& actions)
{
    int added = 0;
    const auto& originals = controller.definition().clips();
    const std::vector<Anim::ClipPtr> played = controller.animationClips();
    for (const AnimEventAction& action : actions)
    {
        Anim::ClipPtr clip;
        // Index i pairs an original clip with the one played in its place, so both lists need the
        // same order and length. If limp overrides walk, either name leads to limp; the first
        // match wins.
        for (std::size_t i = 0; i < originals.size(); ++i)
        {
            if (originals[i]->name() == action.clipName || played[i]->name() == action.clipName)
            {
                clip = played[i];
                break;
            }
        }
        if (!clip)
        {
            Kv4::Debug::LogErrorf("Animation event {0} names clip {1}, which {2} does not play",
                                  action.controllerFunction, action.clipName, controller.name());
            continue;
        }
        const auto& events = clip->events();
        // Times within 0.00001 count as equal, so 0.5 and 0.500001 are one event, while the same
        // function at 0.5 and 0.6 gives two.
        const bool present = std::any_of(events.begin(), events.end(),
                                         [&](const Anim::AnimationEvent& e)
                                         {
                                             return e.functionName == action.controllerFunction &&
                                                    std::fabs(e.time - action.eventTime) < 1e-5f;
                                         });
        if (present)
        {
            continue;
        }
        Anim::AnimationEvent event;
        event.time = action.eventTime;
        event.functionName = action.controllerFunction;
        clip->AddEvent(std::move(event));
        ++added;
    }
    return added;
}
