#pragma once
// The tutorial's steps and the overlay that runs them. A step, placed in a scene, says when it
// may run (gate, event, conditions) and what it does: the objects it shows, hides and copies
// onto the overlay, where the player must tap, which event closes it and which step follows.
// The overlay runs one step at a time: it pauses the game, blocks input around the tap area
// with four panels, points at the target, waits for the tap or the closing event, completes
// the step and takes up the next.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/TutorialManager.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/ui/UIEvent.h"

namespace Anim
{
class Animator;
}
namespace Render
{
class Camera;
}
namespace UI
{
class Button;
class Canvas;
class RectTransform;
}  // namespace UI

namespace Tutorial
{
// The step's text popup; the text itself is not shown headless.
class TutorialPopup final : public Engine::Component
{
public:
    void Setup(const std::string& key, int size, float speed, std::function<void()> callback);
};

class TutorialHelper : public Engine::Component
{
public:
    enum class ButtonType : std::int32_t
    {
        Indicated = 0,
        Dynamic = 1,
        NoButton = 2,
    };

    TutorialGate gate = TutorialGate::Skip;
    TutorialEvent tutorialEvent = TutorialEvent::NONE;
    bool disallowFireWithOthers = false;
    bool outsideNormalTutorial = false;
    UI::Event<> onTrigger;
    std::string textBibleKey;
    int textSize = -1;
    float textSpeed = 1;
    Engine::Handle<TutorialPopup> popup;
    UI::Event<> onPopupPresented;
    ButtonType buttonType = ButtonType::Indicated;
    Engine::Handle<UI::Button> tapButton;
    std::string dynamicTapButton;
    Engine::Handle<UI::RectTransform> tapArea;
    Engine::Handle<UI::Canvas> tapAreaCanvas;
    Engine::Handle<UI::RectTransform> indicatorArea;
    Engine::Handle<UI::Canvas> indicatorAreaCanvas;
    bool takeTapAndIndicatorFromButton = false;
    bool indicatorFlipX = false;
    bool indicatorFlipY = false;
    float indicatorRotationZ = 0;
    TutorialEvent clearEvent = TutorialEvent::NONE;
    float dismissDelay = 0;
    bool dontBlock = false;
    bool dismissCallsOnCompleteEvent = false;
    UI::Event<> onDismiss;
    using Objects = std::vector<Engine::Handle<Engine::GameObject>>;
    using Names = std::vector<std::string>;
    Objects enableObjects, disableObjects, disableObjectsOnComplete, enableObjectsOnComplete;
    Names enableObjectNames, disableObjectNames, disableObjectNamesOnComplete,
        enableObjectNamesOnComplete;
    float hilightDelay = 0;
    Objects hilightObjects;
    Names hilightObjectNames;
    UI::Event<> onShown;
    UI::Event<> onBlockersTapped;
    Names setFlags, clearFlags;
    bool clearWhenComplete = true;
    Engine::Handle<TutorialHelper> nextHelper;
    UI::Event<> onComplete;
    bool blockInputUntilNextHelper = false;
    bool waitForPresentationDone = false;
    std::vector<Engine::Handle<TutorialCondition>> conditions;
    bool dismiss = false;

    virtual bool FindButton();
    // The player completed the step.
    virtual void OnTap();
    // The step's parent is active in the hierarchy.
    virtual bool MayFire() const;

    void Dismiss() { dismiss = true; }
    bool DidDismiss() const { return dismiss; }
    void ReRegister();
    void OnShown() { onShown.Invoke(); }
    void OnBlockersTapped() { onBlockersTapped.Invoke(); }
    void PresentationDone();
    // Whether every condition is met, tested in order up to the first that is not.
    bool ConditionsMet() const;

    static TutorialHelper* FindHelper(const Engine::GameObject* object, TutorialGate gate);

    // Scene keys: the fields by name; gates and events by name or value, objects and
    // components as child paths ("." the object itself), lists comma-separated.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    Engine::Routine SetUp();
    Engine::RoutineHandle setUp_;
    std::vector<std::pair<std::string, std::string>> paths_;
    bool resolved_ = false;
    void ResolvePaths();
};

class TutorialScreen final : public Engine::Component
{
public:
    Engine::Handle<UI::RectTransform> pointer;
    Engine::Handle<UI::RectTransform> blockAll;
    Engine::Handle<UI::RectTransform> blockLeft, blockRight, blockTop, blockBottom;
    Engine::Handle<UI::Canvas> tutorialCanvas;
    Engine::Handle<Anim::Animator> pointerAnimator;
    Engine::Handle<Engine::GameObject> pointerRoot;
    Engine::Handle<Engine::GameObject> hilight_root;
    Engine::Handle<Engine::GameObject> hilight;
    Engine::Handle<Render::Camera> tutorialCamera;
    bool userTappedArea = false;
    bool gotClosingEvent = false;
    std::set<std::string, std::less<>> flags;
    std::vector<Engine::Handle<Engine::GameObject>> disabledObjects, enabledObjects;
    Engine::Handle<TutorialHelper> runningSequence;
    bool pendingSequence = false;

    static TutorialScreen* instance() { return instance_.get(); }

    // Pauses the game and takes the step up; false when there is no overlay or the step is the
    // one running (the game is paused again all the same).
    static bool Show(TutorialHelper* helper);
    static void Hide();
    static void OnTutorialEvent(TutorialEvent e);
    static bool IsRunningScreen();
    static TutorialEvent CurrentEvent();
    static bool TutorialBlockingBackButton();
    static bool OnBack() { return TutorialBlockingBackButton(); }

    void OnAreaTap() { userTappedArea = true; }
    void ButtonTapHandler() { userTappedArea = true; }
    void OnBlockersTapped();
    // Skips the tutorial through the profile; both arguments are ignored.
    void OnSkip(bool redirectMap, std::function<void()> onComplete);
    void BlockAll(bool val);
    bool IsInputBlocked() const;
    bool AllowLongPresses() const;
    bool IsFlagSet(std::string_view flag) const { return flags.find(flag) != flags.end(); }
    void SetFlag(std::string_view flag, bool val);
    void ClearAllFlags() { flags.clear(); }

    void EnableObject(Engine::GameObject* obj);
    void DisableObject(Engine::GameObject* obj);
    void SetObjectListEnabled(const TutorialHelper::Objects& objects, bool enabled);
    void SetObjectListEnabled(const TutorialHelper::Names& names, bool enabled);
    void RestoreEnabledDisabledObjects();
    void HilightObjects(const TutorialHelper::Objects& objects);
    void HilightObjects(const TutorialHelper::Names& names);
    void HilightObject(Engine::GameObject* obj);
    void ClearHilight();
    void ShowTapArea();
    void ResetBlockers();
    void OnCompleteActions(TutorialHelper& helper);

    // Scene keys: the fields above as child paths.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    Engine::Routine RunSequence(Engine::Handle<TutorialHelper> helper);
    void SetPointerShown(bool show);
    void EndSequence(const Engine::Handle<TutorialHelper>& helper);
    // One routine fewer waits for the overlay.
    void StopWaiting();

    static inline Engine::Handle<TutorialScreen> instance_;
    std::vector<std::pair<std::string, std::string>> paths_;
    int tapListener_ = 0;
    // Routines that have taken a step up and wait for the overlay.
    int waiting_ = 0;
};

// Marks the gadget-wheel slots that hold an air strike, one group per slot from the left.
class TutorialIntroAirstrikeDirectionalIndicators final : public Engine::Component
{
public:
    std::vector<Engine::Handle<Engine::GameObject>> orderedGroupsFromLeft;
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void OnEnable() override;

private:
    std::string paths_;
};

void RegisterTutorialComponentTypes();
}  // namespace Tutorial
