/*
 * Runs the shared life cycle of the interface animations and reads their settings from text. A
 * derived DoAnimation calls BeginRun, fills the sequence and calls EndRun; when the sequence
 * completes, RunComplete fires the event, asks CompleteRun and, for a loop, waits out a random
 * delay before calling DoAnimation again. One handle, _animSeq, holds either the current run or
 * that waiting delay, so killing it cancels both. The isStopped flag does not interrupt a run but
 * keeps RunComplete from scheduling the next one.
 */
#include "frontend/UIAnimBase.h"

#include <array>
#include <charconv>

#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Random.h"
#include "platform/tween/Tweens.h"

namespace Ostrel::UIAnim
{
Tween::Curve SmoothStep()
{
    return Tween::Curve::EaseInOut(0, 0, 1, 1);
}

Tween::Curve Bump()
{
    // Each key is time, value and two tangents. The value rises from 1 to 2 at the halfway point
    // and falls back to 1, with flat tangents so it eases at every key.
    return Tween::Curve({{0, 1, 0, 0}, {0.5f, 2, 0, 0}, {1, 1, 0, 0}});
}

// ---- events ----------------------------------------------------------------------------------

int UIAnimEvent::AddListener(Listener listener)
{
    runtime_.emplace_back(nextId_, std::move(listener));
    // Returns the id just stored and then advances, so ids are not reused after a removal.
    return nextId_++;
}

void UIAnimEvent::RemoveListener(int id)
{
    std::erase_if(runtime_, [id](const auto& entry) { return entry.first == id; });
}

void UIAnimEvent::Invoke() const
{
    // Copies: a listener may add or remove listeners.
    const std::vector<Listener> scene = scene_;
    for (const Listener& l : scene)
    {
        if (l)
        {
            l();
        }
    }
    // Copied after the scene listeners have run, so a runtime listener they add is still called in
    // this round. One added or removed by a runtime listener counts from the next Invoke.
    const auto runtime = runtime_;
    for (const auto& [id, l] : runtime)
    {
        if (l)
        {
            l();
        }
    }
}

// ---- settings --------------------------------------------------------------------------------

namespace
{
std::int32_t DrawVibrato(std::int32_t lo, std::int32_t hi)
{
    // Equal bounds are returned as they stand, without a random draw.
    return lo == hi ? lo : Engine::Random::Range(lo, hi);
}
}  // namespace

// Each call draws a new number, so a caller that needs the same value twice has to store it. The
// other range getters work the same way.
float PunchSettings::punchX() const { return Engine::Random::Range(xMin, xMax); }
float PunchSettings::punchY() const { return Engine::Random::Range(yMin, yMax); }
float PunchSettings::punchZ() const { return Engine::Random::Range(zMin, zMax); }
float PunchSettings::elasticity() const
{
    return Engine::Random::Range(elasticityMin, elasticityMax);
}
std::int32_t PunchSettings::vibrato() const { return DrawVibrato(vibratoMin, vibratoMax); }

float ShakeSettings::shakeX() const { return Engine::Random::Range(xMin, xMax); }
float ShakeSettings::shakeY() const { return Engine::Random::Range(yMin, yMax); }
float ShakeSettings::randomness() const { return Engine::Random::Range(randomMin, randomMax); }
std::int32_t ShakeSettings::vibrato() const { return DrawVibrato(vibratoMin, vibratoMax); }

bool ReadEase(std::string_view text, Tween::Ease& out)
{
    // The index is cast to Tween::Ease, so the names must follow the order of its values:
    // "OutQuad" is at index 5 and becomes value 5. Inserting a name in the middle would shift all
    // the later ones.
    static constexpr std::array<std::string_view, 31> kNames = {
        "Linear",    "InSine",    "OutSine",    "InOutSine",    "InQuad",    "OutQuad",
        "InOutQuad", "InCubic",   "OutCubic",   "InOutCubic",   "InQuart",   "OutQuart",
        "InOutQuart", "InQuint",  "OutQuint",   "InOutQuint",   "InExpo",    "OutExpo",
        "InOutExpo", "InCirc",    "OutCirc",    "InOutCirc",    "InElastic", "OutElastic",
        "InOutElastic", "InBack", "OutBack",    "InOutBack",    "InBounce",  "OutBounce",
        "InOutBounce"};
    for (std::size_t i = 0; i < kNames.size(); ++i)
    {
        if (kNames[i] == text)
        {
            out = static_cast<Tween::Ease>(i);
            return true;
        }
    }
    return false;
}

namespace
{
template <class E, std::size_t N>
bool ReadEnum(std::string_view text, const std::array<std::string_view, N>& names, E& out)
{
    // The names must be listed in the order of E's values from 0 up, without gaps. With no match
    // `out` keeps its old value.
    for (std::size_t i = 0; i < N; ++i)
    {
        if (names[i] == text)
        {
            out = static_cast<E>(i);
            return true;
        }
    }
    return false;
}

bool ReadMove(std::string_view text, MoveType& out)
{
    return ReadEnum(text, std::array<std::string_view, 3>{"Center", "Locator", "Value"}, out);
}
}  // namespace

// False covers both an unknown key and a known key whose value could not be read, so a caller
// cannot tell the two apart.
bool StackSettings::SetProperty(std::string_view key, std::string_view value)
{
    using Engine::PropertyText::ReadFinite;
    using Engine::PropertyText::ReadFlag;
    using Engine::PropertyText::ReadNonNegative;
    if (key == "duration")
    {
        return ReadNonNegative(value, duration);
    }
    if (key == "delay")
    {
        return ReadNonNegative(value, delay);
    }
    if (key == "ease")
    {
        return ReadEase(value, ease);
    }
    if (key == "moveEase")
    {
        return ReadEase(value, moveEase);
    }
    if (key == "useScale")
    {
        return ReadFlag(value, useScale);
    }
    if (key == "useMove")
    {
        return ReadFlag(value, useMove);
    }
    if (key == "useFader")
    {
        return ReadFlag(value, useFader);
    }
    if (key == "scaleType")
    {
        return ReadEnum(
            value, std::array<std::string_view, 4>{"Constrain", "Seperate", "Punch", "Shake"},
            scaleType);
    }
    if (key == "fadeType")
    {
        return ReadEnum(value, std::array<std::string_view, 3>{"Fade", "Show", "Curve"}, fadeType);
    }
    if (key == "moveToType")
    {
        return ReadMove(value, moveToType);
    }
    if (key == "moveFromType")
    {
        return ReadMove(value, moveFromType);
    }
    if (key == "moveToX")
    {
        return ReadFinite(value, moveToX);
    }
    if (key == "moveToY")
    {
        return ReadFinite(value, moveToY);
    }
    if (key == "moveFromX")
    {
        return ReadFinite(value, moveFromX);
    }
    if (key == "moveFromY")
    {
        return ReadFinite(value, moveFromY);
    }
    return false;
}

// ---- the base --------------------------------------------------------------------------------

UIAnimBase::UIAnimBase(const UIAnimBase& other)
    : Engine::Component(other),
      durationMin(other.durationMin),
      durationMax(other.durationMax),
      delayMin(other.delayMin),
      delayMax(other.delayMax),
      initialDelay(other.initialDelay),
      playOnStart(other.playOnStart),
      animType(other.animType),
      ease(other.ease),
      useCurve(other.useCurve),
      curve(other.curve),
      eventMidPoint(other.eventMidPoint)
{
}

void UIAnimBase::Play()
{
    // Clears an earlier Stop, so a Loop animation repeats again after this run.
    isStopped = false;
    DoAnimation();
}

void UIAnimBase::PlayOnce()
{
    // Set before the run so that RunComplete finds it and does not repeat, even when animType is
    // Loop.
    isStopped = true;
    DoAnimation();
}

void UIAnimBase::Stop()
{
    // The present run plays on to its end and still fires its complete event.
    isStopped = true;
}

void UIAnimBase::Kill()
{
    isStopped = true;
    killTweens();
}

void EaseBy(Tween::Tween& tween, bool useCurve, const Tween::Curve& curve, Tween::Ease ease)
{
    if (useCurve)
    {
        tween.SetEase(curve);
    }
    else
    {
        tween.SetEase(ease);
    }
}

void UIAnimBase::ApplyEase(Tween::Tween& tween)
{
    EaseBy(tween, useCurve, curve, ease);
}

void UIAnimBase::killTweens()
{
    _animSeq.Kill();
}

Tween::Sequence* UIAnimBase::sequence() const
{
    // The cast relies on _animSeq being assigned from nothing but sequences, as NewSequence does.
    // The result is null once the sequence has been killed.
    return static_cast<Tween::Sequence*>(_animSeq.get());
}

Tween::Sequence& UIAnimBase::NewSequence()
{
    Tween::Sequence& seq = Tween::NewSequence();
    // The kill callback compares this handle with the stored one. When a run is replaced, the old
    // sequence's callback may come after the new one is stored, and clearing without the test
    // would lose the new run.
    const Tween::Handle mine(seq);
    _animSeq = mine;
    const Engine::Handle<UIAnimBase> self(this);
    seq.OnKill(
        [self, mine]
        {
            // A later sequence may have taken the place already.
            if (UIAnimBase* anim = self.get(); anim != nullptr && anim->_animSeq == mine)
            {
                anim->_animSeq = {};
            }
        });
    return seq;
}

float UIAnimBase::BeginRun()
{
    // Ends a run or loop delay still in progress, so two sequences do not drive the same object at
    // once.
    killTweens();
    const float duration = Engine::Random::Range(durationMin, durationMax);
    Tween::Sequence& seq = NewSequence();
    if (OnAnimStart.HasSceneListeners())
    {
        const Engine::Handle<UIAnimBase> self(this);
        // Fires when the tweens begin, after initialDelay, not when DoAnimation is called.
        seq.InsertCallback(initialDelay,
                           [self]
                           {
                               if (UIAnimBase* anim = self.get())
                               {
                                   anim->OnAnimStart.Invoke();
                               }
                           });
    }
    return duration;
}

void UIAnimBase::EndRun(float duration)
{
    Tween::Sequence* seq = sequence();
    // The sequence can be gone by now if something killed it since BeginRun; there is then nothing
    // to hook.
    if (seq == nullptr)
    {
        return;
    }
    const Engine::Handle<UIAnimBase> self(this);
    if (OnAnimSpecifiedMidPoint.HasSceneListeners())
    {
        // eventMidPoint is a fraction of the duration, counted from the end of the initial delay.
        // A delay of 0.5, a duration of 2 and a midpoint of 0.25 give 0.5 + 2 * 0.25 = 1.
        seq->InsertCallback(initialDelay + duration * eventMidPoint,
                            [self]
                            {
                                if (UIAnimBase* anim = self.get())
                                {
                                    anim->OnAnimSpecifiedMidPoint.Invoke();
                                }
                            });
    }
    seq->OnComplete(
        [self]
        {
            if (UIAnimBase* anim = self.get())
            {
                anim->RunComplete();
            }
        });
}

void UIAnimBase::RunComplete()
{
    // Comes before the loop test, so a listener that calls Stop prevents the next loop.
    OnAnimComplete.Invoke();
    if (!CompleteRun())
    {
        return;
    }
    // An object inactive in the hierarchy does not schedule another loop; OnEnable is what can
    // start it again.
    if (animType != AnimType::Loop || isStopped || !gameObject()->activeInHierarchy())
    {
        return;
    }
    killTweens();
    const Engine::Handle<UIAnimBase> self(this);
    // The pause is a sequence of its own, stored like a run, so Kill cancels it too. The next run
    // adds its initialDelay on top: a drawn delay of 1 and an initialDelay of 0.5 leave 1.5
    // between the end of one run and the next tween.
    NewSequence().InsertCallback(Engine::Random::Range(delayMin, delayMax),
                                 [self]
                                 {
                                     if (UIAnimBase* anim = self.get())
                                     {
                                         anim->DoAnimation();
                                     }
                                 });
}

bool UIAnimBase::SetSceneProperty(std::string_view key, std::string_view value)
{
    using Engine::PropertyText::ReadFlag;
    using Engine::PropertyText::ReadNonNegative;
    if (key == "duration")
    {
        // One value sets both bounds, which makes the duration fixed instead of random. If the
        // first read fails, the second is skipped and durationMax stays as it was.
        return ReadNonNegative(value, durationMin) && ReadNonNegative(value, durationMax);
    }
    if (key == "durationMin")
    {
        return ReadNonNegative(value, durationMin);
    }
    if (key == "durationMax")
    {
        return ReadNonNegative(value, durationMax);
    }
    if (key == "delayMin")
    {
        return ReadNonNegative(value, delayMin);
    }
    if (key == "delayMax")
    {
        return ReadNonNegative(value, delayMax);
    }
    if (key == "initialDelay")
    {
        return ReadNonNegative(value, initialDelay);
    }
    if (key == "playOnStart")
    {
        return ReadFlag(value, playOnStart);
    }
    if (key == "animType")
    {
        return ReadEnum(value, std::array<std::string_view, 3>{"Once", "Loop", "Called"}, animType);
    }
    if (key == "ease")
    {
        return ReadEase(value, ease);
    }
    if (key == "eventMidPoint")
    {
        return ReadNonNegative(value, eventMidPoint);
    }
    // Derived classes pass on the keys they do not know, so an unknown key ends here as false.
    return false;
}

}  // namespace Ostrel::UIAnim
