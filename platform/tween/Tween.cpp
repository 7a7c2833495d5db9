/*
 * Holds the clock that the tweens here share, along with the easing formulas and keyed curves that
 * shape progress. Goto is the centre: it takes an absolute time, waits out the delay, starts the
 * tween once, splits the rest into loops and calls Render, then reports updates and completion.
 * Derived classes supply the start values and the drawing through Startup, Render and
 * OnLoopRestart. A callback may kill the tween, so killed_ is checked after the steps that can run
 * one. Killing sets that flag first and has the library forget the tween last.
 */
#include "platform/tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/engine/Console.h"
#include "platform/tween/Tweens.h"

namespace Tween
{
namespace
{
constexpr float kPi = std::numbers::pi_v<float>;

// Four parabolas joined end to end. The first reaches 1 at t = 1/2.75, and the later ones dip to
// 0.75, 0.9375 and 0.984375 before returning to 1.
float OutBounce(float t)
{
    constexpr float n = 7.5625f;
    constexpr float d = 2.75f;
    if (t < 1 / d)
    {
        return n * t * t;
    }
    if (t < 2 / d)
    {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d)
    {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

// The in-form of a family; the out-form and the in-out form are made from it.
float In(Ease ease, float t)
{
    switch (ease)
    {
        case Ease::InSine:
            return 1 - std::cos(t * kPi / 2);
        case Ease::InQuad:
            return t * t;
        case Ease::InCubic:
            return t * t * t;
        case Ease::InQuart:
            return t * t * t * t;
        case Ease::InQuint:
            return t * t * t * t * t;
        case Ease::InExpo:
            // The power is still about 0.001 at t = 0, so zero is returned outright to start
            // without a jump.
            return t <= 0 ? 0.0f : std::pow(2.0f, 10 * (t - 1));
        case Ease::InCirc:
            return 1 - std::sqrt(std::max(0.0f, 1 - t * t));
        case Ease::InElastic:
            return t <= 0 || t >= 1
                       ? t
                       : -std::pow(2.0f, 10 * (t - 1)) * std::sin((t - 1.075f) * 2 * kPi / 0.3f);
        case Ease::InBack:
        {
            constexpr float s = 1.70158f;
            // Goes below zero first: at t = 0.5 it is about -0.088, which pulls the value back
            // past its start.
            return t * t * ((s + 1) * t - s);
        }
        case Ease::InBounce:
            return 1 - OutBounce(1 - t);
        default:
            return t;
    }
}
}  // namespace

float Evaluate(Ease ease, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    if (ease == Ease::Linear)
    {
        return t;
    }
    // Relies on the enum holding Linear first and then families of three in the order in, out,
    // in-out. Value 5 gives family 1, whose in-form is value 4, and remainder 1 picks the
    // out-form. New eases must keep this pattern.
    const int family = (static_cast<int>(ease) - 1) / 3;
    const Ease in = static_cast<Ease>(family * 3 + 1);
    switch ((static_cast<int>(ease) - 1) % 3)
    {
        case 0:
            return In(in, t);
        case 1:
            return 1 - In(in, 1 - t);
        default:
            // Each half is the in-form at double speed and half height, the second one mirrored.
            // For the quadratic at t = 0.75 that is 1 - 0.25 / 2 = 0.875.
            return t < 0.5f ? In(in, 2 * t) / 2 : 1 - In(in, 2 - 2 * t) / 2;
    }
}

Curve::Curve(std::vector<Key> keys) : keys_(std::move(keys))
{
    // Evaluate searches by time, so the keys must be in order; keys with equal times stay as
    // given.
    std::stable_sort(keys_.begin(), keys_.end(),
                     [](const Key& a, const Key& b) { return a.time < b.time; });
}

Curve Curve::Linear(float t0, float v0, float t1, float v1)
{
    // With both tangents equal to the slope, the cubic in Evaluate becomes a straight line. Equal
    // times would divide by zero, so the slope is then 0.
    const float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
    return Curve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

Curve Curve::EaseInOut(float t0, float v0, float t1, float v1)
{
    return Curve({{t0, v0, 0, 0}, {t1, v1, 0, 0}});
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
    // The time lies strictly between the first and last key here, so there is a key on both sides.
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
    // A cubic Hermite blend. Tangents are slopes per unit of time, so they are multiplied by the
    // span to fit s, which runs from 0 to 1.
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
    // A curve takes precedence over the named ease in EasedFraction, so it has to go for this ease
    // to count.
    curve_.reset();
    return *this;
}

Tween& Tween::SetEase(Curve curve)
{
    curve_ = std::move(curve);
    return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type)
{
    // Any negative count means endless and is stored as -1; zero becomes one pass.
    loops_ = loops < 0 ? -1 : std::max(loops, 1);
    loopType_ = type;
    return *this;
}

Tween& Tween::SetId(std::string tag)
{
    id_ = std::move(tag);
    return *this;
}

Tween& Tween::SetTarget(Engine::Object* target)
{
    target_ = target;
    // Kept apart from the reference, so that LostTarget can tell a target that has gone from one
    // that was never set.
    hasTarget_ = target != nullptr;
    return *this;
}

Tween& Tween::SetUpdate(bool independentOfTimeScale)
{
    independent_ = independentOfTimeScale;
    return *this;
}

Tween& Tween::SetSpeedBased(bool speedBased)
{
    speedBased_ = speedBased;
    return *this;
}

Tween& Tween::SetAutoKill(bool autoKill)
{
    autoKill_ = autoKill;
    return *this;
}

Tween& Tween::OnStart(Callback callback)
{
    onStart_ = std::move(callback);
    return *this;
}

Tween& Tween::OnUpdate(Callback callback)
{
    onUpdate_ = std::move(callback);
    return *this;
}

Tween& Tween::OnComplete(Callback callback)
{
    onComplete_ = std::move(callback);
    return *this;
}

Tween& Tween::OnKill(Callback callback)
{
    onKill_ = std::move(callback);
    return *this;
}

Tween& Tween::Pause()
{
    playing_ = false;
    return *this;
}

Tween& Tween::Play()
{
    playing_ = true;
    return *this;
}

float Tween::fullDuration() const
{
    if (loops_ < 0)
    {
        return kInfinity;
    }
    // The delay counts once, not per loop: delay 1, duration 2 and 3 loops give 7.
    return delay_ + duration_ * static_cast<float>(loops_);
}

int Tween::completedLoops() const
{
    if (!started_ || duration_ <= 0)
    {
        // Without a duration no loop can be measured, so all of them count at once on completion.
        return complete_ ? std::max(loops_, 1) : 0;
    }
    const int done = static_cast<int>((elapsed_ - delay_) / duration_);
    return loops_ < 0 ? done : std::min(done, loops_);
}

float Tween::EasedFraction(float loopTime) const
{
    // A tween without duration is at its end straight away.
    const float t = duration_ > 0 ? std::clamp(loopTime / duration_, 0.0f, 1.0f) : 1.0f;
    return curve_ ? curve_->Evaluate(t) : Evaluate(ease_, t);
}

float Tween::EasedFractionAt(float elapsed) const
{
    const float running = elapsed - delay_;
    if (running <= 0)
    {
        return curve_ ? curve_->Evaluate(0) : 0.0f;
    }
    return EasedFraction(running);
}

void Tween::RunCallback(const Callback& callback)
{
    if (callback)
    {
        callback();
    }
}

bool Tween::LostTarget() const
{
    return hasTarget_ && target_.get() == nullptr;
}

void Tween::Goto(float elapsed)
{
    if (killed_)
    {
        return;
    }
    // Frame lengths are sums of floats: a time within a hair of the end is the end.
    constexpr float kSnap = 1e-4f;
    const float full = fullDuration();
    elapsed_ = elapsed >= full - kSnap ? full : std::max(elapsed, 0.0f);
    // The time is kept, but nothing starts or renders during the delay.
    if (elapsed_ < delay_)
    {
        return;
    }
    if (!started_)
    {
        // Stays set through Rewind, so start values are captured and onStart_ runs once in a
        // tween's life.
        started_ = true;
        Startup();
        if (speedBased_)
        {
            // The duration was given as a speed.
            const float speed = duration_;
            // Distance is known only after Startup. A distance of 10 at speed 5 becomes 2 seconds.
            SetDuration(speed > 0 ? Distance() / speed : 0);
        }
        RunCallback(onStart_);
        if (killed_)
        {
            return;
        }
    }
    const float running = elapsed_ - delay_;
    int loop = 0;
    float loopTime = duration_;
    if (duration_ > 0)
    {
        // With duration 2, a running time of 5 is loop 2 at 1 second. The small allowance can
        // round up to the next loop, which would make the remainder slightly negative, hence the
        // max.
        loop = static_cast<int>((running + kSnap) / duration_);
        loopTime = std::max(running - static_cast<float>(loop) * duration_, 0.0f);
        if (loops_ >= 0 && loop >= loops_)
        {
            // The exact end would count as the start of one more loop, so it is shown as the end
            // of the last one.
            loop = loops_ - 1;
            loopTime = duration_;
        }
    }
    // Loops passed since the last render end at their own end first, so a restart sets out
    // from a finished state.
    while (renderedLoop_ < loop)
    {
        // Under Yoyo the odd loops play backwards, so they finish at 0.
        const bool backwards = loopType_ == LoopType::Yoyo && renderedLoop_ % 2 == 1;
        Render(backwards ? 0.0f : duration_);
        ++renderedLoop_;
        if (loopType_ == LoopType::Restart)
        {
            OnLoopRestart();
        }
        if (killed_)
        {
            return;
        }
    }
    renderedLoop_ = loop;
    const bool backwards = loopType_ == LoopType::Yoyo && loop % 2 == 1;
    Render(backwards ? duration_ - loopTime : loopTime);
    if (killed_)
    {
        return;
    }
    RunCallback(onUpdate_);
    // The length is asked for again because starting or a callback may have changed it since the
    // top.
    if (!complete_ && !killed_ && elapsed_ >= fullDuration())
    {
        complete_ = true;
        RunCallback(onComplete_);
        // A child of a sequence stays alive when done, since the sequence may rewind it for
        // another loop.
        if (autoKill_ && parent_ == nullptr)
        {
            Kill(false);
        }
    }
}

void Tween::Rewind()
{
    elapsed_ = 0;
    renderedLoop_ = 0;
    complete_ = false;
    if (started_)
    {
        // Puts the start value back, which only a started tween has.
        Render(0);
    }
}

void Tween::Complete()
{
    // An endless tween has no end to go to, and a child's time belongs to its sequence.
    if (killed_ || complete_ || loops_ < 0 || parent_ != nullptr)
    {
        return;
    }
    Goto(fullDuration());
}

void Tween::Kill(bool complete)
{
    if (killed_)
    {
        return;
    }
    if (complete)
    {
        Complete();
        // Completing may already have killed the tween through auto-kill, and onKill_ must not run
        // twice.
        if (killed_)
        {
            return;
        }
    }
    // Set before the callbacks, so a Kill made from inside one returns at once.
    killed_ = true;
    OnKilled();
    RunCallback(onKill_);
    Tweens::Forget(*this);
}

void Tween::KillQuietly()
{
    if (killed_)
    {
        return;
    }
    // The callbacks may reach the lost target, so none runs.
    killed_ = true;
    OnKilled();
    Tweens::Forget(*this);
}

}  // namespace Tween
