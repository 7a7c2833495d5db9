/*
 * Passes the stored delay and either curve or ease to a tween.
 */
#include "foundation/TweenDef.h"

Tween::Tween& TweenDef::ApplySettings(Tween::Tween& tw) const
{
    if (delay != 0)
    {
        tw.SetDelay(delay);
    }
    if (useCurve)
    {
        tw.SetEase(animcurve);
    }
    else
    {
        tw.SetEase(ease);
    }
    return tw;
}
