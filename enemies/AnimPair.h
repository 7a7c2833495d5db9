#pragma once
// A clip swap a character template asks for on top of its basic overrides.

#include <vector>

#include "platform/anim/AnimatorController.h"

struct AnimPair
{
    Anim::ClipPtr _from;  // the clip to replace
    Anim::ClipPtr _to;    // its replacement

    // Applies every pair to the override controller; a pair without a clip to replace is
    // skipped.
    static void Apply(Anim::AnimatorOverrideController& controller,
                      const std::vector<AnimPair>& pairs);
};
