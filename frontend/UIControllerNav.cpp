// The menu controller's navigation between screens, its per-frame step (back key, screen and
// bar updates, frame pacing) and the start-up chain that ends in the initial screen.
#include "data/ChapterDef.h"
#include "data/GameDataManager.h"
#include "data/GameGlobals.h"
#include "frontend/ChapterScreens.h"
#include "frontend/SmallPopups.h"
#include "frontend/TextHelper.h"
#include "frontend/UIController.h"
#include "frontend/UINavButton.h"
#include "frontend/UIStoreScreen.h"
#include "meta/MatchDescription.h"
#include "meta/MetaAnalytics.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/Time.h"
#include "platform/input/Input.h"
#include "services/DataSection.h"

namespace Ostrel::UIComponent
{
namespace
{
// One sixtieth of a second, about 16.7 ms: a frame has to beat the target rate, not just meet it,
// to count as fast.
constexpr float kFastFrameSeconds = 1.0f / UIController::TARGET_FRAME_RATE;

// A missing or destroyed element counts as not showing, and so does one that has begun to hide,
// because Hide clears the showing flag before any animation ends.
bool ShowingElement(const UIElement* e)
{
    return e != nullptr && e->isShowing();
}
}  // namespace

// These names are the scene's spelling of the states as well, since ParseNavState compares against
// them, so renaming one changes which text is accepted.
std::string_view UIController::NavStateName(NavState state)
{
    switch (state)
    {
        case NavState::Play: return "Play";
        case NavState::Perks: return "Perks";
        case NavState::Options: return "Options";
        case NavState::Debug: return "Debug";
        case NavState::None: return "None";
        case NavState::Store: return "Store";
    }
    // Reached for a value outside the enum, such as one made by a cast; it reads as None rather
    // than leaving the result undefined.
    return "None";
}

// Tries each state's name in turn and matches exactly, case included. The text "None" gives
// NavState::None, which differs from the empty result for an unknown name.
std::optional<UIController::NavState> UIController::ParseNavState(std::string_view name)
{
    // Walks the values from 0 to Store, so the enum must stay without gaps and Store must stay its
    // highest value; a state added after it would not be found.
    for (int s = 0; s <= static_cast<int>(NavState::Store); ++s)
    {
        if (NavStateName(static_cast<NavState>(s)) == name)
        {
            return static_cast<NavState>(s);
        }
    }
    return std::nullopt;
}

// ---- navigation ------------------------------------------------------------------------------

bool UIController::isInTransition() const
{
    const UIScreen* screen = activeScreen.get();
    // Having no active screen counts as a transition, as before the first screen is shown or after
    // a change to a state without one.
    return screen == nullptr || screen->inTransition();
}

UIController::NavMap UIController::GetNavMap(NavState state) const
{
    for (const NavMap& entry : navMap)
    {
        if (entry.state == state)
        {
            return entry;
        }
    }
    // Keeps the requested state and leaves the screen handle empty, so callers test the handle and
    // not the state to learn whether an entry exists.
    return NavMap{state, {}};
}

void UIController::NavPressed(NavState state)
{
    // ChangeScreens sets _navState before it waits for anything, so a second press for the same
    // target is ignored even while that screen is still loading.
    if (state == _navState)
    {
        return;
    }
    // The running change is stopped before the next one starts; otherwise both could show their
    // screen and the slower one would end up as activeScreen.
    StopRoutine(_changeScreenCoroutine);
    _changeScreenCoroutine = StartRoutine(ChangeScreens(state));
}

void UIController::NavStorePressed()
{
    NavPressed(NavState::Store);
}

void UIController::ShowStoreCash()
{
    ShowStoreAt(Constants::ProductType::Cash);
}

void UIController::ShowStoreGold()
{
    ShowStoreAt(Constants::ProductType::Gold);
}

void UIController::ShowStoreAt(Constants::ProductType type)
{
    UIStoreScreen* store = UIStoreScreen::instance();
    // All three conditions are checked before navigating, so a refused request leaves the current
    // screen alone.
    if (!Constants::GameGlobals::showStore || store == nullptr || !GetNavMap(NavState::Store).screen)
    {
        return;
    }
    NavPressed(NavState::Store);
    // Runs even when NavPressed ignored the request because the store is already the current
    // state, so asking for gold while looking at cash still scrolls.
    store->ScrollToGrid(type, true);
}

void UIController::ShowPurchasesRestoredPopup()
{
    if (PurchasesRestoredPopup* popup = FindPopup<PurchasesRestoredPopup>())
    {
        ShowPopup(*popup);
    }
}

// Hides the old screen, announces the new state, waits until the next screen is loaded and
// prepared, then shows it. It can be stopped at any wait, and NavPressed does so when another
// state is chosen; activeScreen then still names the old screen, which the following change hides
// again.
Engine::Routine UIController::ChangeScreens(NavState state)
{
    previousScreen = activeScreen;
    if (UIScreen* old = activeScreen.get())
    {
        // A screen still moving is hidden at once instead of starting a second animation; one at
        // rest plays its normal hide.
        old->Hide(old->inTransition());
    }
    _navState = state;
    // Raised before the waits below, so the navigation buttons follow the press at once even if
    // the screen needs several frames to load.
    navStateChange.Raise(state);
    const Engine::Handle<UIScreen> next = GetNavMap(state).screen;
    // The handle is tested again each frame, so a screen destroyed while loading ends the wait
    // instead of being dereferenced.
    while (next && next->needsToPreload())
    {
        co_await Engine::NextFrame{};
    }
    if (UIScreen* screen = next.get())
    {
        co_await screen->PreShow();
    }
    // Looked up again because the screen may have been destroyed while PreShow was suspended; a
    // pointer kept across the wait could dangle.
    if (UIScreen* screen = next.get())
    {
        screen->Show(false);
    }
    // Assigned after Show, so until here the per-frame update and the back key still work with the
    // old screen.
    activeScreen = next;
    MetaAnalytics::ReportEnterScreen();
    // Marks the change as finished, so the next NavPressed has no old routine to stop.
    _changeScreenCoroutine = {};
}

void UIController::OnEnable()
{
    for (const auto& button : navButtons)
    {
        const Engine::Handle<UINavButton> target = button;
        // The listener list is static and outlives this controller, so each registration is kept
        // for OnDisable to remove. The button is captured as a handle because it may be destroyed
        // while still registered.
        navListeners_.push_back(navStateChange.Add(
            [target](NavState state)
            {
                if (UINavButton* b = target.get())
                {
                    b->StateChange(state);
                }
            }));
    }
}

void UIController::OnDisable()
{
    for (const auto handle : navListeners_)
    {
        navStateChange.Remove(handle);
    }
    // Emptied so that enabling again starts a fresh set and a later disable does not remove old
    // handles twice.
    navListeners_.clear();
}

// ---- per frame -------------------------------------------------------------------------------

void UIController::Update()
{
    // While the start-up chain runs there is no back key handling, screen update or frame
    // measuring; its popups move it on through their own callbacks.
    if (_startingUp)
    {
        return;
    }
    // The system and busy dialogs swallow the back key: while either shows, the press reaches
    // nothing beneath it.
    if (Input::System::backKeyDown() && !ShowingElement(systemModal.get()) &&
        !ShowingElement(communicatingModal.get()))
    {
        HandleBackKey();
    }
    const FE::Core* core = FE::Core::instance();
    if (core != nullptr && core->ready)
    {
        const float dt = Engine::Time::deltaTime();
        if (UIScreen* screen = activeScreen.get())
        {
            screen->ScreenUpdate(dt);
        }
        if (UINav* bars = nav.get())
        {
            bars->UpdateNav(dt);
        }
    }
    MeasureCPUPerformance();
    if (_fastDevice)
    {
        // Gives up 2 ms of each frame once the device has proved fast.
        Engine::Time::SleepMilliseconds(2);
    }
}

// Offers the press to the topmost layer first: general dialog, then popup, then screen. One press
// does one thing, so closing a popup does not also leave the screen.
void UIController::HandleBackKey()
{
    // A dialog that returns false has not used the press, and it then passes on to the popup and
    // the screen.
    if (UIModal* modal = generalModal.get();
        modal != nullptr && modal->isShowing() && modal->OnBackButtonPressed())
    {
        return;
    }
    if (ShowingElement(_activePopup.get()))
    {
        HidePopup();
        return;
    }
    // During a change the old screen is already hiding, so the press is dropped rather than
    // starting another change or the quit question.
    if (!ShowingElement(activeScreen.get()))
    {
        return;
    }
    if (_navState != NavState::Play)
    {
        NavPressed(NavState::Play);
    }
    else
    {
        AskQuit();
    }
}

void UIController::AskQuit()
{
    const std::string context(kAskQuitContext);
    UIModal::Params params;
    params.title = FE::TextHelper::FormatEndlessText("HUD_OPTIONS_QUIT_CONFIRM_TITLE");
    params.message = FE::TextHelper::FormatEndlessText("HUD_OPTIONS_QUIT_CONFIRM_INFO");
    const Engine::Handle<UIController> self(this);
    // The dialog keeps these actions beyond this call, so they hold a handle to the controller and
    // their own copy of the context, under which the request is shown and hidden.
    params.onPositveAction = [self, context]
    {
        if (UIController* menu = self.get())
        {
            menu->HideModal(context);
        }
        // The hook may be empty, and calling an empty std::function would throw; the dialog has
        // been closed by then either way.
        if (quitApplication)
        {
            quitApplication();
        }
    };
    params.onNegativeAction = [self, context]
    {
        if (UIController* menu = self.get())
        {
            menu->HideModal(context);
        }
    };
    ShowModal(context, params);
}

// Looks for an unbroken run of fast frames: twelve are not enough, the thirteenth sets the mark.
// One slow frame restarts the count but leaves a mark already set.
void UIController::MeasureCPUPerformance()
{
    if (Engine::Time::unscaledDeltaTime() < kFastFrameSeconds)
    {
        if (++_fastConsecutiveFrames > FAST_FRAME_THRESHOLD)
        {
            _fastDevice = true;
        }
    }
    else
    {
        _fastConsecutiveFrames = 0;
    }
}

void UIController::AllowInteractionToggle(bool allow)
{
    if (Engine::GameObject* block = blockInteractionCanvas.get())
    {
        // The canvas blocks input while it is active, hence the inversion.
        block->SetActive(!allow);
    }
}

// ---- start-up chain --------------------------------------------------------------------------

// A core returning from a level can be ready before this controller has started: the chain
// waits for the elements it shows.
void UIController::StartUI()
{
    if (elementsInited_)
    {
        CheckVersionUpgradePopup();
    }
    else
    {
        StartRoutine(StartUIWhenInited());
    }
}

Engine::Routine UIController::StartUIWhenInited()
{
    co_await Engine::WaitUntil{[this] { return elementsInited_; }};
    CheckVersionUpgradePopup();
}

// First link of the chain. Without a profile, a pending notice or the popup it goes straight on to
// the saved-data check; otherwise the popup's callback carries the chain on, so the chain depends
// on that callback running.
void UIController::CheckVersionUpgradePopup()
{
    PlayerProfile* profile = PlayerProfile::instance();
    VersionUpgradePopup* popup = FindPopup<VersionUpgradePopup>();
    if (profile == nullptr || !profile->showUpgradePopup || popup == nullptr)
    {
        CheckSavedDataPopup();
        return;
    }
    const Engine::Handle<UIController> self(this);
    popup->Configure(
        [self]
        {
            if (UIController* menu = self.get())
            {
                menu->CheckSavedDataPopup();
            }
        });
    ShowPopup(*popup);
    profile->SetUpgradePopupSeen();
}

// Second link: offers to resume a saved run, or goes on to the initial screen when there is
// nothing usable to offer.
void UIController::CheckSavedDataPopup()
{
    const PlayerProfile* profile = PlayerProfile::instance();
    const Kv4::DataSection* saved = profile != nullptr ? profile->savedGameData() : nullptr;
    std::int32_t version = 0;
    std::int32_t chapterId = 0;
    if (saved != nullptr)
    {
        saved->Get("version", version, 0);
        saved->Get("chapterID", chapterId, 0);
    }
    ResumeSessionPopup* popup = FindPopup<ResumeSessionPopup>();
    // A missing chapterID reads as 0 and so counts as no save, as does a version of -1. A missing
    // version reads as 0 and does not rule the save out.
    if (saved == nullptr || version == -1 || chapterId <= 0 || popup == nullptr)
    {
        _startingUp = false;
        ShowInitialScreen();
        return;
    }
    const Engine::Handle<UIController> self(this);
    const auto confirm = [self]
    {
        UIController* menu = self.get();
        if (menu == nullptr)
        {
            return;
        }
        menu->HidePopup();
        GameDataManager* run = GameDataManager::instance();
        // A refused start resumes nothing: the menu goes on as it would have without the offer.
        run->LoadSavedData(
            [self, first = firstLoad]
            {
                // The callback may come during LoadSavedData or later. StartupDone clears
                // _startingUp, so this test and the one after the load keep the initial screen
                // from being opened twice.
                if (UIController* m = self.get(); m != nullptr && m->_startingUp)
                {
                    // Puts back the value captured before the load, since a load under way clears
                    // firstLoad. If it was true, the menu again takes the first-load path.
                    firstLoad = first;
                    m->StartupDone();
                }
            });
        if (run->loadingSaveData())
        {
            // A run is on its way, so the menu that follows it must not count as the first load.
            // _startingUp stays set and keeps this menu idle meanwhile.
            firstLoad = false;
            return;
        }
        // A save that cannot be played was dropped: the menu goes on as after a decline.
        if (menu->_startingUp)
        {
            menu->StartupDone();
        }
    };
    const auto cancel = [self]
    {
        UIController* menu = self.get();
        if (menu == nullptr)
        {
            return;
        }
        menu->HidePopup();
        // The initial screen waits until the save has been cleared, because StartupDone is called
        // from the completion callback.
        GameDataManager::instance()->ClearSavedData(
            [self]
            {
                if (UIController* m = self.get())
                {
                    m->StartupDone();
                }
            });
    };
    if (popup->Configure(confirm, cancel))
    {
        ShowPopup(*popup);
    }
}

void UIController::StartupDone()
{
    _startingUp = false;
    ShowInitialScreen();
}

void UIController::ShowInitialScreen()
{
    const PlayerProfile* profile = PlayerProfile::instance();
    const std::int32_t stars = profile != nullptr ? profile->GetTotalStarsEarned() : 0;
    unlockedMissionsThisLoad.clear();
    if (!firstLoad)
    {
        for (std::size_t i = 0; i < Constants::ChapterDefs.size(); ++i)
        {
            // Compares against lastStarCount from the previous visit, so this loop has to finish
            // before that count is overwritten below.
            if (NewlyUnlocked(i))
            {
                unlockedMissionsThisLoad.push_back(Constants::ChapterDefs[i]->id);
            }
        }
    }
    else
    {
        HandleRequestReview();
    }
    lastStarCount = stars;
    NavPressed(NavState::Play);
    // Cleared last, because the branch above depends on it; later visits then look for newly
    // unlocked chapters instead.
    firstLoad = false;
}

bool UIController::HandleRequestReview()
{
    const PlayerProfile* profile = PlayerProfile::instance();
    RequestReviewPopup* popup = FindPopup<RequestReviewPopup>();
    if (!Matchmaking::matchDescription || profile == nullptr || !profile->RequestReview() ||
        popup == nullptr)
    {
        return false;
    }
    // One qualifying chapter is enough: the first that is active, unlocked, neither debug nor
    // tutorial, and at or above the minimum id opens the popup and ends the search.
    for (const auto& def : Constants::ChapterDefs)
    {
        if (def->debug || def->IsTutorial() || !def->active ||
            def->id < Constants::GameGlobals::reviewPopupMinChapter ||
            !profile->IsChapterUnlocked(def->id))
        {
            continue;
        }
        popup->Configure();
        ShowPopup(*popup);
        return true;
    }
    return false;
}

// Decides by two different rules: a special mission by the stars gained since the last visit, any
// other chapter by a first play of the one before it in the table.
bool UIController::NewlyUnlocked(std::size_t chapterIndex) const
{
    const PlayerProfile* profile = PlayerProfile::instance();
    const auto& defs = Constants::ChapterDefs;
    if (profile == nullptr || chapterIndex >= defs.size())
    {
        return false;
    }
    const Constants::ChapterDef& d = *defs[chapterIndex];
    if (d.specialMission)
    {
        const std::int32_t stars = profile->GetTotalStarsEarned();
        // True on the visit where the total crosses the threshold. With 30 stars needed, going
        // from 28 to 31 qualifies; on the next visit lastStarCount is 31 and it no longer does. A
        // threshold of 0 never qualifies.
        return d.active && d.starsForUnlock > 0 && stars >= d.starsForUnlock &&
               lastStarCount < d.starsForUnlock && profile->IsChapterUnlocked(d.id);
    }
    // The first two entries are not reported by this rule; the check also keeps the index below
    // from going under zero.
    if (chapterIndex < 2)
    {
        return false;
    }
    const Constants::ChapterDef& p = *defs[chapterIndex - 1];
    const PlayerProfile::ChapterInfo* before = profile->GetChapter(p.id);
    const PlayerProfile::ChapterInfo* own = profile->GetChapter(d.id);
    // The previous chapter must have been played exactly once and be the last one played, so
    // replaying it or returning from elsewhere does not report this chapter again. A chapter
    // without a record counts as unplayed.
    return before != nullptr && before->timesPlayed == 1 &&
           (own == nullptr || own->timesPlayed == 0) && profile->IsChapterUnlocked(d.id) &&
           profile->lastPlayedChapterId == p.id;
}

Engine::RoutineHandle UIController::ShowStoryScreen(std::string comic)
{
    StoryScreen* story = screenStory.get();
    if (!firstLoad || story == nullptr)
    {
        return {};
    }
    return story->Show(comic);
}
}  // namespace Ostrel::UIComponent
