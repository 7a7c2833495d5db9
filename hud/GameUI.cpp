/*
 * Opens and closes the panels shown during a run and passes their results back to the caller.
 * SetSceneProperty stores a path per panel, Awake resolves the paths and registers this object as
 * the level's UI source, and SetupStart puts panels into their starting state. Screens that need
 * an answer run as routines: a callback writes the answer into a shared value, and the routine
 * waits on that value. One general modal serves several contexts in turn through a queue and
 * shares its shade with the busy modal. The lost-connection check uses the same modal and is
 * cancelled by a flag.
 */
#include "hud/GameUI.h"

#include <algorithm>
#include <utility>

#include "data/ChapterDef.h"
#include "data/GameDataManager.h"
#include "data/TextBible.h"
#include "data/ToolDefs.h"
#include "frontend/TextHelper.h"
#include "game/EnemyServices.h"
#include "game/GameController.h"

namespace FE
{
namespace
{
// Indexed by PartKey, so the order must match the enum in the header: entry 2, "generalModal",
// fills parts_[GeneralModal]. A part inserted in only one of the two lists shifts the paths of the
// parts after it.
constexpr std::string_view kPartKeys[GameUI::kPartCount] = {
    "overlayLoading",
    "modalShade",
    "generalModal",
    "communicatingModal",
    "epilogueGameOver",
    "epilogueGameOverScavenger",
    "epilogueGameOverTurret",
    "epilogueWaveClear",
    "epilogueStageClear",
    "epilogueChapterClear",
    "intro",
    "introReserved",
    "screenWheel",
    "screenTools",
    "toolsUpgradeScreen",
    "cheatScreenTools",
    "waveCompleteScreen",
    "screenRestart",
    "screenEndOfStage",
    "screenEndOfChapter",
    "screenStory",
};
}  // namespace

// Copies the paths but not the resolved parts, which belong to the other object's children; the
// copy's own Awake looks them up again. The modal queue and the connection flag start empty and
// false.
GameUI::GameUI(const GameUI& other) : Engine::Component(other)
{
    for (std::size_t i = 0; i < parts_.size(); ++i)
    {
        parts_[i].path = other.parts_[i].path;
    }
}

// Only stores the path. Nothing is looked up until Awake, so a path set after that has no effect
// on a part already resolved. An unknown key returns false and changes nothing.
bool GameUI::SetSceneProperty(std::string_view key, std::string_view value)
{
    for (std::size_t i = 0; i < parts_.size(); ++i)
    {
        if (key == kPartKeys[i])
        {
            parts_[i].path = std::string(value);
            return true;
        }
    }
    return false;
}

void GameUI::Awake()
{
    instance_ = this;
    GameFlow::LevelUi::SetSource(this);
    for (auto& p : parts_)
    {
        p.Resolve(*this);
    }
}

void GameUI::OnDestroy()
{
    // Both registrations are cleared only if they still point here. When a second GameUI has woken
    // before this one is destroyed, its registration stays in place.
    if (instance_.get() == this)
    {
        instance_ = nullptr;
    }
    if (GameFlow::LevelUi::Source() == this)
    {
        GameFlow::LevelUi::SetSource(nullptr);
    }
}

// ---- panels --------------------------------------------------------------------------------

void GameUI::SetupStart()
{
    for (PartKey key : {EpilogueChapterClear, EpilogueGameOver, EpilogueGameOverScavenger,
                        EpilogueStageClear, EpilogueWaveClear})
    {
        parts_[key].SetActive(false);
    }
    // The banners are switched through their own component, as ShowProtect does, and not through
    // the part.
    for (PartKey key : {Intro, IntroReserved})
    {
        if (InRunBanner* banner = Get<InRunBanner>(key))
        {
            banner->SetActive(false);
        }
    }
    for (PartKey key :
         {OverlayLoading, ScreenStory, ScreenEndOfStage, ScreenEndOfChapter, ScreenRestart,
          ScreenTools, ScreenWheel, CheatScreenTools, WaveCompleteScreen, ToolsUpgradeScreen})
    {
        parts_[key].SetActive(false);
    }
    // The shade and the two modals are prepared by Init instead of being switched off, because
    // they are later driven by Show and Hide.
    for (PartKey key : {ModalShadePart, GeneralModal, CommunicatingModal})
    {
        if (InRunElement* element = Get<InRunElement>(key))
        {
            element->Init();
        }
    }
    // A check still in its delay reads this flag when it wakes, so clearing it here keeps a check
    // from an earlier start from opening the dialog.
    _checkingConnection = false;
}

void GameUI::SetLoadingOverlay(bool enabled)
{
    parts_[OverlayLoading].SetActive(enabled);
}

void GameUI::ShowProtect(bool show)
{
    // Turkish has a banner of its own; the other languages share Intro. The choice is made again
    // on each call, so showing and hiding reach the same banner only while the language stays the
    // same.
    const PartKey key = TextBible::GetUserLanguageCode() == "tr" ? IntroReserved : Intro;
    if (InRunBanner* banner = Get<InRunBanner>(key))
    {
        banner->SetActive(show);
    }
}

// Switches the panel on before its Show starts the animation routine. If the part has no epilogue
// component, the caller gets an empty handle and so has no routine to wait for.
Engine::RoutineHandle GameUI::ShowEpilogue(PartKey key)
{
    parts_[key].SetActive(true);
    InRunEpilogue* panel = Get<InRunEpilogue>(key);
    return panel != nullptr ? panel->Show() : Engine::RoutineHandle();
}

Engine::RoutineHandle GameUI::ShowWaveClear()
{
    return ShowEpilogue(EpilogueWaveClear);
}

Engine::RoutineHandle GameUI::ShowStageClear()
{
    return ShowEpilogue(EpilogueStageClear);
}

Engine::RoutineHandle GameUI::ShowChapterClear()
{
    return ShowEpilogue(EpilogueChapterClear);
}

Engine::RoutineHandle GameUI::ShowGameOver()
{
    switch (GameDataManager::gameMode())
    {
        case GameMode::Scamperoo:
            return ShowEpilogue(EpilogueGameOverScavenger);
        case GameMode::VanTurret:
            return ShowEpilogue(EpilogueGameOverTurret);
        case GameMode::Regular:
            break;
    }
    // Reached by the regular mode through its break, and also by a mode value that the switch does
    // not list.
    return ShowEpilogue(EpilogueGameOver);
}

void GameUI::HideGameOver()
{
    parts_[EpilogueGameOver].SetActive(false);
    parts_[EpilogueGameOverScavenger].SetActive(false);
}

Engine::RoutineHandle GameUI::ShowStoryScreen(std::string comic)
{
    parts_[ScreenStory].SetActive(true);
    InRunStory* story = Get<InRunStory>(ScreenStory);
    return story != nullptr ? story->Show(comic) : Engine::RoutineHandle();
}

// The callback goes to the screen, which decides when to run it. If the part has no results
// component, the callback is dropped without being called. The stage and chapter screens below
// follow the same pattern.
void GameUI::ShowEndOfWaveScreen(std::function<void()> callback)
{
    parts_[WaveCompleteScreen].SetActive(true);
    if (InRunResults* screen = Get<InRunResults>(WaveCompleteScreen))
    {
        screen->Show(std::move(callback));
    }
}

void GameUI::ShowEndOfStageScreen(std::function<void()> callback)
{
    parts_[ScreenEndOfStage].SetActive(true);
    if (InRunResults* screen = Get<InRunResults>(ScreenEndOfStage))
    {
        screen->Show(std::move(callback));
    }
}

// Expects the end-of-stage screen to have been opened already: it passes the news on but does not
// switch the screen on.
void GameUI::ShowNextStageReady()
{
    if (InRunResults* screen = Get<InRunResults>(ScreenEndOfStage))
    {
        screen->SetStageReady();
    }
}

void GameUI::ShowChapterSummaryScreen(std::function<void()> callback)
{
    parts_[ScreenEndOfChapter].SetActive(true);
    if (InRunResults* screen = Get<InRunResults>(ScreenEndOfChapter))
    {
        screen->Show(std::move(callback));
    }
}

// ---- tools, wheel, continue ----------------------------------------------------------------

void GameUI::ApplyTool(std::shared_ptr<const Constants::ToolDef> tool)
{
    if (!tool)
    {
        return;
    }
    // A tool discarded on use is never offered to AddTool, so the run does not hold it and it can
    // be applied again each time it is won.
    if (tool->discardOnUse)
    {
        tool->Apply();
        return;
    }
    // AddTool both records the tool and decides whether it counts. Calling Apply without its
    // consent would give the effect of a tool the run has refused.
    if (GameDataManager::instance()->AddTool(tool))
    {
        tool->Apply();
    }
}

Engine::RoutineHandle GameUI::ShowToolSelection()
{
    return StartRoutine(ToolSelection());
}

Engine::Routine GameUI::ToolSelection()
{
    // Shared with the screen's callback, which may come after this routine was stopped. The
    // waits read it through a plain pointer: the compiler mis-destroys awaited temporaries that
    // own a shared pointer.
    const auto chosen = std::make_shared<bool>(false);
    parts_[ScreenTools].SetActive(true);
    if (InRunToolChoice* screen = Get<InRunToolChoice>(ScreenTools))
    {
        screen->Show(
            [chosen](std::shared_ptr<const Constants::ToolDef> tool)
            {
                // Applied before the flag is set, so the run already has the tool when the waiting
                // routine goes on. ApplyTool is static and the lambda captures only the flag, so
                // this also works after the GameUI is gone.
                ApplyTool(std::move(tool));
                *chosen = true;
            });
    }
    const bool* done = chosen.get();
    co_await Engine::WaitUntil{[done] { return *done; }};
}

Engine::RoutineHandle GameUI::ShowWheel(std::any wheelDef, int selected)
{
    return StartRoutine(Wheel(std::move(wheelDef), selected));
}

// Unlike the tool choice, the prize is applied by the routine itself after the wait. If the
// routine is stopped while the wheel turns, a late report only fills the shared value and no tool
// is applied.
Engine::Routine GameUI::Wheel(std::any wheelDef, int selected)
{
    // The optional separates "no report yet" from a report with an empty text, which also ends the
    // wait.
    const auto outcome = std::make_shared<std::optional<std::string>>();
    parts_[ScreenWheel].SetActive(true);
    if (InRunWheel* screen = Get<InRunWheel>(ScreenWheel))
    {
        screen->Show(wheelDef, selected, [outcome](const std::string& text) { *outcome = text; });
    }
    const std::optional<std::string>* reported = outcome.get();
    co_await Engine::WaitUntil{[reported] { return reported->has_value(); }};
    // Cash and gold prizes report "done", which names no tool.
    ApplyTool(Constants::FindToolById(**outcome, 0));
}

Engine::RoutineHandle GameUI::ShowEndlessRestart(
    std::function<void(GameStateManager::RestartMode)> onModeSelected)
{
    return StartRoutine(EndlessRestart(std::move(onModeSelected)));
}

Engine::Routine GameUI::EndlessRestart(
    std::function<void(GameStateManager::RestartMode)> onModeSelected)
{
    using Mode = GameStateManager::RestartMode;
    // None stands for "no choice yet". A screen that reported None would leave the routine
    // waiting, so a real choice must be another mode.
    const auto mode = std::make_shared<Mode>(Mode::None);
    parts_[ScreenRestart].SetActive(true);
    if (InRunRestart* screen = Get<InRunRestart>(ScreenRestart))
    {
        screen->Show([mode](Mode chosen) { *mode = chosen; });
    }
    const Mode* current = mode.get();
    co_await Engine::WaitUntil{[current] { return *current != Mode::None; }};
    if (onModeSelected)
    {
        onModeSelected(*mode);
    }
}

// ---- modals --------------------------------------------------------------------------------

void GameUI::ShowModal(const std::string& context, const ModalParams& modalParams)
{
    InRunModal* modal = Get<InRunModal>(GeneralModal);
    if (modal == nullptr)
    {
        return;
    }
    // While the dialog is up, requests line up behind it. With A showing, requests B, C and B
    // again leave the queue as B, C. The check covers only waiting contexts, so a second request
    // for A itself is queued too and comes up after A is hidden.
    if (modal->isShowing())
    {
        // A context already waiting keeps its first request.
        if (!IsQueued(context))
        {
            _generalModalQueue.emplace_back(context, modalParams);
        }
        return;
    }
    ShowModalShade();
    modal->Configure(context, modalParams);
    modal->Show(false);
}

// Closes the context if it is the one showing, otherwise removes it from the queue. With A showing
// and B, C waiting, hiding C leaves B in the queue, hiding A then puts B into the dialog, and
// hiding B closes it.
void GameUI::HideModal(const std::string& context)
{
    InRunModal* modal = Get<InRunModal>(GeneralModal);
    if (modal != nullptr && modal->isShowing() && modal->context() == context)
    {
        if (!_generalModalQueue.empty())
        {
            // The oldest request takes the dialog over in place: no hide and show animation.
            auto next = _generalModalQueue.begin();
            // Context and parameters are taken out before the erase, which destroys the entry and
            // invalidates the iterator.
            const std::string nextContext = next->first;
            const ModalParams params = std::move(next->second);
            _generalModalQueue.erase(next);
            modal->Configure(nextContext, params);
            return;
        }
        // The dialog is hidden first because HideModalShade leaves the shade up for as long as the
        // dialog reports that it is showing.
        modal->Hide(false);
        HideModalShade();
        return;
    }
    std::erase_if(_generalModalQueue,
                  [&context](const auto& entry) { return entry.first == context; });
}

bool GameUI::IsQueued(std::string_view context) const
{
    return std::any_of(_generalModalQueue.begin(), _generalModalQueue.end(),
                       [context](const auto& entry) { return entry.first == context; });
}

void GameUI::ShowModalShade()
{
    InRunElement* shade = Get<InRunElement>(ModalShadePart);
    if (shade != nullptr && shade->isHiding())
    {
        shade->Show(true);
    }
}

void GameUI::HideModalShade()
{
    InRunElement* shade = Get<InRunElement>(ModalShadePart);
    if (shade == nullptr || !shade->isShowing())
    {
        return;
    }
    // The shade is shared, so it goes only when neither modal needs it. If the busy modal closes
    // over an open dialog, the shade stays for the dialog.
    const InRunElement* busy = Get<InRunElement>(CommunicatingModal);
    const InRunElement* general = Get<InRunElement>(GeneralModal);
    if ((busy == nullptr || !busy->isShowing()) && (general == nullptr || !general->isShowing()))
    {
        shade->Hide(false);
    }
}

void GameUI::ShowCommunicatingModal()
{
    InRunElement* busy = Get<InRunElement>(CommunicatingModal);
    if (busy == nullptr || busy->isShowing())
    {
        return;
    }
    ShowModalShade();
    busy->Show(false);
}

void GameUI::HideCommunicatingModal()
{
    if (InRunElement* busy = Get<InRunElement>(CommunicatingModal))
    {
        busy->Hide(false);
    }
    // Runs even without a busy modal; HideModalShade decides for itself whether the shade may go.
    HideModalShade();
}

// ---- interstitials -------------------------------------------------------------------------

bool GameUI::CanShowInterstitial(const std::string& placementID) const
{
    GameController* level = GameController::instance();
    // The horde is read only when the level has a spawner. The return below tests each pointer
    // before using it, so a missing level, horde or advert service simply means no advert.
    const GameFlow::HordeInfo* horde =
        level != nullptr && level->hasSpawner() ? level->Horde() : nullptr;
    const InRunAdverts* ads = InRunAdverts::Source();
    return horde != nullptr && horde->ShowInterstitial() && ads != nullptr &&
           ads->AreInterstitialsEnabled() && ads->IsInterstitialAvailable(placementID);
}

Engine::RoutineHandle GameUI::TryShowInterstitial(std::string placementID,
                                                  std::function<void(bool)> callback)
{
    return StartRoutine(TryShowInterstitialRoutine(std::move(placementID), std::move(callback)));
}

// The parameters are taken by value because a coroutine keeps its own copies across the wait,
// while references could outlive the caller's strings.
Engine::Routine GameUI::TryShowInterstitialRoutine(std::string placementID,
                                                   std::function<void(bool)> callback)
{
    if (!CanShowInterstitial(placementID))
    {
        if (callback)
        {
            callback(false);
        }
        co_return;
    }
    InRunAdverts* ads = InRunAdverts::Source();
    const auto waiting = std::make_shared<bool>(true);
    // Set before ShowInterstitial so that a state reported during that call is not missed. Only a
    // close or failure of this placement ends the wait; reports for other placements are ignored.
    ads->SetInterstitialStateCallback(
        [waiting, placementID](InRunAdverts::AdState state, const std::string& placement)
        {
            if ((state == InRunAdverts::AdState::Closed ||
                 state == InRunAdverts::AdState::Failed) &&
                placement == placementID)
            {
                *waiting = false;
            }
        });
    ads->ShowInterstitial(placementID);
    const bool* open = waiting.get();
    co_await Engine::WaitWhile{[open] { return *open; }};
    // The service may have gone while the advert played.
    if (InRunAdverts* now = InRunAdverts::Source())
    {
        now->LoadInterstitial();
        now->SetInterstitialStateCallback(nullptr);
    }
    if (callback)
    {
        callback(true);
    }
}

// ---- lost connection -----------------------------------------------------------------------

void GameUI::StartCheckLoseConnection()
{
    _checkingConnection = true;
    StartRoutine(CheckLoseConnection());
}

// Takes the dialog down, or out of the queue if it is still waiting there. The routine itself is
// not stopped: it finds the flag cleared after its delay and leaves.
void GameUI::StopCheckLoseConnection()
{
    HideModal(std::string(kLostConnectionContext));
    _checkingConnection = false;
}

Engine::Routine GameUI::CheckLoseConnection()
{
    co_await Engine::WaitForSecondsRealtime{kLostConnectionDelay};
    // Tested after the delay, not before, so a connection that returns within the 4 seconds never
    // brings the dialog up.
    if (!_checkingConnection)
    {
        co_return;
    }
    // Overlapping checks show the dialog once: a second request would wait in the queue and
    // come back up when the stop hides the first.
    const std::string context(kLostConnectionContext);
    const InRunModal* modal = Get<InRunModal>(GeneralModal);
    if ((modal != nullptr && modal->isShowing() && modal->context() == context) ||
        IsQueued(context))
    {
        co_return;
    }
    ModalParams request;
    request.message = FE::TextHelper::GetGeneralText(kLostConnectionText);
    ShowModal(context, request);
}

}  // namespace FE
