/*
 * Turns two named animation events into switching the object lists, and returns false for other
 * names.
 */
#include "enemies/ThiefOnOff.h"

bool ThiefOnOff::OnAnimationEvent(const Anim::AnimationEvent& event)
{
    if (event.functionName == "ThiefSetOn")
    {
        ThiefSetOn();
        return true;
    }
    if (event.functionName == "ThiefSetOff")
    {
        ThiefSetOff();
        return true;
    }
    return false;
}
