#pragma once
// Sequences: tweens and callbacks placed on one timeline that plays, loops, pauses and dies
// as one tween. A tween placed in a sequence leaves the library's own update; the sequence
// moves it, starting it when the timeline reaches its place (so it reads its start value
// then) and killing it with the sequence.

#include <vector>

#include "platform/tween/Tweens.h"

namespace Tween
{
class Sequence final : public Tween
{
public:
    Sequence() : Tween(0) { SetEase(Ease::Linear); }

    // After everything placed so far.
    Sequence& Append(Tween& tween);
    // At the place of the last appended or inserted tween.
    Sequence& Join(Tween& tween);
    // At `time` seconds from the sequence's start.
    Sequence& Insert(float time, Tween& tween);
    // Before everything placed so far, which moves on by the tween's length.
    Sequence& Prepend(Tween& tween);
    Sequence& AppendInterval(float seconds);
    Sequence& PrependInterval(float seconds);
    Sequence& AppendCallback(Callback callback);
    Sequence& InsertCallback(float time, Callback callback);

    std::size_t size() const { return items_.size(); }

protected:
    void Render(float loopTime) override;
    void OnLoopRestart() override;
    bool LostTarget() const override;
    void OnKilled() override;

private:
    struct Item
    {
        float start = 0;
        Tween* tween = nullptr;  // null for a callback
        Callback callback;
        // A library tween is reached through its handle: once it is killed (its target gone,
        // say) the library frees it and the pointer dangles.
        Handle handle;
        bool inLibrary = false;

        Tween* Child() const { return inLibrary ? handle.get() : tween; }
    };

    bool Adopt(Tween& tween);
    void Place(float time, Tween* tween, Callback callback);

    std::vector<Item> items_;
    float lastPlaced_ = 0;
    float renderedTime_ = -1;  // timeline time of the last render, -1 before the first
};

// A new, empty sequence in the library, playing.
Sequence& NewSequence();

}  // namespace Tween
