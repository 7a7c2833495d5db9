#pragma once
// The menu scene's owner of its elements: it initialises the shades, popups, modal dialogs,
// navigation bars and screens when it starts, switches screens by navigation state, keeps one
// popup active behind the popup shade, and shows the general, system and busy dialogs behind
// the modal shade, each general and system request waiting under its context while its dialog
// shows another. Each frame it handles the back key, updates the active screen and the bars and
// paces frames on fast devices; the core hands the menu over to it through its start-up chain.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/Commodity.h"
#include "frontend/Core.h"
#include "frontend/UIElement.h"
#include "frontend/StoryScreen.h"
#include "frontend/UIModal.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace Constants
{
class ChapterDef;
}
class ParticleTrigger;

namespace Ostrel::UIComponent
{
class UINavButton;

class UIController final : public Engine::Component, public FE::CoreMenu
{
public:
    enum class NavState : std::int32_t
    {
        Play = 0,
        Perks = 1,
        Options = 2,
        Debug = 3,
        None = 4,
        Store = 5,
    };
    struct NavMap
    {
        NavState state = NavState::None;
        Engine::Handle<UIScreen> screen;
    };
    using OnNavStateChange = std::function<void(NavState)>;

    static constexpr int TARGET_FRAME_RATE = 60;
    static constexpr int FAST_FRAME_THRESHOLD = 12;
    static constexpr std::string_view kAskQuitContext = "AskQuit";

    // Process-wide: the first initial screen (or a resume at start-up) ends the first load.
    static inline bool firstLoad = true;
    static inline std::int32_t lastStarCount = 0;
    static inline std::vector<std::int32_t> unlockedMissionsThisLoad;
    static inline Kv4::ListenerList<NavState> navStateChange;
    // What quitting the application does; the program installs it.
    static inline std::function<void()> quitApplication;

    Engine::Handle<UINav> nav;
    Engine::Handle<UIShade> popupShade;
    std::vector<Engine::Handle<UIPopup>> popups;
    Engine::Handle<UIShade> modalShade;
    Engine::Handle<UIModal> generalModal;
    Engine::Handle<UIModal> communicatingModal;
    Engine::Handle<UIModal> systemModal;
    // The screen of each navigation state, initialised (and preloaded) in this order.
    std::vector<NavMap> navMap;
    std::vector<Engine::Handle<UINavButton>> navButtons;
    Engine::Handle<Engine::GameObject> blockInteractionCanvas;
    Engine::Handle<StoryScreen> screenStory;
    Engine::Handle<ParticleTrigger> perksAvailableEffect;
    Engine::Handle<UIScreen> activeScreen;
    Engine::Handle<UIScreen> previousScreen;

    UIController() = default;
    UIController(const UIController& other);

    // The live controller of the menu scene; null without one.
    static UIController* instance() { return instance_.get(); }

    // ---- popups ----
    void ShowPopup(UIPopup& popup);
    void HidePopup();
    bool IsActivePopup(const UIPopup& popup) const { return _activePopup.get() == &popup; }
    UIPopup* activePopup() const { return _activePopup.get(); }
    // The first popup of `popups` that is a T; null when none is.
    template <class T>
    T* FindPopup() const
    {
        for (const auto& popup : popups)
        {
            if (auto* found = dynamic_cast<T*>(popup.get()))
            {
                return found;
            }
        }
        return nullptr;
    }
    void ShowPopupShade();
    void HidePopupShade();
    // The announcement of a newly unlocked chapter; `onClose` runs whenever it hides.
    void ShowChapterUnlockedPopup(std::shared_ptr<Constants::ChapterDef> chapterDef,
                                  std::function<void()> onClose);
    void ShowPurchasesRestoredPopup();

    // ---- modals ----
    void ShowModal(const std::string& context, const UIModal::Params& params);
    void HideModal(const std::string& context);
    void ShowSystemModal(const std::string& context, const UIModal::Params& params);
    void HideSystemModal(const std::string& context);
    // Refills the system dialog in place while it shows; otherwise nothing (nothing waits).
    void ConfigureSystemModal(const std::string& context, const UIModal::Params& params);
    void ShowCommunicatingModal();
    void HideCommunicatingModal();
    void ShowModalShade();
    // Only once every dialog is hiding.
    void HideModalShade();
    const ModalQueue& generalModalQueue() const { return _generalModalQueue; }
    const ModalQueue& systemModalQueue() const { return _systemModalQueue; }

    // ---- navigation ----
    NavState currentState() const { return _navState; }
    bool isInTransition() const;
    // Starts a change to that state's screen (stopping one still running); the current state
    // is ignored.
    void NavPressed(NavState state);
    Engine::Routine ChangeScreens(NavState state);
    // The first entry of that state; an empty one when none.
    NavMap GetNavMap(NavState state) const;
    static std::string_view NavStateName(NavState state);
    // The store, and with the store switched on the store scrolled to its cash or gold.
    void NavStorePressed();
    void ShowStoreCash();
    void ShowStoreGold();
    // Opens the store scrolled at once to the grid of `type`; nothing while the store is off
    // or the menu has no store screen.
    void ShowStoreAt(Constants::ProductType type);
    // The state of that name; nothing for an unknown one.
    static std::optional<NavState> ParseNavState(std::string_view name);

    // ---- start-up chain ----
    void StartUI() override;
    void CheckVersionUpgradePopup();
    void CheckSavedDataPopup();
    void StartupDone();
    void ShowInitialScreen();
    bool NewlyUnlocked(std::size_t chapterIndex) const;
    // On the first initial screen after a run of this process: the review request, when the
    // profile has one and an unlocked chapter qualifies.
    bool HandleRequestReview();
    bool startingUp() const { return _startingUp; }
    // Plays the comic on the story screen during the first load only; otherwise (or without a
    // story screen) nothing plays and the handle is empty.
    Engine::RoutineHandle ShowStoryScreen(std::string comic) override;

    // ---- other ----
    void AllowInteractionToggle(bool allow);
    // Tells the player that a perk can be bought.
    void ShowPerkAvailableEffect();
    void MeasureCPUPerformance();
    bool fastDevice() const { return _fastDevice; }

    // ---- navigation bars and the active screen ----
    void ShowNAV(bool instant);
    void HideNAV(bool instant);
    // Whether the bars' energy refill button shows.
    bool NavEnergyButtonShowing() const;
    void OnNetworkError();

    // Scene keys: nav, popupShade, modalShade, generalModal, communicatingModal, systemModal,
    // blockInteractionCanvas, screenStory, perksAvailableEffect (child paths), popups and navButtons (';'-separated child paths),
    // navMap (';'-separated State=path entries, e.g. "Play=Screens/Play").
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    void Show(UIModal* modal, ModalQueue& queue, const std::string& context,
              const UIModal::Params& params);
    void Hide(UIModal* modal, ModalQueue& queue, const std::string& context);
    Engine::Routine StartRoutineBody();
    Engine::Routine StartUIWhenInited();
    void HandleBackKey();
    void AskQuit();

    static inline Engine::Handle<UIController> instance_;
    Engine::Handle<UIPopup> _activePopup;
    ModalQueue _generalModalQueue;
    ModalQueue _systemModalQueue;
    NavState _navState = NavState::None;
    Engine::RoutineHandle _changeScreenCoroutine;
    bool _startingUp = false;
    bool elementsInited_ = false;
    std::int32_t _fastConsecutiveFrames = 0;
    bool _fastDevice = false;
    std::vector<Kv4::ListenerList<NavState>::Handle> navListeners_;
    std::string paths_[9];
    std::string popupPaths_;
    std::string navMapText_;
    std::string navButtonPaths_;
};

}  // namespace Ostrel::UIComponent
