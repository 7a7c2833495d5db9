#include "platform/tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Tween
{
float Evaluate(Ease ease, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    constexpr float kHalfPi = std::numbers::pi_v<float> / 2;
    switch (ease)
    {
        case Ease::Linear:
            return t;
        case Ease::InSine:
            return 1 - std::cos(t * kHalfPi);
        case Ease::OutSine:
            return std::sin(t * kHalfPi);
        case Ease::InOutSine:
            return -0.5f * (std::cos(std::numbers::pi_v<float> * t) - 1);
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return -t * (t - 2);
        case Ease::InOutQuad:
            return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic:
        {
            const float u = t - 1;
            return u * u * u + 1;
        }
        case Ease::InOutCubic:
            return t < 0.5f ? 4 * t * t * t : 1 + 4 * (t - 1) * (t - 1) * (t - 1);
    }
    return t;
}

Curve::Curve(std::vector<Key> keys) : keys_(std::move(keys))
{
    std::stable_sort(keys_.begin(), keys_.end(),
                     [](const Key& a, const Key& b) { return a.time < b.time; });
}

Curve Curve::Linear(float t0, float v0, float t1, float v1)
{
    const float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
    return Curve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

float Curve::Evaluate(float time) const
{
    if (keys_.empty())
    {
        return 0;
    }
    if (time <= keys_.front().time)
    {
        return keys_.front().value;
    }
    if (time >= keys_.back().time)
    {
        return keys_.back().value;
    }
    const auto next = std::upper_bound(keys_.begin(), keys_.end(), time,
                                       [](float t, const Key& k) { return t < k.time; });
    const Key& b = *next;
    const Key& a = *(next - 1);
    const float span = b.time - a.time;
    if (span <= 0)
    {
        return b.value;
    }
    const float s = (time - a.time) / span;
    const float s2 = s * s;
    const float s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * a.value + (s3 - 2 * s2 + s) * span * a.outTangent +
           (-2 * s3 + 3 * s2) * b.value + (s3 - s2) * span * b.inTangent;
}

Tween& Tween::SetDelay(float seconds)
{
    delay_ = seconds > 0 ? seconds : 0;
    return *this;
}

Tween& Tween::SetEase(Ease ease)
{
    ease_ = ease;
    curve_.reset();
    return *this;
}

Tween& Tween::SetEase(Curve curve)
{
    curve_ = std::move(curve);
    return *this;
}

float Tween::EasedFractionAt(float elapsed) const
{
    const float running = elapsed - delay_;
    if (running <= 0)
    {
        return curve_ ? curve_->Evaluate(0) : 0.0f;
    }
    const float t = duration_ > 0 ? std::min(running / duration_, 1.0f) : 1.0f;
    return curve_ ? curve_->Evaluate(t) : Evaluate(ease_, t);
}

}  // namespace Tween
