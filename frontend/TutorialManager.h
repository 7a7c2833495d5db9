#pragma once
// The tutorial's gates and events as the game and the menus meet them: a gate is a milestone
// whose cleared state is one bit of a mask the server keeps; once Skip or TutorialCompleted is
// cleared the player is out of the tutorial. The one manager survives scene loads and takes
// the events that gameplay and screens raise; the steps that wait for them come with the
// tutorial screen.

#include <cstdint>
#include <optional>
#include <string_view>

#include "game/GameController.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"

namespace Tutorial
{
// A gate's bit in the mask is its value; negative gates are never cleared.
enum class TutorialGate : std::int32_t
{
    AlwaysTrigger = -2,
    None = -1,
    Skip = 0,
    TutorialCompleted = 1,
    BasicsGameUI = 2,
    RageModeTriggered = 3,
    IntroAirstrikeReady = 4,
};

enum class TutorialEvent : std::int32_t
{
    NONE = 0,
    MAP_LOADED = 1,
    ENTER_SCREEN = 2,
    LEAVE_SCREEN = 3,
    MENU_LOAD = 4,
    INTRO_TIME = 5,
    START_PLAYING = 6,
    SHOWING_SCREEN = 7,
    GADGET_DEACTIVATED = 8,
    SNIPER_SHOOT = 9,
    SNIPER_DRAG = 10,
    RAGE_MODE_TRIGGERED = 11,
    INTRO_AIRSTRIKE_READY = 12,
    GADGET_ACTIVATED = 13,
};

// The event of that name ("SNIPER_SHOOT"); none for an unknown name.
std::optional<TutorialEvent> EventFromName(std::string_view name);

class TutorialManager final : public Engine::Component, public LevelTutorial
{
public:
    // The cleared-gates mask, replaced whenever the server's "tutorials" section arrives or
    // changes; locally it only gains bits.
    static inline std::int32_t clearedTutorialGates = 0;

    // The one manager; null when none exists.
    static TutorialManager* instance() { return instance_.get(); }
    // False without a manager; otherwise true until Skip or TutorialCompleted is cleared.
    static bool inTutorial();

    bool IsGateCleared(TutorialGate gate) const;
    bool AreAllGatesCleared() const;
    bool skipTutorial() const { return IsGateCleared(TutorialGate::Skip); }

    // Ignored while Skip is cleared or before the profile has started; events that come
    // before are dropped, not queued.
    void OnTutorialEvent(TutorialEvent eventId);

    // The level's side (LevelTutorial): by value and by name.
    bool playerInTutorial() const override { return inTutorial(); }
    void OnTutorialEvent(int eventId) override;
    void OnTutorialEventNamed(std::string_view name) override;

    // Events that passed the gate check and went on to the steps.
    int dispatchedEvents() const { return dispatchedEvents_; }

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    Engine::Routine WaitForProfile();

    static inline Engine::Handle<TutorialManager> instance_;
    int dispatchedEvents_ = 0;
};
}  // namespace Tutorial
