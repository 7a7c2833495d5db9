#pragma once
// The tween library: owns every tween made through it, advances the playing ones once a frame
// (the engine's animation phase, on scaled or unscaled time per tween), and finds them by tag
// or target to pause, play or kill them. Handles reach a tween without owning it and read as
// inactive once it has been killed.

#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/engine/Routine.h"
#include "platform/tween/Tween.h"

namespace Tween
{
class Handle
{
public:
    Handle() = default;
    // A tween the library owns; an empty handle for one made outside it.
    Handle(const Tween& tween);  // NOLINT: a tween reads as its handle

    // The tween while it is alive, else null.
    Tween* get() const;
    Tween* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

    bool IsActive() const { return get() != nullptr; }
    bool IsPlaying() const;
    bool IsComplete() const;
    // Each does nothing on an inactive handle.
    void Kill(bool complete = false) const;
    void Complete() const;
    void Pause() const;
    void Play() const;

    bool operator==(const Handle&) const = default;

private:
    std::uint32_t slot_ = UINT32_MAX;
    std::uint32_t generation_ = 0;
};

struct Settings
{
    // A tween whose target was destroyed dies quietly; without safe mode it also logs a
    // warning.
    bool safeMode = true;
    // Warnings of the library (bad arguments, lost targets) are logged only when set.
    bool logWarnings = false;
};

class Tweens
{
public:
    static void Init(const Settings& settings);
    static const Settings& settings();

    // Takes `tween` into the library, playing; returns it.
    template <class T>
    requires std::is_base_of_v<Tween, T>
    static T& Add(std::unique_ptr<T> tween)
    {
        T& raw = *tween;
        Adopt(std::move(tween));
        return raw;
    }
    template <class T, class... Args>
    requires std::is_base_of_v<Tween, T>
    static T& Make(Args&&... args) { return Add(std::make_unique<T>(std::forward<Args>(args)...)); }

    // Advances every playing tween: scaled ones by `deltaTime`, time-independent ones by
    // `unscaledDeltaTime`. The frame loop calls it with the frame's times.
    static void Update(float deltaTime, float unscaledDeltaTime);

    // Each answers how many tweens it reached. "All" forms reach every tween.
    static int Pause(std::string_view tag);
    static int Play(std::string_view tag);
    static int Kill(std::string_view tag, bool complete = false);
    static int PauseTarget(const Engine::Object* target);
    static int PlayTarget(const Engine::Object* target);
    static int KillTarget(const Engine::Object* target, bool complete = false);
    static int PauseAll();
    static int PlayAll();
    static int KillAll(bool complete = false);

    // Live tweens (sequence members included), and those that advance this frame.
    static int activeCount();
    static int playingCount();

    // Drops every tween without callbacks and restores the default settings.
    static void Reset();

private:
    friend class Tween;
    friend class Handle;
    static void Adopt(std::unique_ptr<Tween> tween);
    static Tween* At(std::uint32_t slot, std::uint32_t generation);
    // A killed tween leaves the library (at once, or after the walk in progress).
    static void Forget(Tween& tween);
};

// A routine wait that ends when the tween completes or is killed:
//   co_await Tween::WaitForCompletion(fade);
Engine::WaitUntil WaitForCompletion(Handle tween);
// Ends when the tween is killed.
Engine::WaitUntil WaitForKill(Handle tween);

}  // namespace Tween
