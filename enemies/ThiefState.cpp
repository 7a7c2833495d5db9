/*
 * Queues the taunt flags: a start sets left only, an end clears both sides.
 */
#include "enemies/ThiefState.h"

void ThiefState::SetTaunt(bool taunt)
{
    if (taunt)
    {
        Set(ThiefFlags::TauntLft | ThiefFlags::TauntNoCover, true);
    }
    else
    {
        Set(ThiefFlags::TauntLft | ThiefFlags::TauntRgt | ThiefFlags::TauntNoCover, false);
    }
}
