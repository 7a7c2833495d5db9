#pragma once
// Animation events that a zombie template asks its controller's clips to carry. The clips
// are shared by every zombie that plays the controller, so an event goes onto a clip once,
// however many zombies are spawned; each animator then calls it on its own object only.

#include <string>
#include <vector>

#include "platform/anim/AnimatorController.h"

struct AnimEventAction
{
    std::string clipName;
    std::string controllerFunction;
    float eventTime = 0;
};

// Adds each action's event to the clip of that name played by `controller` (an override's
// replacement clip included), unless the clip already has that call at that time. Returns the
// number of events added; a clip the controller does not play is logged and skipped.
int AddAnimationEvents(const Anim::RuntimeAnimatorController& controller,
                       const std::vector<AnimEventAction>& actions);
