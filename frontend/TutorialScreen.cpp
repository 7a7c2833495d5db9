/*
 * Runs tutorial steps on one shared overlay. Scene properties are kept as text paths and resolved
 * in Awake; a step then sleeps as an inactive object until Show starts a RunSequence routine for
 * it. Several such routines may wait, but one step at a time holds runningSequence, and
 * EndSequence lets the next one in. While a step runs, the routine polls flags for a tap, a
 * closing event or a dismissal, then completes the step and may show its nextHelper. Objects that
 * steps switch on or off are recorded so that OnSkip can restore them.
 */
#include "frontend/TutorialScreen.h"

#include <algorithm>

#include "foundation/Debug.h"
#include "frontend/UIController.h"
#include "frontend/UIHelpers.h"
#include "gadgets/GadgetWheel.h"
#include "game/GameStateManager.h"
#include "game/SniperPlayer.h"
#include "meta/MetaAnalytics.h"
#include "meta/PlayerProfile.h"
#include "platform/anim/Animator.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Transform.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectables.h"

namespace Tutorial
{
namespace
{
// ---- scene references ----

// A path from the component's object: "." the object itself, each leading "../" one parent up,
// the rest a child path; "#N" at the end picks the Nth component of the kind.
Engine::GameObject* ObjectAtPath(const Engine::Component& c, std::string_view path)
{
    Engine::Transform* at = c.transform();
    // "../../Panel/Ok" climbs two parents and leaves "Panel/Ok" for the child search. Climbing
    // past the root ends with no object.
    while (path.starts_with("../") && at != nullptr)
    {
        at = at->parent();
        path.remove_prefix(3);
    }
    if (at == nullptr)
    {
        return nullptr;
    }
    // A path such as "../" leaves nothing after the climb and means the object reached.
    if (path.empty() || path == ".")
    {
        return at->gameObject();
    }
    Engine::Transform* found = at->Find(std::string(path));
    return found != nullptr ? found->gameObject() : nullptr;
}

// "../Panel#1" gives the second component of type T on that object, and a path without a suffix
// the first. A bare "#2" leaves an empty path, so it picks from the component's own object. The
// result is null when the object is not found or has too few such components.
template <class T>
T* Resolve(const Engine::Component& c, std::string_view path)
{
    std::size_t index = 0;
    if (const std::size_t hash = path.rfind('#'); hash != std::string_view::npos)
    {
        int n = 0;
        Engine::PropertyText::ReadInt(path.substr(hash + 1), n);
        // A negative number counts as 0.
        index = static_cast<std::size_t>(std::max(n, 0));
        path = path.substr(0, hash);
    }
    Engine::GameObject* object = ObjectAtPath(c, path);
    if (object == nullptr)
    {
        return nullptr;
    }
    // An object has no index among components, so for GameObject a suffix is cut off and otherwise
    // ignored.
    if constexpr (std::is_same_v<T, Engine::GameObject>)
    {
        return object;
    }
    else
    {
        std::vector<T*> found;
        object->GetComponents<T>(found);
        return index < found.size() ? found[index] : nullptr;
    }
}

// "a,b" gives two entries, and a comma at the end adds none. Two commas in a row give an empty
// entry, which as a path means the component's own object. Spaces are kept.
std::vector<std::string> SplitList(std::string_view text)
{
    std::vector<std::string> out;
    while (!text.empty())
    {
        const std::size_t comma = text.find(',');
        out.emplace_back(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return out;
}

bool ReadEvent(std::string_view text, TutorialEvent& out)
{
    if (const std::optional<TutorialEvent> e = EventFromName(text))
    {
        out = *e;
        return true;
    }
    int value = 0;
    // Accepts the event's number where the text is no name: "9" is SNIPER_SHOOT. The bound 13 is
    // the last value of TutorialEvent, and refused text leaves `out` unchanged.
    if (Engine::PropertyText::ReadInt(text, value) && value >= 0 && value <= 13)
    {
        out = static_cast<TutorialEvent>(value);
        return true;
    }
    return false;
}

// A point of a canvas's rectangle in viewport coordinates (0 to 1 across the screen): a
// screen-space canvas places its rectangles in screen pixels, a world-space one is seen
// through its camera.
std::optional<glm::vec2> ToViewport(const UI::Canvas* canvas, glm::vec3 world)
{
    if (canvas == nullptr)
    {
        return std::nullopt;
    }
    if (canvas->renderMode != UI::RenderMode::WorldSpace)
    {
        // On a screen 1920 wide, a point at x 480 comes out as 0.25.
        const Input::ScreenFacts& screen = Input::System::screen();
        return glm::vec2(world.x / static_cast<float>(screen.width),
                         world.y / static_cast<float>(screen.height));
    }
    const auto* camera = dynamic_cast<const Render::Camera*>(canvas->worldCamera.get());
    if (camera == nullptr)
    {
        return std::nullopt;
    }
    return glm::vec2(camera->WorldToViewportPoint(world));
}

UI::Canvas* CanvasAbove(const Engine::Component& c)
{
    // Where there is a RectTransform its own answer is final, even a null one; the search through
    // the parents is for objects without one.
    const auto* rect = c.GetComponent<UI::RectTransform>();
    return rect != nullptr ? rect->canvas() : c.GetComponentInParent<UI::Canvas>();
}

void Pause(bool pause)
{
    GameStateManager::instance()->Pause(pause, true);
}

// Sizes a blocker along one axis from its anchors; the size is absolute, so repeated sets in
// one frame, before a layout, do not add up.
void SetExtent(UI::RectTransform& rect, UI::Axis axis, float size)
{
    // A tap area that reaches past the screen edge gives a negative extent, which is held at 0.
    rect.SetSizeWithCurrentAnchors(axis, std::max(size, 0.0f));
}

void SetActive(const Engine::Handle<UI::RectTransform>& rect, bool active)
{
    // A blocker the scene did not supply is passed over.
    if (rect)
    {
        rect->gameObject()->SetActive(active);
    }
}
}  // namespace

// ---- the popup ----

void TutorialPopup::Setup(const std::string& key, int size, float speed,
                          std::function<void()> callback)
{
    (void)key;
    (void)size;
    (void)speed;
    (void)callback;
}

// ---- the step ----

bool TutorialHelper::SetSceneProperty(std::string_view key, std::string_view value)
{
    using Engine::PropertyText::ReadFinite;
    using Engine::PropertyText::ReadFlag;
    // The key picks a pointer to the matching member, so one parse call serves the whole group.
    // Null means the key is no flag, and the next group is tried. The number and name lists below
    // work the same way.
    bool* flag = key == "disallowFireWithOthers"          ? &disallowFireWithOthers
                 : key == "outsideNormalTutorial"         ? &outsideNormalTutorial
                 : key == "takeTapAndIndicatorFromButton" ? &takeTapAndIndicatorFromButton
                 : key == "indicatorFlipX"                ? &indicatorFlipX
                 : key == "indicatorFlipY"                ? &indicatorFlipY
                 : key == "dontBlock"                     ? &dontBlock
                 : key == "dismissCallsOnCompleteEvent"   ? &dismissCallsOnCompleteEvent
                 : key == "clearWhenComplete"             ? &clearWhenComplete
                 : key == "blockInputUntilNextHelper"     ? &blockInputUntilNextHelper
                 : key == "waitForPresentationDone"       ? &waitForPresentationDone
                                                          : nullptr;
    if (flag != nullptr)
    {
        return ReadFlag(value, *flag);
    }
    float* number = key == "textSpeed"            ? &textSpeed
                    : key == "indicatorRotationZ" ? &indicatorRotationZ
                    : key == "dismissDelay"       ? &dismissDelay
                    : key == "hilightDelay"       ? &hilightDelay
                                                  : nullptr;
    if (number != nullptr)
    {
        return ReadFinite(value, *number);
    }
    // A list is replaced, not added to. Its entries are object names searched for when the step
    // runs, unlike the path lists, which are resolved once in Awake.
    Names* names = key == "enableObjectNames"              ? &enableObjectNames
                   : key == "disableObjectNames"           ? &disableObjectNames
                   : key == "disableObjectNamesOnComplete" ? &disableObjectNamesOnComplete
                   : key == "enableObjectNamesOnComplete"  ? &enableObjectNamesOnComplete
                   : key == "hilightObjectNames"           ? &hilightObjectNames
                   : key == "setFlags"                     ? &setFlags
                   : key == "clearFlags"                   ? &clearFlags
                                                           : nullptr;
    if (names != nullptr)
    {
        *names = SplitList(value);
        return true;
    }
    if (key == "gate")
    {
        const std::optional<TutorialGate> g = GateFromName(value);
        if (g)
        {
            gate = *g;
        }
        return g.has_value();
    }
    if (key == "tutorialEvent" || key == "clearEvent")
    {
        return ReadEvent(value, key == "clearEvent" ? clearEvent : tutorialEvent);
    }
    if (key == "buttonType")
    {
        int type = 0;
        // The comma expressions set `type` and yield true, so a name and its number lead to the
        // same range check: "Dynamic" and "1" both give type 1.
        const bool ok = value == "Indicated"  ? (type = 0, true)
                        : value == "Dynamic"  ? (type = 1, true)
                        : value == "NoButton" ? (type = 2, true)
                                              : Engine::PropertyText::ReadInt(value, type);
        if (!ok || type < 0 || type > 2)
        {
            return false;
        }
        buttonType = static_cast<ButtonType>(type);
        return true;
    }
    if (key == "textSize")
    {
        return Engine::PropertyText::ReadInt(value, textSize);
    }
    if (key == "textBibleKey" || key == "dynamicTapButton")
    {
        (key == "textBibleKey" ? textBibleKey : dynamicTapButton) = std::string(value);
        return true;
    }
    static constexpr std::string_view kRefs[] = {"popup",
                                                 "tapButton",
                                                 "tapArea",
                                                 "tapAreaCanvas",
                                                 "indicatorArea",
                                                 "indicatorAreaCanvas",
                                                 "nextHelper",
                                                 "conditions",
                                                 "enableObjects",
                                                 "disableObjects",
                                                 "disableObjectsOnComplete",
                                                 "enableObjectsOnComplete",
                                                 "hilightObjects"};
    // References are accepted as text without looking at the scene. A path that leads nowhere
    // still returns true here and becomes an empty handle in ResolvePaths.
    if (std::find(std::begin(kRefs), std::end(kRefs), key) != std::end(kRefs))
    {
        paths_.emplace_back(std::string(key), std::string(value));
        return true;
    }
    return false;
}

void TutorialHelper::ResolvePaths()
{
    // Resolving happens once. The conditions and object lists are built from paths_, so properties
    // set after this call would have no effect.
    if (resolved_)
    {
        return;
    }
    resolved_ = true;
    const auto objects = [this](const std::string& list)
    {
        Objects out;
        for (const std::string& path : SplitList(list))
        {
            // A path that finds nothing still adds an empty handle, and the code that walks these
            // lists tests for it.
            out.emplace_back(Resolve<Engine::GameObject>(*this, path));
        }
        return out;
    };
    for (const auto& [key, path] : paths_)
    {
        if (key == "popup")
        {
            popup = Resolve<TutorialPopup>(*this, path);
        }
        else if (key == "tapButton")
        {
            tapButton = Resolve<UI::Button>(*this, path);
        }
        else if (key == "tapArea" || key == "indicatorArea")
        {
            (key == "tapArea" ? tapArea : indicatorArea) = Resolve<UI::RectTransform>(*this, path);
        }
        else if (key == "tapAreaCanvas" || key == "indicatorAreaCanvas")
        {
            (key == "tapAreaCanvas" ? tapAreaCanvas : indicatorAreaCanvas) =
                Resolve<UI::Canvas>(*this, path);
        }
        else if (key == "nextHelper")
        {
            nextHelper = Resolve<TutorialHelper>(*this, path);
        }
        else if (key == "conditions")
        {
            for (const std::string& p : SplitList(path))
            {
                // An empty handle is kept here too; ConditionsMet treats it as met.
                conditions.emplace_back(Resolve<TutorialCondition>(*this, p));
            }
        }
        else
        {
            // Whatever no branch above names ends up in hilightObjects. A key newly added to kRefs
            // needs its own branch, or its objects would be highlighted.
            Objects* list = key == "enableObjects"              ? &enableObjects
                            : key == "disableObjects"           ? &disableObjects
                            : key == "disableObjectsOnComplete" ? &disableObjectsOnComplete
                            : key == "enableObjectsOnComplete"  ? &enableObjectsOnComplete
                                                                : &hilightObjects;
            *list = objects(path);
        }
    }
    paths_.clear();
}

void TutorialHelper::Awake()
{
    // Resolving and registering come before the object is switched off. The step then stays
    // inactive, known to the manager, until RunSequence activates it and OnEnable starts the
    // set-up.
    ResolvePaths();
    if (TutorialManager* manager = TutorialManager::instance())
    {
        manager->RegisterHelper(this);
    }
    gameObject()->SetActive(false);
}

void TutorialHelper::OnEnable()
{
    setUp_ = StartRoutine(SetUp());
}

void TutorialHelper::OnDisable()
{
    // Stops the step's own routines, such as a set-up still waiting for its button. RunSequence is
    // started on the overlay and is not touched by this.
    StopAllRoutines();
}

void TutorialHelper::OnDestroy()
{
    if (TutorialManager* manager = TutorialManager::instance())
    {
        manager->UnregisterHelper(this);
    }
}

void TutorialHelper::ReRegister()
{
    // For a step that found no manager in Awake or was unregistered since. Calling it on a
    // registered step is harmless, because RegisterHelper refuses duplicates.
    if (TutorialManager* manager = TutorialManager::instance())
    {
        manager->RegisterHelper(this);
    }
}

Engine::Routine TutorialHelper::SetUp()
{
    // Waits for the manager, the overlay and, for a Dynamic step, its named button, since these
    // may appear later than the step.
    co_await Engine::WaitWhile{
        [this]
        {
            return TutorialManager::instance() == nullptr ||
                   TutorialScreen::instance() == nullptr ||
                   (buttonType == ButtonType::Dynamic &&
                    TutorialManager::instance()->GetDynamicButton(dynamicTapButton) == nullptr);
        }};
    if (popup)
    {
        // A popup destroyed during the wait ends it, and the test below then skips its set-up.
        co_await Engine::WaitUntil{[this]
                                   { return !popup || popup->gameObject()->activeInHierarchy(); }};
        if (TutorialPopup* p = popup.get())
        {
            // The popup may outlive the step, so its callback goes through a handle.
            const Engine::Handle<TutorialHelper> self(this);
            p->Setup(textBibleKey, textSize, textSpeed,
                     [self]
                     {
                         if (TutorialHelper* h = self.get())
                         {
                             h->PresentationDone();
                         }
                     });
        }
    }
    // Cleared as the last act of the set-up; RunSequence polls this flag while it waits for a tap.
    dismiss = false;
}

void TutorialHelper::PresentationDone()
{
    // RunSequence polls this field too: once it is false, the full block is lifted, the tap area
    // shows and taps begin to count.
    waitForPresentationDone = false;
    onPopupPresented.Invoke();
}

bool TutorialHelper::ConditionsMet() const
{
    // An empty list is met, and so is an entry whose condition no longer exists.
    for (const Engine::Handle<TutorialCondition>& condition : conditions)
    {
        if (condition && !condition->IsMet())
        {
            return false;
        }
    }
    return true;
}

bool TutorialHelper::MayFire() const
{
    // The step's own object is inactive until it is shown, so its parent says whether that part of
    // the scene is live. A step without a parent cannot be started by an event, though
    // ForceShowTutorial still runs it.
    const Engine::Transform* parent = transform()->parent();
    return parent != nullptr && parent->gameObject()->activeInHierarchy();
}

bool TutorialHelper::FindButton()
{
    // Answers true despite the missing button, because RunSequence polls this method until it is
    // true and would otherwise wait without end.
    if (buttonType == ButtonType::NoButton && !tapButton && takeTapAndIndicatorFromButton)
    {
        Kv4::Debug::LogError("MISSING BUTTON IN TUTORIAL! " + gameObject()->name());
        return true;
    }
    bool result = true;
    if (buttonType == ButtonType::Dynamic)
    {
        const TutorialManager* manager = TutorialManager::instance();
        // Looked up afresh on each poll. False tells RunSequence to ask again next time, so a
        // button registered later is still found.
        tapButton = manager != nullptr ? manager->GetDynamicButton(dynamicTapButton) : nullptr;
        if (!tapButton)
        {
            result = false;
            if (takeTapAndIndicatorFromButton)
            {
                return false;
            }
        }
    }
    // The button's rectangle serves as both tap area and indicator area and replaces what the
    // scene set. Otherwise the scene's areas stay, and a canvas is searched for just where none
    // was given.
    if (takeTapAndIndicatorFromButton && tapButton)
    {
        tapArea = tapButton->GetComponent<UI::RectTransform>();
        indicatorArea = tapArea;
        tapAreaCanvas = CanvasAbove(*tapButton);
        indicatorAreaCanvas = tapAreaCanvas;
    }
    else
    {
        if (tapArea && !tapAreaCanvas)
        {
            tapAreaCanvas = CanvasAbove(*tapArea);
        }
        if (indicatorArea && !indicatorAreaCanvas)
        {
            indicatorAreaCanvas = CanvasAbove(*indicatorArea);
        }
    }
    if (tapButton)
    {
        // The button may have been hidden until its step; it has to be active to be tapped.
        tapButton->gameObject()->SetActive(true);
    }
    return result;
}

void TutorialHelper::OnTap()
{
    // Reached when a step completes, by a tap, by its closing event, or at once when it has
    // neither button nor closing event.
    MetaAnalytics::ReportTutorialUseUI(gameObject()->name());
    if (clearWhenComplete)
    {
        if (TutorialManager* manager = TutorialManager::instance())
        {
            // The callback is empty: the step goes on without waiting for the server, and
            // ClearGate logs a failure itself.
            manager->ClearGate(gate, [](bool) {});
        }
    }
    onComplete.Invoke();
    // Ends the pause that Show began, after the onComplete listeners have run.
    Pause(false);
}

TutorialHelper* TutorialHelper::FindHelper(const Engine::GameObject* object, TutorialGate gate)
{
    if (object == nullptr)
    {
        return nullptr;
    }
    std::vector<TutorialHelper*> steps;
    object->GetComponents<TutorialHelper>(steps);
    // One object can carry several steps; the first with this gate is taken.
    for (TutorialHelper* step : steps)
    {
        if (step->gate == gate)
        {
            return step;
        }
    }
    return nullptr;
}

// ---- the overlay ----

bool TutorialScreen::SetSceneProperty(std::string_view key, std::string_view value)
{
    static constexpr std::string_view kRefs[] = {
        "pointer",     "blockAll",     "blockLeft",      "blockRight",
        "blockTop",    "blockBottom",  "tutorialCanvas", "pointerAnimator",
        "pointerRoot", "hilight_root", "hilight",        "tutorialCamera"};
    if (std::find(std::begin(kRefs), std::end(kRefs), key) == std::end(kRefs))
    {
        return false;
    }
    paths_.emplace_back(std::string(key), std::string(value));
    return true;
}

void TutorialScreen::Awake()
{
    for (const auto& [key, path] : paths_)
    {
        // The same choice of member by key as in the step. In the last branch below, whatever is
        // neither pointerRoot nor hilight goes to hilight_root.
        Engine::Handle<UI::RectTransform>* rect = key == "pointer"       ? &pointer
                                                  : key == "blockAll"    ? &blockAll
                                                  : key == "blockLeft"   ? &blockLeft
                                                  : key == "blockRight"  ? &blockRight
                                                  : key == "blockTop"    ? &blockTop
                                                  : key == "blockBottom" ? &blockBottom
                                                                         : nullptr;
        if (rect != nullptr)
        {
            *rect = Resolve<UI::RectTransform>(*this, path);
        }
        else if (key == "tutorialCanvas")
        {
            tutorialCanvas = Resolve<UI::Canvas>(*this, path);
        }
        else if (key == "pointerAnimator")
        {
            pointerAnimator = Resolve<Anim::Animator>(*this, path);
        }
        else if (key == "tutorialCamera")
        {
            tutorialCamera = Resolve<Render::Camera>(*this, path);
        }
        else
        {
            (key == "pointerRoot" ? pointerRoot
             : key == "hilight"   ? hilight
                                  : hilight_root) = Resolve<Engine::GameObject>(*this, path);
        }
    }
    paths_.clear();
    // Without a scene reference the canvas on the overlay's own object is used.
    if (!tutorialCanvas)
    {
        tutorialCanvas = GetComponent<UI::Canvas>();
    }
    // A tap on a blocker is the step's to hear.
    for (const auto* blocker : {&blockLeft, &blockRight, &blockTop, &blockBottom})
    {
        if (*blocker)
        {
            if (UI::Button* button = (*blocker)->GetComponent<UI::Button>())
            {
                const Engine::Handle<TutorialScreen> self(this);
                button->onClick.AddListener(
                    [self]
                    {
                        if (TutorialScreen* s = self.get())
                        {
                            s->OnBlockersTapped();
                        }
                    });
            }
        }
    }
    // The first overlay stays the shared one and survives scene loads. A later one does not
    // replace it, but hides itself below like the first.
    if (!instance_)
    {
        instance_ = this;
        Engine::DontDestroyOnLoad(gameObject());
    }
    // Hidden until a step is shown.
    gameObject()->SetActive(false);
}

void TutorialScreen::OnDestroy()
{
    if (instance_.get() == this)
    {
        instance_ = nullptr;
    }
}

bool TutorialScreen::Show(TutorialHelper* helper)
{
    TutorialScreen* screen = instance();
    if (screen == nullptr)
    {
        Kv4::Debug::LogError("Tutorial: Tutorial Screen not instantiated");
        return false;
    }
    // Switching on and pausing come before the repeat test, so showing the running step again
    // makes a hidden overlay visible, though it returns false and starts nothing.
    screen->gameObject()->SetActive(true);
    Pause(true);
    if (helper != nullptr && screen->runningSequence.get() == helper)
    {
        return false;
    }
    // A null helper is let through: RunSequence then just tidies the overlay, and leaves it alone
    // if a step is running.
    screen->StartRoutine(screen->RunSequence(Engine::Handle<TutorialHelper>(helper)));
    return true;
}

void TutorialScreen::Hide()
{
    if (TutorialScreen* screen = instance())
    {
        screen->gameObject()->SetActive(false);
    }
}

void TutorialScreen::OnTutorialEvent(TutorialEvent e)
{
    TutorialScreen* screen = instance();
    if (screen != nullptr && screen->runningSequence && screen->runningSequence->clearEvent == e)
    {
        // Only a flag is set; the routine sees it when it next resumes. RunSequence clears the
        // flag before it starts waiting, so an event that comes earlier does not close the step.
        screen->gotClosingEvent = true;
    }
}

bool TutorialScreen::IsRunningScreen()
{
    const TutorialScreen* screen = instance();
    // Steps still waiting for a transition, their button or their turn count as well, which keeps
    // exclusive steps from firing into the queue.
    return screen != nullptr && (screen->runningSequence || screen->pendingSequence);
}

TutorialEvent TutorialScreen::CurrentEvent()
{
    const TutorialScreen* screen = instance();
    // A step that is still waiting is not reported; the answer is NONE until it runs.
    return screen != nullptr && screen->runningSequence ? screen->runningSequence->tutorialEvent
                                                        : TutorialEvent::NONE;
}

bool TutorialScreen::TutorialBlockingBackButton()
{
    const TutorialScreen* screen = instance();
    // The overlay's own active state is the measure, and AllowLongPresses gives the opposite
    // answer from the same state.
    return screen != nullptr && screen->gameObject()->activeSelf();
}

void TutorialScreen::OnBlockersTapped()
{
    if (TutorialHelper* step = runningSequence.get())
    {
        step->OnBlockersTapped();
    }
}

void TutorialScreen::OnSkip(bool redirectMap, std::function<void()> onComplete)
{
    (void)redirectMap;
    (void)onComplete;
    PlayerProfile* profile = PlayerProfile::instance();
    if (profile == nullptr)
    {
        return;
    }
    const Engine::Handle<TutorialScreen> self(this);
    // Nothing changes locally until the profile reports success; on an error the running step
    // simply goes on.
    profile->DevSkipTutorials(
        [self](const std::string& error)
        {
            TutorialScreen* screen = self.get();
            if (screen == nullptr)
            {
                return;
            }
            if (!error.empty())
            {
                Kv4::Debug::LogErrorf(screen->gameObject(), "/({0}): OnSkip clear skip gate failed",
                                      screen->gameObject()->name());
                return;
            }
            // The stopped routines will not reach StopWaiting or EndSequence, so the waiting
            // count, the tap listener and runningSequence are reset by hand here.
            screen->pendingSequence = false;
            screen->waiting_ = 0;
            screen->StopAllRoutines();
            screen->RestoreEnabledDisabledObjects();
            if (TutorialHelper* step = screen->runningSequence.get())
            {
                // Restoring does not touch an object whose disabling and enabling cancelled out of
                // both records, so the running step's own enable lists are switched off as well.
                screen->SetObjectListEnabled(step->enableObjects, false);
                screen->SetObjectListEnabled(step->enableObjectNames, false);
                if (step->tapButton)
                {
                    step->tapButton->onClick.RemoveListener(screen->tapListener_);
                }
                screen->runningSequence = nullptr;
            }
            Hide();
            if (TutorialManager* manager = TutorialManager::instance())
            {
                // Bit 0 is Skip. It is set directly instead of through ClearGate, so no gate
                // command is sent. The manager's object is then switched off, as WaitForProfile
                // does for a tutorial skipped earlier.
                TutorialManager::clearedTutorialGates |= 1;
                manager->gameObject()->SetActive(false);
            }
        });
}

void TutorialScreen::BlockAll(bool val)
{
    SetActive(blockAll, val);
}

bool TutorialScreen::IsInputBlocked() const
{
    // A blocker that is on under a hidden overlay does not count as blocking.
    return blockAll && blockAll->gameObject()->activeInHierarchy();
}

bool TutorialScreen::AllowLongPresses() const
{
    return !gameObject()->activeSelf();
}

void TutorialScreen::SetFlag(std::string_view flag, bool val)
{
    if (val)
    {
        flags.emplace(flag);
    }
    else if (const auto it = flags.find(flag); it != flags.end())
    {
        flags.erase(it);
    }
}

// ---- objects the steps show and hide ----

void TutorialScreen::EnableObject(Engine::GameObject* obj)
{
    if (obj == nullptr)
    {
        return;
    }
    obj->SetActive(true);
    const Engine::Handle<Engine::GameObject> handle(obj);
    // The two lists hold the net change. Enabling an object recorded as disabled cancels that
    // record; otherwise a new one is made. Disable X and then enable X, and neither list mentions
    // it. DisableObject mirrors this.
    if (const auto it = std::find(disabledObjects.begin(), disabledObjects.end(), handle);
        it != disabledObjects.end())
    {
        disabledObjects.erase(it);
    }
    else
    {
        enabledObjects.push_back(handle);
    }
}

void TutorialScreen::DisableObject(Engine::GameObject* obj)
{
    if (obj == nullptr)
    {
        return;
    }
    obj->SetActive(false);
    const Engine::Handle<Engine::GameObject> handle(obj);
    if (const auto it = std::find(enabledObjects.begin(), enabledObjects.end(), handle);
        it != enabledObjects.end())
    {
        enabledObjects.erase(it);
    }
    else
    {
        disabledObjects.push_back(handle);
    }
}

void TutorialScreen::SetObjectListEnabled(const TutorialHelper::Objects& objects, bool enabled)
{
    for (const auto& obj : objects)
    {
        enabled ? EnableObject(obj.get()) : DisableObject(obj.get());
    }
}

void TutorialScreen::SetObjectListEnabled(const TutorialHelper::Names& names, bool enabled)
{
    for (const std::string& name : names)
    {
        // The search runs when the step does, so objects created after the step loaded can be
        // found. A missing name is logged and the rest of the list still handled.
        Engine::GameObject* obj = Engine::GameObject::Find(name);
        if (obj == nullptr)
        {
            Kv4::Debug::LogErrorf("Tutorial screen can't find {0} to {1}!", name,
                                  enabled ? "enable" : "disable");
            continue;
        }
        enabled ? EnableObject(obj) : DisableObject(obj);
    }
}

void TutorialScreen::RestoreEnabledDisabledObjects()
{
    // Calls SetActive directly, because EnableObject and DisableObject would change the lists
    // while they are being walked. Objects destroyed since are skipped, and the emptied lists make
    // a second call do nothing.
    for (const auto& obj : disabledObjects)
    {
        if (obj)
        {
            obj->SetActive(true);
        }
    }
    for (const auto& obj : enabledObjects)
    {
        if (obj)
        {
            obj->SetActive(false);
        }
    }
    disabledObjects.clear();
    enabledObjects.clear();
}

void TutorialScreen::OnCompleteActions(TutorialHelper& helper)
{
    // Enabling comes before disabling, so an object in both path lists ends up off; the name lists
    // follow the same order.
    SetObjectListEnabled(helper.enableObjectsOnComplete, true);
    SetObjectListEnabled(helper.disableObjectsOnComplete, false);
    SetObjectListEnabled(helper.enableObjectNamesOnComplete, true);
    SetObjectListEnabled(helper.disableObjectNamesOnComplete, false);
}

// ---- highlights ----

void TutorialScreen::HilightObjects(const TutorialHelper::Objects& objects)
{
    for (const auto& obj : objects)
    {
        if (obj)
        {
            HilightObject(obj.get());
        }
    }
}

void TutorialScreen::HilightObjects(const TutorialHelper::Names& names)
{
    for (const std::string& name : names)
    {
        // Unlike the enable and disable lists, a name that is not found is passed over without a
        // log entry.
        if (Engine::GameObject* obj = Engine::GameObject::Find(name))
        {
            HilightObject(obj);
        }
    }
}

void TutorialScreen::HilightObject(Engine::GameObject* obj)
{
    if (obj == nullptr || !hilight)
    {
        return;
    }
    // A copy is shown, so the source keeps its parent and its place in the layout. ClearHilight
    // destroys the copies again.
    Engine::GameObject* copy = Engine::Instantiate(obj, hilight->transform(), true);
    copy->SetActive(true);
    UIHelpers::SetLayerRecursively(*copy, hilight->layer());
    // The copy stands where the source shows on screen; both canvases are screen space here.
    copy->transform()->SetPosition(obj->transform()->position());
    // The copy is for show: without its button it takes no taps of its own, and the animator on
    // the button's object goes with it.
    if (UI::Button* button = copy->GetComponentInChildren<UI::Button>(true))
    {
        if (Anim::Animator* animator = button->GetComponent<Anim::Animator>())
        {
            Engine::Destroy(animator);
        }
        Engine::Destroy(button);
    }
    // Without a canvas of its own the copy belongs to the canvas it now sits under.
    if (UI::Canvas* canvas = copy->GetComponent<UI::Canvas>())
    {
        Engine::Destroy(canvas);
    }
    if (hilight_root)
    {
        hilight_root->SetActive(true);
    }
}

void TutorialScreen::ClearHilight()
{
    if (hilight)
    {
        Engine::Transform* parent = hilight->transform();
        while (parent->childCount() > 0)
        {
            Engine::GameObject* child = parent->GetChild(0)->gameObject();
            child->SetActive(false);
            // Detaching is what lowers childCount and lets the loop end, whether or not Destroy
            // removes the child at once.
            child->transform()->SetParent(nullptr);
            Engine::Destroy(child);
        }
    }
    if (hilight_root)
    {
        hilight_root->SetActive(false);
    }
}

// ---- the tap area ----

void TutorialScreen::ResetBlockers()
{
    for (const auto* blocker : {&blockLeft, &blockRight, &blockTop, &blockBottom})
    {
        if (UI::RectTransform* rect = blocker->get())
        {
            SetExtent(*rect, UI::Axis::Horizontal, 0);
            SetExtent(*rect, UI::Axis::Vertical, 0);
        }
    }
}

void TutorialScreen::ShowTapArea()
{
    const TutorialHelper* step = runningSequence.get();
    // Leaves the blockers and the pointer as they are when something is lacking. A step without a
    // tap area therefore shows neither.
    if (!tutorialCanvas || step == nullptr || !step->tapArea || !step->indicatorArea ||
        !blockLeft || !blockRight || !blockTop || !blockBottom)
    {
        return;
    }
    glm::vec3 corners[4];
    step->tapArea->GetWorldCorners(corners);
    // Corners 0 and 2 are opposite, the lower left and the upper right, and between them give the
    // whole rectangle.
    const std::optional<glm::vec2> bottomLeft = ToViewport(step->tapAreaCanvas.get(), corners[0]);
    const std::optional<glm::vec2> topRight = ToViewport(step->tapAreaCanvas.get(), corners[2]);
    if (!bottomLeft || !topRight)
    {
        return;
    }
    // The blockers' own sizes are 0 after a reset; the room they share is their parent's.
    const UI::RectTransform* room = blockBottom->parentRect();
    if (room == nullptr)
    {
        return;
    }
    const float w = UIHelpers::GetWidth(*room);
    const float h = UIHelpers::GetHeight(*room);
    // In a room of 1000 by 600, a tap area from (0.2, 0.3) to (0.5, 0.6) gives left 200, right
    // 1000 - 500 = 500, bottom 180 and top 600 - 360 = 240.
    SetExtent(*blockLeft, UI::Axis::Horizontal, bottomLeft->x * w);
    SetExtent(*blockRight, UI::Axis::Horizontal, w - topRight->x * w);
    SetExtent(*blockBottom, UI::Axis::Vertical, bottomLeft->y * h);
    SetExtent(*blockTop, UI::Axis::Vertical, h - topRight->y * h);

    if (!pointer)
    {
        return;
    }
    Engine::Transform* p = pointer->transform();
    p->SetPosition(step->indicatorArea->transform()->position());
    if (pointerRoot)
    {
        // The position is set before the change of parent and kept through it. Rotation and scale
        // are local values, so they are set afterwards, relative to the new parent.
        p->SetParent(pointerRoot->transform(), true);
    }
    p->SetLocalEulerAngles({0.0f, 0.0f, step->indicatorRotationZ});
    p->SetLocalScale(
        {step->indicatorFlipX ? -1.0f : 1.0f, step->indicatorFlipY ? -1.0f : 1.0f, 1.0f});
    SetPointerShown(true);
}

void TutorialScreen::SetPointerShown(bool show)
{
    if (Anim::Animator* animator = pointerAnimator.get())
    {
        // Hiding is left to the animator; the pointer object itself stays active.
        animator->SetBool("Show", show);
    }
}

// ---- running a step ----

void TutorialScreen::EndSequence(const Engine::Handle<TutorialHelper>& helper)
{
    // A routine still waiting for the overlay leaves the running step alone.
    if (runningSequence && runningSequence != helper)
    {
        return;
    }
    // Also reached when the running step was destroyed, as its handle then reads as empty. The
    // overlay is tidied before runningSequence is released, because the release lets a waiting
    // routine take over.
    ClearHilight();
    ResetBlockers();
    SetPointerShown(false);
    runningSequence = nullptr;
}

void TutorialScreen::StopWaiting()
{
    // A count is needed because several routines can wait at once: from 2 to 1 pendingSequence
    // stays true, from 1 to 0 it turns false.
    waiting_ = std::max(waiting_ - 1, 0);
    pendingSequence = waiting_ > 0;
}

// Takes the step through waiting, showing, completion and clean-up. The step can be destroyed
// during a wait, so it is held by a handle that is tested again afterwards. Each early exit before
// the step runs has to undo the waiting count.
Engine::Routine TutorialScreen::RunSequence(Engine::Handle<TutorialHelper> helper)
{
    if (!helper)
    {
        EndSequence(helper);
        co_return;
    }
    helper->onTrigger.Invoke();
    ++waiting_;
    pendingSequence = true;
    // With no step running, input is blocked until this one is ready. While another runs, its tap
    // area must stay usable, so nothing is blocked.
    BlockAll(!runningSequence);
    co_await Engine::WaitWhile{[]
                               {
                                   const auto* ui = Ostrel::UIComponent::UIController::instance();
                                   return ui != nullptr && ui->isInTransition();
                               }};
    if (!helper)
    {
        StopWaiting();
        EndSequence(helper);
        co_return;
    }
    // The running step may have ended or begun during the transition, so the block is decided
    // again.
    BlockAll(!runningSequence);
    // Activating the step starts its set-up through OnEnable; the poll below then waits for its
    // button.
    helper->gameObject()->SetActive(true);
    co_await Engine::WaitUntil{[helper] { return !helper || helper->FindButton(); }};
    const TutorialManager* manager = TutorialManager::instance();
    // The tutorial may have been skipped during the waits. Steps with AlwaysTrigger go on
    // regardless.
    if (!helper || (manager != nullptr && manager->skipTutorial() &&
                    helper->gate != TutorialGate::AlwaysTrigger))
    {
        StopWaiting();
        EndSequence(helper);
        co_return;
    }
    // The queue: steps wait here until EndSequence releases the running one. Nothing suspends
    // between this wait and taking runningSequence below, so two routines cannot both get in.
    co_await Engine::WaitWhile{[this] { return static_cast<bool>(runningSequence); }};
    StopWaiting();
    if (!helper)
    {
        EndSequence(helper);
        co_return;
    }
    runningSequence = helper;
    helper->OnShown();
    // Enabled before highlighting, since the objects to highlight may be among them and the loop
    // below waits until they are active.
    SetObjectListEnabled(helper->enableObjects, true);
    SetObjectListEnabled(helper->enableObjectNames, true);
    for (const auto& obj : helper->hilightObjects)
    {
        co_await Engine::WaitUntil{[obj] { return !obj || obj->activeInHierarchy(); }};
    }
    if (helper && helper->hilightDelay > 0)
    {
        co_await Engine::WaitForSeconds{helper->hilightDelay};
    }
    if (!helper)
    {
        BlockAll(false);
        EndSequence(helper);
        co_return;
    }
    // The copies are made before the disable lists are applied, so an object can be in both: its
    // copy shows while the source is hidden.
    HilightObjects(helper->hilightObjects);
    HilightObjects(helper->hilightObjectNames);
    SetObjectListEnabled(helper->disableObjects, false);
    SetObjectListEnabled(helper->disableObjectNames, false);
    SetPointerShown(false);
    ResetBlockers();
    // Until the popup has been presented the whole screen is blocked; otherwise the step's tap
    // area is opened at once.
    if (helper->waitForPresentationDone)
    {
        BlockAll(true);
    }
    else
    {
        BlockAll(false);
        ShowTapArea();
    }

    if (UI::Button* button = helper->tapButton.get())
    {
        const Engine::Handle<TutorialScreen> self(this);
        // The listener's id is kept in a member so that OnSkip can remove it too when it stops
        // this routine.
        tapListener_ = button->onClick.AddListener(
            [self]
            {
                if (TutorialScreen* s = self.get())
                {
                    s->ButtonTapHandler();
                }
            });
        button->SetInteractable(true);
        userTappedArea = false;
        // A tap counts once the presentation is done. One made earlier is wiped in the next pass,
        // so the player has to tap again.
        while (!userTappedArea || (helper && helper->waitForPresentationDone))
        {
            if (helper && helper->waitForPresentationDone)
            {
                userTappedArea = false;
            }
            else
            {
                if (IsInputBlocked())
                {
                    BlockAll(false);
                }
                // Measured again on each pass, so the blockers and the pointer follow a button
                // that moves.
                ShowTapArea();
            }
            co_await Engine::NextFrame{};
            // A dismissed step does not go through OnTap or OnCompleteActions: its gate is not
            // cleared and its nextHelper is not shown. A step that was destroyed gets no callbacks
            // at all.
            if (!helper || helper->dismiss)
            {
                if (TutorialHelper* step = helper.get())
                {
                    step->gameObject()->SetActive(false);
                    step->onDismiss.Invoke();
                    if (step->dismissCallsOnCompleteEvent)
                    {
                        step->onComplete.Invoke();
                    }
                }
                BlockAll(false);
                EndSequence(helper);
                co_return;
            }
        }
        userTappedArea = false;
        // The check after NextFrame has returned for a destroyed step, so the helper is alive
        // here; its button may still be gone.
        if (helper->tapButton)
        {
            helper->tapButton->onClick.RemoveListener(tapListener_);
        }
    }
    else if (helper->clearEvent != TutorialEvent::NONE)
    {
        BlockAll(false);
        // Drops an event noted before the wait began. Unlike a tap, a closing event counts even
        // while the popup is still being presented.
        gotClosingEvent = false;
        while (!gotClosingEvent)
        {
            if (!helper)
            {
                BlockAll(false);
                EndSequence(helper);
                co_return;
            }
            if (!helper->waitForPresentationDone)
            {
                ShowTapArea();
            }
            co_await Engine::NextFrame{};
        }
        gotClosingEvent = false;
        if (!helper)
        {
            EndSequence(helper);
            co_return;
        }
    }

    // A step with neither button nor closing event comes straight here after being shown; its
    // dismissDelay is then what keeps it on screen.
    SetPointerShown(false);
    helper->OnTap();
    // The listeners called by OnTap may destroy the step, so the handle is tested again.
    if (helper && helper->dismissDelay > 0)
    {
        if (!helper->dontBlock)
        {
            BlockAll(true);
        }
        co_await Engine::WaitForSeconds{helper->dismissDelay};
        BlockAll(false);
    }
    if (TutorialHelper* step = helper.get())
    {
        step->gameObject()->SetActive(false);
        const bool next = static_cast<bool>(step->nextHelper);
        if (next)
        {
            // This step still holds runningSequence, so the next one waits its turn until
            // EndSequence below.
            Show(step->nextHelper.get());
        }
        // Comes after Show because the next step's routine sets the block from !runningSequence,
        // which is false while this step still runs.
        BlockAll(step->blockInputUntilNextHelper || next);
        OnCompleteActions(*step);
        // A step that waits, the next one or another, needs the overlay to stay on.
        if (!pendingSequence)
        {
            gameObject()->SetActive(false);
        }
        // Flags are set before others are cleared, so a flag in both lists ends up cleared.
        for (const std::string& flag : step->setFlags)
        {
            SetFlag(flag, true);
        }
        for (const std::string& flag : step->clearFlags)
        {
            SetFlag(flag, false);
        }
    }
    EndSequence(helper);
}

// ---- air-strike indicators ----

bool TutorialIntroAirstrikeDirectionalIndicators::SetSceneProperty(std::string_view key,
                                                                   std::string_view value)
{
    if (key != "orderedGroupsFromLeft")
    {
        return false;
    }
    paths_ = std::string(value);
    return true;
}

void TutorialIntroAirstrikeDirectionalIndicators::OnEnable()
{
    // Resolved on the first activation. The text is then emptied, so later activations reuse the
    // list instead of adding to it.
    if (!paths_.empty())
    {
        for (const std::string& path : SplitList(paths_))
        {
            orderedGroupsFromLeft.emplace_back(Resolve<Engine::GameObject>(*this, path));
        }
        paths_.clear();
    }
    const SniperPlayer* sniper = SniperPlayer::instance();
    const GadgetWheel* wheel = sniper != nullptr ? sniper->gadgetWheel() : nullptr;
    // Without a gadget wheel the groups keep the state they had.
    if (wheel == nullptr)
    {
        return;
    }
    for (std::size_t i = 0; i < orderedGroupsFromLeft.size(); ++i)
    {
        Engine::GameObject* group = orderedGroupsFromLeft[i].get();
        if (group == nullptr)
        {
            continue;
        }
        // Group i belongs to slot i. A group beyond the last slot gets an empty id and is hidden.
        const GadgetSlot* slot = i < wheel->slots.size() ? wheel->slots[i].get() : nullptr;
        const std::string id = slot != nullptr ? slot->productID() : std::string();
        // The match is a case-sensitive search within the id: "heavy_airstrike" would show the
        // group, "Airstrike" would not.
        group->SetActive(!id.empty() && id.find("airstrike") != std::string::npos);
    }
}

void RegisterTutorialComponentTypes()
{
    // The text is the name each type is registered under and is separate from the class name, so
    // renaming a class does not change it by itself.
    Engine::ComponentTypes::Register<TutorialScreen>("TutorialScreen");
    Engine::ComponentTypes::Register<TutorialHelper>("TutorialHelper");
    Engine::ComponentTypes::Register<TutorialPopup>("TutorialPopup");
    Engine::ComponentTypes::Register<GateClearedTutorialCondition>("GateClearedTutorialCondition");
    Engine::ComponentTypes::Register<ProfileStatCondition>("ProfileStatCondition");
    Engine::ComponentTypes::Register<UiScreenCondition>("UiScreenCondition");
    Engine::ComponentTypes::Register<TutorialManagerHelper>("TutorialManagerHelper");
    Engine::ComponentTypes::Register<TutorialIntroAirstrikeDirectionalIndicators>(
        "TutorialIntroAirstrikeDirectionalIndicators");
}
}  // namespace Tutorial
