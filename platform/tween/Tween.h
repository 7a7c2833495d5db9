#pragma once
// Tweens: timed changes of a value with a delay and an easing, or a curve in place of the
// easing. This is the common base every tween shares (timing, loops, callbacks, tags, the
// play state); value tweens (Tweener.h), sequences (Sequence.h) and the library that owns and
// advances them (Tweens.h) build on it. A tween made directly, outside the library, is a
// plain timing record that nothing advances.

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Handle.h"
#include "platform/engine/Object.h"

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
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InElastic,
    OutElastic,
    InOutElastic,
    InBack,
    OutBack,
    InOutBack,
    InBounce,
    OutBounce,
    InOutBounce,
};

// The eased fraction of a linear fraction `t` (0 to 1, clamped). Back and elastic eases
// overshoot 0 and 1 on the way.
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
    // The smooth step from (t0, v0) to (t1, v1): flat at both ends.
    static Curve EaseInOut(float t0, float v0, float t1, float v1);

    float Evaluate(float time) const;
    const std::vector<Key>& keys() const { return keys_; }

private:
    std::vector<Key> keys_;
};

enum class LoopType : std::uint8_t
{
    Restart,  // every loop runs from the start value to the end value
    Yoyo,     // odd loops run back from the end value to the start value
};

class Sequence;
class Tweens;

class Tween
{
public:
    using Callback = std::function<void()>;
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    explicit Tween(float duration = 1.0f) : duration_(duration > 0 ? duration : 0) {}
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;
    virtual ~Tween() = default;

    float duration() const { return duration_; }
    float delay() const { return delay_; }
    Ease ease() const { return ease_; }
    // The curve used in place of the ease, when one is set.
    const std::optional<Curve>& curve() const { return curve_; }
    int loops() const { return loops_; }
    LoopType loopType() const { return loopType_; }
    const std::string& id() const { return id_; }
    // The object the tween changes; null when it has none or the object is gone.
    Engine::Object* target() const { return target_.get(); }
    bool independentOfTimeScale() const { return independent_; }

    // Negative delays count as none.
    Tween& SetDelay(float seconds);
    Tween& SetEase(Ease ease);
    Tween& SetEase(Curve curve);
    // `loops` runs in all; -1 loops forever; 0 counts as 1.
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
    // The tag that Tweens::Pause, Play and Kill find it by.
    Tween& SetId(std::string tag);
    // A tween whose target is destroyed is killed quietly: no callback runs.
    Tween& SetTarget(Engine::Object* target);
    // Advances on unscaled time when set.
    Tween& SetUpdate(bool independentOfTimeScale);
    // The duration given is a speed in units per second; the tween's duration becomes the
    // distance it covers divided by that speed when it starts.
    Tween& SetSpeedBased(bool speedBased = true);
    // Whether the tween is killed when it completes (the default).
    Tween& SetAutoKill(bool autoKill);

    // When the delay has passed and the tween first runs.
    Tween& OnStart(Callback callback);
    // Every time the tween applies a value.
    Tween& OnUpdate(Callback callback);
    // When the last loop ends (never for a tween that loops forever).
    Tween& OnComplete(Callback callback);
    // When the tween is killed, by a call or by completing with auto-kill.
    Tween& OnKill(Callback callback);

    // Play state. A tween made by the library plays at once.
    Tween& Pause();
    Tween& Play();
    // Jumps to the end: the end value, the complete callback (and the kill with auto-kill).
    // Does nothing for a tween that loops forever, or inside a sequence.
    void Complete();
    // Ends the tween; with `complete` it first jumps to the end. The value otherwise stays
    // where it stood.
    void Kill(bool complete = false);

    bool isActive() const { return !killed_; }
    bool isPlaying() const { return !killed_ && playing_ && !complete_; }
    bool isComplete() const { return complete_; }
    bool hasStarted() const { return started_; }
    // Seconds since the tween was started, delay included.
    float elapsed() const { return elapsed_; }
    // Delay plus every loop; kInfinity for endless loops.
    float fullDuration() const;
    // The loops finished so far.
    int completedLoops() const;

    // The eased fraction of the change `elapsed` seconds after the tween was started: 0 during
    // the delay, 1 from the end on.
    float EasedFractionAt(float elapsed) const;

    // Moves the tween to `elapsed` seconds from its start (delay included), applying the
    // value and running the callbacks it passes.
    void Goto(float elapsed);

protected:
    // Reads the values the tween starts from; called once, when the delay has passed.
    virtual void Startup() {}
    // Applies the change at `loopTime` seconds into the current loop (0 to duration).
    virtual void Render(float loopTime) { ApplyFraction(EasedFraction(loopTime)); }
    // Applies the eased fraction of the change.
    virtual void ApplyFraction(float eased) { (void)eased; }
    // A restart loop is about to run again from its start.
    virtual void OnLoopRestart() {}
    // The distance the tween covers, for speed-based durations.
    virtual float Distance() const { return 0; }
    // Whether this tween or anything it drives lost its target.
    virtual bool LostTarget() const;
    virtual void OnKilled() {}

    float EasedFraction(float loopTime) const;
    void SetDuration(float seconds) { duration_ = seconds > 0 ? seconds : 0; }
    bool insideSequence() const { return parent_ != nullptr; }
    // Back to the start of the tween, keeping the values read at its start.
    void Rewind();
    // Ends the tween without any callback.
    void KillQuietly();
    static void RunCallback(const Callback& callback);

private:
    friend class Sequence;
    friend class Tweens;
    friend class Handle;

    float duration_;
    float delay_ = 0;
    Ease ease_ = Ease::OutQuad;
    std::optional<Curve> curve_;
    int loops_ = 1;
    LoopType loopType_ = LoopType::Restart;
    std::string id_;
    Engine::Handle<Engine::Object> target_;
    bool hasTarget_ = false;
    bool independent_ = false;
    bool speedBased_ = false;
    bool autoKill_ = true;

    Callback onStart_;
    Callback onUpdate_;
    Callback onComplete_;
    Callback onKill_;

    float elapsed_ = 0;
    int renderedLoop_ = 0;
    bool started_ = false;
    bool playing_ = true;
    bool complete_ = false;
    bool killed_ = false;

    Sequence* parent_ = nullptr;
    std::uint32_t slot_ = UINT32_MAX;  // place in the library, UINT32_MAX when not in it
    std::uint32_t generation_ = 0;
};

}  // namespace Tween
