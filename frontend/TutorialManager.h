#pragma once
// The tutorial's gates and events as the game and the menus meet them: a gate is a milestone
// whose cleared state is one bit of a mask the server keeps; once Skip or TutorialCompleted is
// cleared the player is out of the tutorial. The one manager survives scene loads, keeps the
// steps of the loaded scenes and decides which of them an event starts; the steps and the
// overlay that runs them are the tutorial screen's.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/GameController.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"

namespace Kv4
{
class Dataset;
}
namespace UI
{
class Button;
}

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
std::optional<TutorialGate> GateFromName(std::string_view name);
std::string_view GateName(TutorialGate gate);

class TutorialHelper;

// What a step asks of the player's state before it may run.
class TutorialCondition : public Engine::Component
{
public:
    virtual bool IsMet() const = 0;
};

// Met when every gate of `gates` is cleared and none of `unclearedGates` is.
class GateClearedTutorialCondition final : public TutorialCondition
{
public:
    std::vector<TutorialGate> gates;
    std::vector<TutorialGate> unclearedGates;

    bool IsMet() const override;
    // Scene keys: gates, unclearedGates (gate names or values, comma-separated).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;
};

// Compares one of the profile's values with `value`.
class ProfileStatCondition final : public TutorialCondition
{
public:
    enum class Stat : std::int32_t
    {
        Level = 0,
        XP = 1,
        Rank = 2,
        Customers = 3,
        Cash = 4,
        Gold = 5,
        ContainedThieves = 6,
        BronzeKeys = 7,
        SilverKeys = 8,
        GoldKeys = 9,
        InboxMessages = 10,
        ChallengeComplete = 11,
        ProgressComplete = 12,
        ProgressState = 13,
        SeasonMessages = 14,
        PlayButtonMode = 15,
    };
    enum class Comparator : std::int32_t
    {
        EqualTo = 0,
        LessThan = 1,
        GreaterThan = 2,
        LessThanOrEqualTo = 3,
        GreaterThanOrEqualTo = 4,
    };
    Stat stat = Stat::Level;
    Comparator comp = Comparator::EqualTo;
    std::int64_t value = 0;

    bool IsMet() const override;
    std::int64_t ProfileValue() const;
    // Scene keys: stat, comp, value (numbers).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;
};

// Never met.
class UiScreenCondition final : public TutorialCondition
{
public:
    bool IsMet() const override { return false; }
};

class TutorialManager final : public Engine::Component, public LevelTutorial
{
public:
    // The cleared-gates mask, replaced whenever the server's "tutorials" section arrives or
    // changes; locally it only gains bits.
    static inline std::int32_t clearedTutorialGates = 0;
    static constexpr std::string_view UPGRADE_TARGET = "upgrade target";
    // The "user data" dataset the gate command goes on; the profile hands it over.
    static inline Engine::Handle<Kv4::Dataset> userDataset;

    // The one manager; null when none exists.
    static TutorialManager* instance() { return instance_.get(); }
    // False without a manager; otherwise true until Skip or TutorialCompleted is cleared.
    static bool inTutorial();

    bool IsGateCleared(TutorialGate gate) const;
    bool AreAllGatesCleared() const;
    bool skipTutorial() const { return IsGateCleared(TutorialGate::Skip); }

    // Ignored while Skip is cleared or before the profile has started; events that come
    // before are dropped, not queued. Starts the registered steps that wait for the event.
    void OnTutorialEvent(TutorialEvent eventId);

    // The steps of the loaded scenes, in the order they were created; no duplicates.
    void RegisterHelper(TutorialHelper* helper);
    void UnregisterHelper(TutorialHelper* helper);
    const std::vector<Engine::Handle<TutorialHelper>>& helpers() const { return helpers_; }

    // Named buttons a step can point at; a name taken already keeps its first button.
    void RegisterButton(const std::string& name, UI::Button* button);
    void UnregisterDynamicButton(const std::string& name);
    // The registered button, else the button on an active scene object of that name.
    UI::Button* GetDynamicButton(const std::string& name) const;

    // Sets the gate's bit at once and asks the server to keep it; `onComplete` (may be empty)
    // hears whether the server did. A negative or cleared gate answers true and sends nothing.
    void ClearGate(TutorialGate gate, std::function<void(bool)> onComplete);
    // Notes when the gate was first met, for the time it took to clear.
    void EncounterGate(TutorialGate gate);
    // Runs every registered step of the gate, whatever its event and conditions.
    void ForceShowTutorial(TutorialGate gate);
    bool EncounteredGate(TutorialGate gate) const { return startTimes_.count(gate) != 0; }

    // The level's side (LevelTutorial): by value and by name.
    bool playerInTutorial() const override { return inTutorial(); }
    void OnTutorialEvent(int eventId) override;
    void OnTutorialEventNamed(std::string_view name) override;
    // The overlay's flag of that name.
    bool TutorialFlagSet(std::string_view flag) const override;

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
    std::vector<Engine::Handle<TutorialHelper>> helpers_;
    std::map<std::string, Engine::Handle<UI::Button>, std::less<>> dynamicButtons_;
    std::map<TutorialGate, float> startTimes_;
};

// Raises events from scene bindings, only outside the tutorial.
class TutorialManagerHelper final : public Engine::Component
{
public:
    void TriggerEvent(int e) { TriggerEvent(static_cast<TutorialEvent>(e)); }
    void TriggerEvent(TutorialEvent e);
};
}  // namespace Tutorial
