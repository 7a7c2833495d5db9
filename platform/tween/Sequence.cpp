/*
 * Builds a timeline out of other tweens and callbacks and moves them by hand. Each placing call
 * first claims the tween through Adopt, then Place files it by start time and stretches the
 * sequence's duration to cover it. While playing, the base class's Goto calls Render with a time
 * inside the current loop, and Render turns that into a local time for each child's own Goto.
 * renderedTime_ remembers the last position, so that a callback fires once as the timeline passes
 * it. Children must be placed before they have started, and they die with the sequence.
 */
#include "platform/tween/Sequence.h"

#include <algorithm>
#include <string>

#include "platform/engine/Console.h"
#include "platform/tween/Tweener.h"

namespace Tween
{
namespace
{
void Refuse(const char* what)
{
    Engine::Console::Write(Engine::LogLevel::Error,
                           std::string("Sequence: tween refused (") + what + ")");
}
}  // namespace

// Claims a tween for this sequence by setting its parent, or logs and returns false with nothing
// changed. An endless tween is refused because its fullDuration is infinite, which would leave no
// finite place for what follows it.
bool Sequence::Adopt(Tween& tween)
{
    if (&tween == this || !tween.isActive())
    {
        Refuse("killed or the sequence itself");
        return false;
    }
    if (tween.parent_ != nullptr || tween.hasStarted())
    {
        Refuse("already placed or started");
        return false;
    }
    if (tween.loops() < 0)
    {
        Refuse("endless loops");
        return false;
    }
    tween.parent_ = this;
    return true;
}

void Sequence::Place(float time, Tween* tween, Callback callback)
{
    Item item;
    item.start = std::max(time, 0.0f);
    item.tween = tween;
    item.callback = std::move(callback);
    if (tween != nullptr)
    {
        // A tween the library does not know gives an empty handle. Child() then falls back on the
        // raw pointer, so such a tween has to outlive the sequence.
        item.handle = Handle(*tween);
        item.inLibrary = static_cast<bool>(item.handle);
    }
    // upper_bound puts a new item behind those with the same start, so items that share a start
    // run in the order they were placed.
    const auto at = std::upper_bound(items_.begin(), items_.end(), item.start,
                                     [](float t, const Item& i) { return t < i.start; });
    items_.insert(at, std::move(item));
    // The child's length is read here once. Delay, loops or duration changed on the child
    // afterwards do not stretch the sequence.
    const float end = time + (tween != nullptr ? tween->fullDuration() : 0.0f);
    SetDuration(std::max(duration(), end));
}

Sequence& Sequence::Append(Tween& tween)
{
    return Insert(duration(), tween);
}

Sequence& Sequence::Join(Tween& tween)
{
    return Insert(lastPlaced_, tween);
}

Sequence& Sequence::Insert(float time, Tween& tween)
{
    if (Adopt(tween))
    {
        lastPlaced_ = std::max(time, 0.0f);
        Place(lastPlaced_, &tween, nullptr);
    }
    return *this;
}

Sequence& Sequence::Prepend(Tween& tween)
{
    if (!Adopt(tween))
    {
        return *this;
    }
    // Adopt comes first so a refused tween shifts nothing. With a sequence of 2 s, prepending a
    // tween of 1.5 s moves each item on by 1.5 and makes the duration 3.5.
    const float shift = tween.fullDuration();
    for (Item& item : items_)
    {
        item.start += shift;
    }
    SetDuration(duration() + shift);
    lastPlaced_ = 0;
    Place(0, &tween, nullptr);
    return *this;
}

Sequence& Sequence::AppendInterval(float seconds)
{
    SetDuration(duration() + std::max(seconds, 0.0f));
    return *this;
}

Sequence& Sequence::PrependInterval(float seconds)
{
    const float shift = std::max(seconds, 0.0f);
    for (Item& item : items_)
    {
        item.start += shift;
    }
    SetDuration(duration() + shift);
    return *this;
}

Sequence& Sequence::AppendCallback(Callback callback)
{
    Place(duration(), nullptr, std::move(callback));
    return *this;
}

Sequence& Sequence::InsertCallback(float time, Callback callback)
{
    Place(time, nullptr, std::move(callback));
    return *this;
}

void Sequence::Render(float loopTime)
{
    // Before the first render this is -1, so a callback placed at 0 still counts as passed.
    const float previous = renderedTime_;
    const bool forward = loopTime >= previous;
    renderedTime_ = loopTime;
    // By index: a callback may place more items.
    for (std::size_t i = 0; i < items_.size(); ++i)
    {
        const float start = items_[i].start;
        Tween* child = items_[i].Child();
        if (items_[i].tween == nullptr)
        {
            if (forward && start > previous && start <= loopTime)
            {
                // Copied because the callback may place more items, and a growing vector would
                // move the one being run.
                const Callback callback = items_[i].callback;
                RunCallback(callback);
                // A callback or a child's own callbacks may kill this sequence, and then no
                // further item may be touched.
                if (!isActive())
                {
                    return;
                }
            }
            continue;
        }
        if (child == nullptr || !child->isActive())
        {
            continue;
        }
        if (child->LostTarget())
        {
            child->KillQuietly();
            continue;
        }
        const float local = loopTime - start;
        if (forward)
        {
            // A finished child is left alone once the timeline is past its end. If one long frame
            // jumps over a child, it is not complete yet, so Goto still takes it to its end value.
            if (local < 0 || (child->isComplete() && local >= child->fullDuration()))
            {
                continue;
            }
            child->Goto(local);
        }
        else if (child->hasStarted() && previous > start)
        {
            // Going backwards, only children the timeline had already entered are moved. Clearing
            // the flag lets them complete again, and the clamp to the delay is needed because Goto
            // renders nothing for a time inside the delay.
            child->complete_ = false;
            child->Goto(std::max(local, child->delay()));
        }
        if (!isActive())
        {
            return;
        }
    }
}

void Sequence::OnLoopRestart()
{
    // Latest first, so where two tweens change one value the earliest start value stays.
    for (auto item = items_.rbegin(); item != items_.rend(); ++item)
    {
        Tween* child = item->Child();
        if (child != nullptr && child->isActive())
        {
            // Say one tween takes x from 0 to 1 and a later one from 1 to 3: rewinding the later
            // first gives 1, then 0. The other order would leave x at 1.
            child->Rewind();
        }
    }
    renderedTime_ = -1;
}

bool Sequence::LostTarget() const
{
    return Tween::LostTarget();
}

void Sequence::OnKilled()
{
    for (Item& item : items_)
    {
        if (Tween* child = item.Child())
        {
            // Quietly, so the children's own kill callbacks do not run. A nested sequence passes
            // this on to its children in turn.
            child->KillQuietly();
        }
    }
}

Sequence& NewSequence()
{
    return Tweens::Make<Sequence>();
}

Tweener<float>& Value(float from, float to, float duration, std::function<void(float)> setter)
{
    // The getter is null because there is nothing to read, so From has to supply the start value.
    auto& tween = Tweens::Make<Tweener<float>>(
        nullptr, [setter = std::move(setter)](const float& v) { setter(v); }, to, duration);
    tween.From(from, false);
    return tween;
}

}  // namespace Tween
