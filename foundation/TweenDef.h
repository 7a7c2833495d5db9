#pragma once
// Tween settings that interface animations apply to their tweens: callers make the tween with
// `duration`, then apply the delay and the ease (or the curve in its place).

#include <type_traits>

#include "platform/tween/Tween.h"

struct TweenDef
{
    float duration = 1.0f;
    float delay = 0.0f;
    Tween::Ease ease = Tween::Ease::InOutQuad;
    bool useCurve = false;
    Tween::Curve animcurve = Tween::Curve::Linear(0, 0, 1, 1);

    Tween::Tween& ApplySettings(Tween::Tween& tw) const;
};

class TweenDefExtension
{
public:
    // `def` applied to `t`, answered as the same tween type.
    template <class T>
    requires std::is_base_of_v<Tween::Tween, T>
    static T& ApplyDef(T& t, const TweenDef& def)
    {
        def.ApplySettings(t);
        return t;
    }
};
