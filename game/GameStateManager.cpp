/*
 * Steps a chapter's state machine once a frame and keeps two lists of level objects, one called
 * for play updates and one for pauses. Initialize empties the lists, drops the old machine and
 * builds a new one from the table made in Operations. Update paces the frame first, then polls the
 * development keys when they are installed, then steps the machine; before the first Initialize it
 * does the pacing alone. Listed objects may register or unregister from inside a call, because a
 * walk holds its indices steady and closes the gaps when it ends.
 */
#include "game/GameStateManager.h"

#include <algorithm>

#include "platform/engine/Time.h"
#include "platform/tween/Tweens.h"

namespace
{
constexpr int kFastFrameThreshold = 12;
constexpr int kFastDeviceSleepMs = 2;
}  // namespace

// ---- registries ----

template <class T>
void GameStateManager::Registry<T>::Remove(T* entry)
{
    // Searching for null during a walk could match a slot that was blanked earlier, so a null
    // argument is turned away along with an unknown one.
    auto it = std::find(entries_.begin(), entries_.end(), entry);
    if (it == entries_.end() || entry == nullptr)
    {
        return;
    }
    // A walk fixes its count at the start. Erasing one of three entries under it would leave index
    // 2 pointing past the end.
    if (walking_ > 0)
    {
        *it = nullptr;
        marked_ = true;
    }
    else
    {
        entries_.erase(it);
    }
}

template <class T>
void GameStateManager::Registry<T>::Clear()
{
    // The vector keeps its size while a walk is using it. Entries added after this clear are not
    // null, so they survive the sweep at the walk's end.
    if (walking_ > 0)
    {
        std::fill(entries_.begin(), entries_.end(), nullptr);
        marked_ = true;
        return;
    }
    entries_.clear();
    entries_.reserve(kRegistryCapacity);
}

// Blanked slots are subtracted, so an object that unregistered in the middle of a walk stops
// counting at once.
template <class T>
std::size_t GameStateManager::Registry<T>::liveCount() const
{
    return entries_.size() -
           static_cast<std::size_t>(std::count(entries_.begin(), entries_.end(), nullptr));
}

template <class T>
template <class F>
void GameStateManager::Registry<T>::Walk(bool backwards, F&& f)
{
    // Only the entries present when the walk began are visited; indices stay put because
    // removals during the walk leave a cleared entry behind.
    const std::size_t count = entries_.size();
    ++walking_;
    for (std::size_t n = 0; n < count; ++n)
    {
        // With three entries, a backward walk visits 2, 1, 0. The vector is indexed afresh each
        // step because a callback may add an entry and move the storage.
        const std::size_t i = backwards ? count - 1 - n : n;
        if (T* entry = entries_[i])
        {
            f(*entry);
        }
    }
    // A nested walk brings the depth from 2 to 1 and leaves the blanks for the outer one, whose
    // indices still depend on them.
    if (--walking_ == 0 && marked_)
    {
        std::erase(entries_, nullptr);
        marked_ = false;
    }
}

// ---- manager ----

GameStateManager::GameStateManager() : FAST_FRAME_THRESHOLD(kFastFrameThreshold) {}

GameStateManager::~GameStateManager() = default;

std::size_t GameStateManager::playUpdateableCount() const
{
    return _playUpdateables.liveCount();
}

std::size_t GameStateManager::pauseableCount() const
{
    return _pauseables.liveCount();
}

// Each name is an entry of kStateNames plus the step it belongs to, so renaming a state means
// changing both. Coroutine steps go through AddRoutine and plain functions through AddCall.
Engine::StateOperations GameStateManager::Operations()
{
    Engine::StateOperations ops;
    ops.AddRoutine("Setup_Enter", this, &GameStateManager::Setup_Enter);
    ops.AddRoutine("ComicIn_Enter", this, &GameStateManager::ComicIn_Enter);
    ops.AddRoutine("StartWave_Enter", this, &GameStateManager::StartWave_Enter);
    ops.AddRoutine("Intro_Enter", this, &GameStateManager::Intro_Enter);
    ops.AddRoutine("Wheel_Enter", this, &GameStateManager::Wheel_Enter);
    ops.AddRoutine("Tool_Enter", this, &GameStateManager::Tool_Enter);
    ops.AddRoutine("Protect_Enter", this, &GameStateManager::Protect_Enter);
    ops.AddRoutine("Continue_Enter", this, &GameStateManager::Continue_Enter);
    ops.AddRoutine("Play_Enter", this, &GameStateManager::Play_Enter);
    ops.AddCall("Play_Update", this, &GameStateManager::Play_Update);
    ops.AddRoutine("Play_Exit", this, &GameStateManager::Play_Exit);
    ops.AddRoutine("Quit_Enter", this, &GameStateManager::Quit_Enter);
    ops.AddRoutine("Win_Enter", this, &GameStateManager::Win_Enter);
    ops.AddRoutine("Lose_Enter", this, &GameStateManager::Lose_Enter);
    ops.AddRoutine("NextWave_Enter", this, &GameStateManager::NextWave_Enter);
    ops.AddRoutine("EndStage_Enter", this, &GameStateManager::EndStage_Enter);
    ops.AddRoutine("Over_Enter", this, &GameStateManager::Over_Enter);
    ops.AddRoutine("CheatWave_Enter", this, &GameStateManager::CheatWave_Enter);
    ops.AddCall("CheatStage_Enter", this, &GameStateManager::CheatStage_Enter);
    return ops;
}

void GameStateManager::Initialize()
{
    _playUpdateables.Clear();
    _pauseables.Clear();
    isPaused = false;
    numRestarts = 0;
    // The old machine stops its transition before the new one enters Setup, and the old run's
    // own routines (the wheel screen, delayed fades, the kill camera) end with it: none of
    // them may ask the new machine for a state.
    _fsm.reset();
    StopAllRoutines();
    _fsm = std::make_unique<Engine::StateMachine<State>>(*this, kStateNames, Operations(),
                                                         State::Setup);
}

void GameStateManager::RegisterPlayUpdateable(IPlayUpdateable* updateable)
{
    if (updateable != nullptr)
    {
        instance()->_playUpdateables.Add(updateable);
    }
}

void GameStateManager::RegisterPauseable(IPauseable* pauseable)
{
    if (pauseable != nullptr)
    {
        instance()->_pauseables.Add(pauseable);
    }
}

void GameStateManager::UnRegisterPlayUpdateable(IPlayUpdateable* updateable)
{
    // Without this check instance() would create a manager just to remove something from it, for
    // example while a level is being torn down.
    if (HasInstance())
    {
        instance()->_playUpdateables.Remove(updateable);
    }
}

void GameStateManager::UnRegisterPauseable(IPauseable* pauseable)
{
    if (HasInstance())
    {
        instance()->_pauseables.Remove(pauseable);
    }
}

// Calling this with the value already set still calls every pauseable again. The flag changes
// first, so a pauseable that reads isPaused sees the new state.
void GameStateManager::Pause(bool pause, bool shouldToggleAnimations)
{
    isPaused = pause;
    _pauseables.Walk(false, [&](IPauseable& p) { p.Pause(pause, shouldToggleAnimations); });
    if (shouldToggleAnimations)
    {
        if (pause)
        {
            Tween::Tweens::Pause(PAUSE_TWEEN_TAG);
        }
        else
        {
            Tween::Tweens::Play(PAUSE_TWEEN_TAG);
        }
    }
}

void GameStateManager::Quit()
{
    if (_fsm)
    {
        _fsm->ChangeState(State::Quit);
    }
}

void GameStateManager::UpdatePlayUpdateables(float deltaTime)
{
    _playUpdateables.Walk(true, [deltaTime](IPlayUpdateable& u) { u.PlayUpdate(deltaTime); });
}

void GameStateManager::Update()
{
    PaceFrame();
    if (_fsm && developmentKeyDown)
    {
        UpdateCheats();
    }
    if (_fsm)
    {
        _fsm->Update();
    }
}

// With a target of 60, a frame counts as fast below about 16.7 ms of unscaled time. One slower
// frame restarts the count, and a target of zero or less counts no frame as fast.
void GameStateManager::PaceFrame()
{
    const int target = Engine::Time::targetFrameRate();
    const bool fast =
        target > 0 && Engine::Time::unscaledDeltaTime() < 1.0f / static_cast<float>(target);
    if (fast)
    {
        // The comparison is strict, so a threshold of 12 is passed by the 13th fast frame in a
        // row. The device flag then stays set even when slower frames reset the count.
        if (++_fastConsecutiveFrames > FAST_FRAME_THRESHOLD)
        {
            _fastDevice = true;
        }
    }
    else
    {
        _fastConsecutiveFrames = 0;
    }
    if (_fastDevice)
    {
        Engine::Time::SleepMilliseconds(kFastDeviceSleepMs);
    }
}
