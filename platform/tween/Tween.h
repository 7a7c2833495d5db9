#pragma once
// Tweens: timed changes of a value with a delay and an easing, or a curve in place of the
// easing. This is the common base every tween shares; value tweens, sequences and tags
// build on it.

#include <cstdint>
#include <optional>
#include <vector>

namespace Tween
{
enum class Ease : std::uint8_t
{
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
};

// The eased fraction of a linear fraction `t` (0 to 1, clamped).
float Evaluate(Ease ease, float t);

// A curve through keys, each with a value and in and out slopes, interpolated as cubic Hermite
// segments and held flat beyond its first and last key.
class Curve
{
public:
    struct Key
    {
        float time = 0;
        float value = 0;
        float inTangent = 0;
        float outTangent = 0;
    };

    Curve() = default;
    // Keys are kept in time order.
    explicit Curve(std::vector<Key> keys);
    // The straight line from (t0, v0) to (t1, v1).
    static Curve Linear(float t0, float v0, float t1, float v1);

    float Evaluate(float time) const;
    const std::vector<Key>& keys() const { return keys_; }

private:
    std::vector<Key> keys_;
};

class Tween
{
public:
    explicit Tween(float duration = 1.0f) : duration_(duration > 0 ? duration : 0) {}
    virtual ~Tween() = default;

    float duration() const { return duration_; }
    float delay() const { return delay_; }
    Ease ease() const { return ease_; }
    // The curve used in place of the ease, when one is set.
    const std::optional<Curve>& curve() const { return curve_; }

    // Negative delays count as none.
    Tween& SetDelay(float seconds);
    Tween& SetEase(Ease ease);
    Tween& SetEase(Curve curve);

    // The eased fraction of the change `elapsed` seconds after the tween was started: 0 during
    // the delay, 1 from the end on.
    float EasedFractionAt(float elapsed) const;

private:
    float duration_;
    float delay_ = 0;
    Ease ease_ = Ease::OutQuad;
    std::optional<Curve> curve_;
};

}  // namespace Tween
