/*
 * Computes values that move from begin to end as t goes from 0 to dur, each curve with its own
 * acceleration. All the curves share one signature, so GetFunction can hand any of them out as a
 * plain function pointer. They keep no state and do not clamp: t should stay within 0 and dur, and
 * dur must not be zero.
 */
#include "frontend/Easing.h"

#include <cmath>

namespace FE
{
namespace
{
constexpr float kPi = 3.1415927f;

// Multiplies n times, so a negative base keeps its sign for odd n, which the out curves rely on.
// An n of 0 gives 1.
float Pow(float x, int n)
{
    float r = 1;
    for (int i = 0; i < n; ++i)
    {
        r *= x;
    }
    return r;
}

// The polynomial families differ only in their power; quadratic and quartic outs mirror with
// a minus sign, cubic and quintic with a plus.
float PowerIn(int n, float t, float dur, float begin, float end)
{
    return (end - begin) * Pow(t / dur, n) + begin;
}

float PowerOut(int n, float t, float dur, float begin, float end)
{
    const float c = end - begin;
    // Runs from -1 to 0, so the curve is the in curve reversed. Halfway, k is -0.5: the cubic
    // gives -0.125 + 1 = 0.875 of the distance, and the quartic gives -(0.0625 - 1) = 0.9375.
    const float k = t / dur - 1;
    return n % 2 == 0 ? -c * (Pow(k, n) - 1) + begin : c * (Pow(k, n) + 1) + begin;
}

float PowerInOut(int n, float t, float dur, float begin, float end)
{
    const float c = end - begin;
    // Runs from 0 to 2, with each half of the time covering half of the distance. At h = 1 the
    // second formula has k = -1 and gives c / 2 for even and odd powers alike, so the halves meet
    // without a jump.
    const float h = t / (dur * 0.5f);
    if (h < 1)
    {
        return c / 2 * Pow(h, n) + begin;
    }
    const float k = h - 2;
    return n % 2 == 0 ? -c / 2 * (Pow(k, n) - 2) + begin : c / 2 * (Pow(k, n) + 2) + begin;
}
}  // namespace

Easing::Method Easing::GetFunction(Func f, Ease e)
{
    // Linear has no in or out variants, so it is answered before the direction is checked and
    // accepts any value of it.
    if (f == Func::Linear)
    {
        return &Linear;
    }
    const int dir = static_cast<int>(e);
    if (dir < 0 || dir > 2)
    {
        return nullptr;
    }
    // Rows follow the order of Func after Linear, and columns that of Ease: in, out, in-out.
    // Changing either enum means changing this table. Values out of range give null, which callers
    // must check before calling.
    static constexpr Method kTable[6][3] = {
        {&QuadEaseIn, &QuadEaseOut, &QuadEaseInOut},
        {&CubicEaseIn, &CubicEaseOut, &CubicEaseInOut},
        {&QuarticEaseIn, &QuarticEaseOut, &QuarticEaseInOut},
        {&QuinticEaseIn, &QuinticEaseOut, &QuinticEaseInOut},
        {&SineEaseIn, &SineEaseOut, &SineEaseInOut},
        {&CircularEaseIn, &CircularEaseOut, &CircularEaseInOut},
    };
    const int family = static_cast<int>(f) - 1;
    if (family < 0 || family >= 6)
    {
        return nullptr;
    }
    return kTable[family][dir];
}

float Easing::Linear(float t, float dur, float begin, float end)
{
    return t / dur * (end - begin) + begin;
}

float Easing::QuadEaseIn(float t, float dur, float begin, float end)
{
    return PowerIn(2, t, dur, begin, end);
}

float Easing::QuadEaseOut(float t, float dur, float begin, float end)
{
    const float u = t / dur;
    // The quadratic out curve multiplied out: halfway, -0.5 * (0.5 - 2) = 0.75 of the distance.
    return -(end - begin) * u * (u - 2) + begin;
}

float Easing::QuadEaseInOut(float t, float dur, float begin, float end)
{
    const float c = end - begin;
    const float h = t / (dur * 0.5f);
    if (h < 1)
    {
        return c / 2 * h * h + begin;
    }
    // Counts from the midpoint, from 0 to 1, unlike the shift by 2 in PowerInOut. The bracket goes
    // from -1 to -2, which takes the value from half the distance to all of it.
    const float k = h - 1;
    return -c / 2 * (k * (k - 2) - 1) + begin;
}

float Easing::CubicEaseIn(float t, float dur, float begin, float end)
{
    return PowerIn(3, t, dur, begin, end);
}

float Easing::CubicEaseOut(float t, float dur, float begin, float end)
{
    return PowerOut(3, t, dur, begin, end);
}

float Easing::CubicEaseInOut(float t, float dur, float begin, float end)
{
    return PowerInOut(3, t, dur, begin, end);
}

float Easing::QuarticEaseIn(float t, float dur, float begin, float end)
{
    return PowerIn(4, t, dur, begin, end);
}

float Easing::QuarticEaseOut(float t, float dur, float begin, float end)
{
    return PowerOut(4, t, dur, begin, end);
}

float Easing::QuarticEaseInOut(float t, float dur, float begin, float end)
{
    return PowerInOut(4, t, dur, begin, end);
}

float Easing::QuinticEaseIn(float t, float dur, float begin, float end)
{
    return PowerIn(5, t, dur, begin, end);
}

float Easing::QuinticEaseOut(float t, float dur, float begin, float end)
{
    return PowerOut(5, t, dur, begin, end);
}

float Easing::QuinticEaseInOut(float t, float dur, float begin, float end)
{
    return PowerInOut(5, t, dur, begin, end);
}

float Easing::SineEaseIn(float t, float dur, float begin, float end)
{
    // The cosine falls from 1 to about 0 over a quarter turn, so the value leaves begin slowly and
    // arrives at end at full speed.
    return end - (end - begin) * std::cos(t * kPi * 0.5f / dur);
}

float Easing::SineEaseOut(float t, float dur, float begin, float end)
{
    return (end - begin) * std::sin(t * kPi * 0.5f / dur) + begin;
}

float Easing::SineEaseInOut(float t, float dur, float begin, float end)
{
    // Half a turn takes the cosine from 1 through 0 to -1, giving none, half and all of the
    // distance.
    return -(end - begin) / 2 * (std::cos(t * kPi / dur) - 1) + begin;
}

float Easing::CircularEaseIn(float t, float dur, float begin, float end)
{
    const float u = t / dur;
    // At u = 0.6 the root is 0.8, so 0.2 of the distance is covered. A t beyond dur makes the
    // root's argument negative and the result NaN, where the polynomial curves would merely
    // overshoot.
    return -(end - begin) * (std::sqrt(1 - u * u) - 1) + begin;
}

float Easing::CircularEaseOut(float t, float dur, float begin, float end)
{
    const float k = t / dur - 1;
    return (end - begin) * std::sqrt(1 - k * k) + begin;
}

float Easing::CircularEaseInOut(float t, float dur, float begin, float end)
{
    const float c = end - begin;
    const float h = t / (dur * 0.5f);
    if (h < 1)
    {
        return -c / 2 * (std::sqrt(1 - h * h) - 1) + begin;
    }
    // Shifts the second half to run from -1 to 0, so the root rises from 0 to 1 and the value from
    // half to all of the distance.
    const float k = h - 2;
    return c / 2 * (std::sqrt(1 - k * k) + 1) + begin;
}
}  // namespace FE
