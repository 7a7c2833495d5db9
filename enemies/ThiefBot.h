#pragma once
// The controller of every active zombie but the loot zombie: it runs from cover point to
// cover point, turning toward the next point once within a drawn range of the current one,
// stops now and then to taunt (a big zombie may throw a barrel first), and in the chase mode
// bites the prey once close enough.

#include "enemies/ThiefController.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"

class ThiefBot : public ThiefController
{
public:
    enum class State
    {
        Lobotomised = 0,
        Running = 1,
        Taunting = 2,
    };
    static constexpr float MIN_SLIDE_TIME = 0.3f;
    // Seconds the taunt routine waits before looking again.
    static constexpr float kTauntPollTime = 0.3f;

    State botState = State::Running;
    GameFlow::CoverPoint* botNextCover = nullptr;
    float zombieTauntTime = 0;
    // 5 m squared until the first waypoint is reached.
    float zombieChangeDestinationDistSqr = 25.0f;
    float overrideMovementSpeed = -1.0f;
    float BITE_DISTANCE = 1.5f;
    Engine::RoutineHandle _tauntRoutine;

    float OverrideMovementSpeed() const override { return overrideMovementSpeed; }
    void MoveTo(GameFlow::CoverPoint* point) override;
    void TriggerAttackTaunt() override;

    void Startup();
    void EnterRunning();
    void InitRunning();
    void EnterTaunting() { botState = State::Taunting; }
    void Shutdown();
    bool CanAct() const;
    bool CanTaunt() const;
    void UpdateRunningTimers(float deltaTime);
    void Spew(std::string_view text) const { (void)text; }

    void OnThiefKilled();
    void OnThiefRevived();

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    virtual Engine::Routine DoRunning();
    Engine::Routine DoTaunting();
    Engine::Routine TauntForTime();
    Engine::Routine TauntOnce();
    Engine::Routine ThrowBarrel();

private:
    // One step of the running routine: taunt when due, else re-plan near the waypoint.
    void RunningStep();
    void StepHunter();
    int killedToken_ = -1;
    Engine::Handle<Thief> killedSource_;
};
