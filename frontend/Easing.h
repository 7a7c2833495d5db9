#pragma once
// The front end's own easing equations, apart from the tween library: each maps an elapsed
// time to a value between a start and an end value. Nothing is clamped, so a time outside
// [0, dur] extrapolates (the circular forms give NaN where their root has no real value).

#include <cstdint>

namespace FE
{
class Easing
{
public:
    enum class Func : std::int32_t
    {
        Linear = 0,
        Quad = 1,
        Cubic = 2,
        Quartic = 3,
        Quintic = 4,
        Sine = 5,
        Circular = 6,
    };
    enum class Ease : std::int32_t
    {
        In = 0,
        Out = 1,
        InOut = 2,
    };
    // (t, dur, begin, end): the value `t` seconds into `dur`, `begin` at 0 and `end` at dur.
    using Method = float (*)(float t, float dur, float begin, float end);

    Easing() = delete;

    // Linear whatever `e` holds; null for a family or direction outside the enumerations.
    static Method GetFunction(Func f, Ease e);

    static float Linear(float t, float dur, float begin, float end);
    static float QuadEaseIn(float t, float dur, float begin, float end);
    static float QuadEaseOut(float t, float dur, float begin, float end);
    static float QuadEaseInOut(float t, float dur, float begin, float end);
    static float CubicEaseIn(float t, float dur, float begin, float end);
    static float CubicEaseOut(float t, float dur, float begin, float end);
    static float CubicEaseInOut(float t, float dur, float begin, float end);
    static float QuarticEaseIn(float t, float dur, float begin, float end);
    static float QuarticEaseOut(float t, float dur, float begin, float end);
    static float QuarticEaseInOut(float t, float dur, float begin, float end);
    static float QuinticEaseIn(float t, float dur, float begin, float end);
    static float QuinticEaseOut(float t, float dur, float begin, float end);
    static float QuinticEaseInOut(float t, float dur, float begin, float end);
    static float SineEaseIn(float t, float dur, float begin, float end);
    static float SineEaseOut(float t, float dur, float begin, float end);
    static float SineEaseInOut(float t, float dur, float begin, float end);
    static float CircularEaseIn(float t, float dur, float begin, float end);
    static float CircularEaseOut(float t, float dur, float begin, float end);
    static float CircularEaseInOut(float t, float dur, float begin, float end);
};
}  // namespace FE
