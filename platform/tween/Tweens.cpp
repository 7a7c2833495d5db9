/*
 * Keeps tweens in numbered slots and advances them once a frame in the animation phase. A tween
 * enters through Adopt, which gives it a slot and that slot's current generation; handles hold
 * this pair and look the tween up through At on each use, so they hold no pointer to it. A killed
 * tween reads as inactive at once, but Forget only queues its slot, and Sweep frees it at the
 * start or end of an Update. The bulk calls by tag or target share one walk over the tweens in the
 * order they were made.
 */
#include "platform/tween/Tweens.h"

#include <algorithm>
#include <vector>

#include "platform/engine/Console.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/Time.h"

namespace Tween
{
namespace
{
// A slot outlives the tweens put in it. Its generation rises whenever its tween is freed: a handle
// to slot 4 at generation 1 reads as empty once the slot is at 2, even when a new tween sits
// there.
struct Slot
{
    std::unique_ptr<Tween> tween;
    std::uint32_t generation = 1;
};

struct Library
{
    std::vector<Slot> slots;
    std::vector<std::uint32_t> freeSlots;
    std::vector<std::uint32_t> order;  // live slots in the order the tweens were made
    // Slots waiting for Sweep. A slot may be queued only once per tween, since a repeat would put
    // it on the free list twice and two tweens would then share it.
    std::vector<std::uint32_t> killed;
    Settings settings;
};

Library& Lib()
{
    static Library library;
    return library;
}

void Register()
{
    // The static initialiser runs once, so the frame step is added a single time however many
    // tweens are adopted.
    static const int id = Engine::FrameSystems::Add(
        Engine::FramePhase::Animation, 0,
        [] { Tweens::Update(Engine::Time::deltaTime(), Engine::Time::unscaledDeltaTime()); },
        [] { Tweens::Reset(); });
    (void)id;
}

// Frees the slots of killed tweens. Memory is only released here, between walks, so a tween
// killed from inside a callback (its own or a sibling's) stays valid until its caller returns.
void Sweep()
{
    Library& lib = Lib();
    if (lib.killed.empty())
    {
        return;
    }
    for (std::uint32_t slot : lib.killed)
    {
        lib.slots[slot].tween.reset();
        ++lib.slots[slot].generation;
        lib.freeSlots.push_back(slot);
    }
    lib.killed.clear();
    // Must come before a freed slot is filled again: dead entries are recognised by their empty
    // slot, and a refilled one would be walked twice.
    std::erase_if(lib.order, [&lib](std::uint32_t s) { return !lib.slots[s].tween; });
}

// Runs the action on the active tweens that match and returns how many there were, whether or not
// the action changed anything. Sequence members are visited too; callers that want them left out
// test insideSequence in the match.
template <class Match, class Action>
int ForEachTopLevel(Match match, Action action)
{
    Library& lib = Lib();
    int count = 0;
    // Actions may kill tweens (and so add to the kill list) but never add tweens.
    const std::size_t n = lib.order.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        Tween* t = lib.slots[lib.order[i]].tween.get();
        if (t != nullptr && t->isActive() && match(*t))
        {
            action(*t);
            ++count;
        }
    }
    return count;
}
}  // namespace

// A tween made outside the library carries slot UINT32_MAX, which At rejects as out of range, so
// its handle reads as empty.
Handle::Handle(const Tween& tween) : slot_(tween.slot_), generation_(tween.generation_) {}

Tween* Handle::get() const
{
    return Tweens::At(slot_, generation_);
}

bool Handle::IsPlaying() const
{
    const Tween* t = get();
    return t != nullptr && t->isPlaying();
}

bool Handle::IsComplete() const
{
    const Tween* t = get();
    return t != nullptr && t->isComplete();
}

void Handle::Kill(bool complete) const
{
    if (Tween* t = get())
    {
        t->Kill(complete);
    }
}

void Handle::Complete() const
{
    if (Tween* t = get())
    {
        t->Complete();
    }
}

void Handle::Pause() const
{
    if (Tween* t = get())
    {
        t->Pause();
    }
}

void Handle::Play() const
{
    if (Tween* t = get())
    {
        t->Play();
    }
}

void Tweens::Init(const Settings& settings)
{
    Lib().settings = settings;
}

const Settings& Tweens::settings()
{
    return Lib().settings;
}

void Tweens::Adopt(std::unique_ptr<Tween> tween)
{
    Register();
    Library& lib = Lib();
    std::uint32_t slot;
    // The slot freed last is used first; the vector grows only when none is free.
    if (!lib.freeSlots.empty())
    {
        slot = lib.freeSlots.back();
        lib.freeSlots.pop_back();
    }
    else
    {
        slot = static_cast<std::uint32_t>(lib.slots.size());
        lib.slots.emplace_back();
    }
    tween->slot_ = slot;
    tween->generation_ = lib.slots[slot].generation;
    lib.slots[slot].tween = std::move(tween);
    lib.order.push_back(slot);
}

Tween* Tweens::At(std::uint32_t slot, std::uint32_t generation)
{
    Library& lib = Lib();
    if (slot >= lib.slots.size() || lib.slots[slot].generation != generation)
    {
        return nullptr;
    }
    Tween* t = lib.slots[slot].tween.get();
    // A killed tween keeps its slot and generation until the next Sweep, so its activity must be
    // tested as well.
    return t != nullptr && t->isActive() ? t : nullptr;
}

void Tweens::Forget(Tween& tween)
{
    if (tween.slot_ != UINT32_MAX)
    {
        Lib().killed.push_back(tween.slot_);
    }
}

void Tweens::Update(float deltaTime, float unscaledDeltaTime)
{
    Library& lib = Lib();
    Sweep();
    // Tweens made during the walk (in callbacks) first advance next frame.
    const std::size_t n = lib.order.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        Tween* t = lib.slots[lib.order[i]].tween.get();
        if (t == nullptr || !t->isActive() || t->parent_ != nullptr)
        {
            continue;
        }
        // Tested before the play state, so a paused or completed tween is also dropped once its
        // target is gone.
        if (t->LostTarget())
        {
            if (!lib.settings.safeMode || lib.settings.logWarnings)
            {
                Engine::Console::Write(Engine::LogLevel::Warning,
                                       "Tween target destroyed: tween \"" + t->id() + "\" killed");
            }
            t->KillQuietly();
            continue;
        }
        if (!t->playing_ || t->complete_)
        {
            continue;
        }
        t->Goto(t->elapsed_ + (t->independent_ ? unscaledDeltaTime : deltaTime));
    }
    // Frees what this walk killed now instead of holding it until the next frame.
    Sweep();
}

int Tweens::Pause(std::string_view tag)
{
    return ForEachTopLevel([tag](const Tween& t) { return t.id() == tag && !t.insideSequence(); },
                           [](Tween& t) { t.Pause(); });
}

int Tweens::Play(std::string_view tag)
{
    return ForEachTopLevel([tag](const Tween& t) { return t.id() == tag && !t.insideSequence(); },
                           [](Tween& t) { t.Play(); });
}

int Tweens::Kill(std::string_view tag, bool complete)
{
    return ForEachTopLevel([tag](const Tween& t) { return t.id() == tag && !t.insideSequence(); },
                           [complete](Tween& t) { t.Kill(complete); });
}

int Tweens::PauseTarget(const Engine::Object* target)
{
    return ForEachTopLevel([target](const Tween& t)
                           { return target != nullptr && t.target() == target; },
                           [](Tween& t) { t.Pause(); });
}

int Tweens::PlayTarget(const Engine::Object* target)
{
    return ForEachTopLevel([target](const Tween& t)
                           { return target != nullptr && t.target() == target; },
                           [](Tween& t) { t.Play(); });
}

int Tweens::KillTarget(const Engine::Object* target, bool complete)
{
    return ForEachTopLevel(
        [target](const Tween& t)
        { return target != nullptr && t.target() == target && !t.insideSequence(); },
        [complete](Tween& t) { t.Kill(complete); });
}

int Tweens::PauseAll()
{
    return ForEachTopLevel([](const Tween& t) { return !t.insideSequence(); },
                           [](Tween& t) { t.Pause(); });
}

int Tweens::PlayAll()
{
    return ForEachTopLevel([](const Tween& t) { return !t.insideSequence(); },
                           [](Tween& t) { t.Play(); });
}

int Tweens::KillAll(bool complete)
{
    return ForEachTopLevel([](const Tween& t) { return !t.insideSequence(); },
                           [complete](Tween& t) { t.Kill(complete); });
}

int Tweens::activeCount()
{
    // A playing sequence with three live members adds four here but only one to playingCount.
    return ForEachTopLevel([](const Tween&) { return true; }, [](Tween&) {});
}

int Tweens::playingCount()
{
    return ForEachTopLevel([](const Tween& t) { return !t.insideSequence() && t.isPlaying(); },
                           [](Tween&) {});
}

// Destroys the tweens at once instead of queuing them, so it must not be called from a tween's
// callback or during a walk.
void Tweens::Reset()
{
    Library& lib = Lib();
    // Generations live on, so handles from before the reset stay empty.
    lib.freeSlots.clear();
    for (std::uint32_t slot = 0; slot < lib.slots.size(); ++slot)
    {
        if (lib.slots[slot].tween)
        {
            lib.slots[slot].tween.reset();
            ++lib.slots[slot].generation;
        }
        lib.freeSlots.push_back(slot);
    }
    lib.order.clear();
    lib.killed.clear();
    lib.settings = Settings{};
}

// Both tests are needed: a tween with auto-kill is inactive once it completes, while one without
// it stays active and reports completion. An empty handle ends the wait at once.
Engine::WaitUntil WaitForCompletion(Handle tween)
{
    return Engine::WaitUntil{[tween] { return !tween.IsActive() || tween.IsComplete(); }};
}

Engine::WaitUntil WaitForKill(Handle tween)
{
    return Engine::WaitUntil{[tween] { return !tween.IsActive(); }};
}

}  // namespace Tween
