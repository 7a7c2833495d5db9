#pragma once
// Drives a chapter run from the level load to the return to the menu: the state machine over
// the run's states, the registries through which level objects get the per-frame play update
// and the pause call, the pause flag, the restart count, and the frame pacing that lets fast
// devices sleep a little every frame. A persistent single instance created on first use.

#include <any>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Singleton.h"
#include "platform/engine/Routine.h"
#include "platform/engine/StateMachine.h"

class GameStateManager final : public Singleton<GameStateManager>
{
public:
    enum class State
    {
        Setup = 0,
        ComicIn = 1,
        StartWave = 2,
        Intro = 3,
        Wheel = 4,
        Tool = 5,
        Protect = 6,
        Continue = 7,
        Play = 8,
        Quit = 9,
        Win = 10,
        Lose = 11,
        NextWave = 12,
        EndStage = 13,
        Over = 14,
        CheatWave = 15,
        CheatStage = 16,
    };
    static constexpr std::array<std::string_view, 17> kStateNames = {
        "Setup",    "ComicIn",  "StartWave", "Intro",     "Wheel",     "Tool",
        "Protect",  "Continue", "Play",      "Quit",      "Win",       "Lose",
        "NextWave", "EndStage", "Over",      "CheatWave", "CheatStage"};

    enum class RestartMode
    {
        None = 0,
        Continue_Ad = 1,
        Continue_Gold = 2,
        Continue_Cash = 3,
        Die = 4,
    };

    class IPlayUpdateable
    {
    public:
        virtual void PlayUpdate(float deltaTime) = 0;

    protected:
        ~IPlayUpdateable() = default;
    };

    class IPauseable
    {
    public:
        virtual void Pause(bool pause, bool shouldToggleAnimations) = 0;

    protected:
        ~IPauseable() = default;
    };

    static constexpr std::string_view PAUSE_TWEEN_TAG = "pausetween";
    static constexpr std::size_t kRegistryCapacity = 100;

    GameStateManager();
    ~GameStateManager() override;

    // A fresh machine in Setup (its entry starts at once), empty registries, not paused, no
    // restarts. Called at every chapter start.
    void Initialize();

    // Appending; no duplicate check (registering twice means two calls). Safe before the first
    // Initialize. Registering creates the manager when there is none.
    static void RegisterPlayUpdateable(IPlayUpdateable* updateable);
    static void RegisterPauseable(IPauseable* pauseable);
    // Removes the first matching entry; nothing when there is no manager (any more). Safe
    // during the walks: the entry is skipped at once and dropped after the walk.
    static void UnRegisterPlayUpdateable(IPlayUpdateable* updateable);
    static void UnRegisterPauseable(IPauseable* pauseable);

    // Sets the flag and tells every pauseable, first registered first; with
    // `shouldToggleAnimations` also pauses or resumes every tween tagged PAUSE_TWEEN_TAG.
    void Pause(bool pause, bool shouldToggleAnimations);
    // Asks for Quit.
    void Quit();

    // One walk of the play-update registry, last entry first. Entries removed during it are
    // not called; entries added during it are first called by the next walk.
    void UpdatePlayUpdateables(float deltaTime);

    bool isPaused = false;
    bool won = false;
    int numRestarts = 0;

    bool isPlaying() const { return _fsm && _fsm->State() == State::Play; }
    State DebugState() const { return _fsm ? _fsm->State() : State::Setup; }
    // The machine; null before the first Initialize.
    Engine::StateMachine<State>* machine() const { return _fsm.get(); }
    bool fastDevice() const { return _fastDevice; }
    int fastConsecutiveFrames() const { return _fastConsecutiveFrames; }
    std::size_t playUpdateableCount() const;
    std::size_t pauseableCount() const;

    void DebugWinWave() {}
    void DebugWinStage() {}

    // State operations, bound by name.
    Engine::Routine Setup_Enter();
    Engine::Routine ComicIn_Enter();
    Engine::Routine StartWave_Enter();
    Engine::Routine Intro_Enter();
    Engine::Routine Wheel_Enter();
    Engine::Routine Tool_Enter();
    Engine::Routine Protect_Enter();
    Engine::Routine Continue_Enter();
    Engine::Routine Play_Enter();
    void Play_Update();
    Engine::Routine Play_Exit();
    Engine::Routine Quit_Enter();
    Engine::Routine Win_Enter();
    Engine::Routine Lose_Enter();
    Engine::Routine NextWave_Enter();
    Engine::Routine EndStage_Enter();
    Engine::Routine Over_Enter();
    Engine::Routine CheatWave_Enter();
    void CheatStage_Enter();

    // The completion of the wheel request; `wheelDef` is the profile's, handed on untouched.
    void OnWheelDataRecieved(std::any wheelDef, int selected);
    Engine::Routine ShowWheel(std::any wheelDef, int selected);
    Engine::Routine FadeInAfterDelay();
    Engine::Routine PlayEnter_UpdateCamera();
    void DefensiveShockwave();
    // The kill camera of a won wave, or the pause after any other.
    Engine::Routine Cleanup_Play_Exit();
    Engine::Routine FadeOutAfterDelay();
    void HealForContinue();
    Engine::Routine ShowLoseSequence();
    // The development keys: a key (engine key code) that went down this frame with shift and
    // ctrl as asked. Set only where development keys exist; without it there are no cheats.
    static inline std::function<bool(int code, bool shift, bool ctrl)> developmentKeyDown;
    // The development-key step of a run: kill or damage the van, grant XP, jump to a wave of
    // the stage or to a stage. Called each frame while development keys exist.
    void UpdateCheats();
    void SetCheatWave(int waveIdx) { _cheatWaveIdx = waveIdx; }
    void SetCheatStage(int stageIdx) { _cheatStageIdx = stageIdx; }
    RestartMode restartMode() const { return _restartMode; }

protected:
    void Update() override;

private:
    // A list that may change while it is walked: removals during a walk only clear the entry,
    // and the cleared entries are dropped when the outermost walk ends.
    template <class T>
    class Registry
    {
    public:
        Registry() { entries_.reserve(kRegistryCapacity); }
        void Add(T* entry) { entries_.push_back(entry); }
        void Remove(T* entry);
        void Clear();
        std::size_t liveCount() const;
        // Calls `f` on each live entry: from the last to the first when `backwards`.
        template <class F>
        void Walk(bool backwards, F&& f);

    private:
        std::vector<T*> entries_;
        int walking_ = 0;
        bool marked_ = false;
    };

    Engine::StateOperations Operations();
    void PaceFrame();
    void ChangeState(State state);
    // Sends the clearing of the resume save; the flag is set once it has been answered.
    static std::shared_ptr<bool> ClearSave();
    Engine::Routine PlayHitVoiceLater(std::string sound);

    std::unique_ptr<Engine::StateMachine<State>> _fsm;
    int _cheatStageIdx = 0;
    int _cheatWaveIdx = 0;
    RestartMode _restartMode = RestartMode::None;
    bool _winning = false;
    bool _cameraSetup = false;
    bool _fastDevice = false;
    int _fastConsecutiveFrames = 0;
    const int FAST_FRAME_THRESHOLD;
    Registry<IPlayUpdateable> _playUpdateables;
    Registry<IPauseable> _pauseables;
};
