/*
 * Keys each override by the replaced clip's name and passes a null replacement on unchanged.
 */
#include "enemies/AnimPair.h"

void AnimPair::Apply(Anim::AnimatorOverrideController& controller,
                     const std::vector<AnimPair>& pairs)
{
    for (const AnimPair& pair : pairs)
    {
        if (pair._from)
        {
            controller.SetOverride(pair._from->name(), pair._to);
        }
    }
}
