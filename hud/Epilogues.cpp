/*
 * Drives a run's timed panels with routines and tweens, and switches the banner's texts by game
 * mode. Epilogue is the common base: Show calls the virtual Configure, which clears the alpha,
 * then activates the panel and starts DoShow; subclasses extend Configure and pass Awake and
 * unknown keys on to the base. WaveClearScreen works apart from it: its routine builds the list
 * while it is still invisible, then a tween sequence fades it in, crosses out the cleared row and
 * brings up the controls that lead to OnContinue.
 */
#include "hud/Epilogues.h"

#include <utility>

#include "data/GameDataManager.h"
#include "frontend/ScrollLists.h"
#include "frontend/TextHelper.h"
#include "platform/engine/PropertyText.h"
#include "platform/tween/Sequence.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/UITweens.h"

namespace FE
{
namespace
{
constexpr std::string_view kIntroKeys[] = {"defaultText", "scavengerText"};
constexpr std::string_view kEpilogueKeys[] = {"canvasGroup"};
constexpr std::string_view kScoreKeys[] = {"normalDisplay", "machineGunDisplay"};
constexpr std::string_view kWaveKeys[] = {"progress"};
constexpr std::string_view kWaveClearKeys[] = {
    "waveTitle",   "waveMarkerPrefab", "waveMarkerContainer", "readyButton",
    "tapAnywhere", "scrollFader",      "scrollRect",          "scrollSnapper"};

// Timing of the sequence in Scroll, in seconds from its start: the fade covers 0 to 0.3, the row
// is crossed out at 1 and the controls appear at 2.
constexpr float kScrollFadeSeconds = 0.3f;
constexpr float kCrossOutAt = 1.0f;
constexpr float kReadyAt = 2.0f;
}  // namespace

// ---- protect banner --------------------------------------------------------------------------

bool Intro::SetSceneProperty(std::string_view key, std::string_view value)
{
    return KeepPath(kIntroKeys, key, value);
}

void Intro::Awake()
{
    FindList("defaultText", defaultText);
    FindList("scavengerText", scavengerText);
}

void Intro::SetActive(bool show)
{
    gameObject()->SetActive(show);
    if (show)
    {
        Configure();
    }
}

void Intro::Configure()
{
    const bool chase = GameDataManager::gameMode() == GameMode::Scamperoo;
    for (const auto& text : defaultText)
    {
        InRunKit::SetActive(text, !chase);
    }
    for (const auto& text : scavengerText)
    {
        InRunKit::SetActive(text, chase);
    }
}

// ---- epilogues -------------------------------------------------------------------------------

bool Epilogue::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "waitTime")
    {
        return Engine::PropertyText::ReadNonNegative(value, waitTime);
    }
    if (key == "fadeInTime")
    {
        return Engine::PropertyText::ReadNonNegative(value, fadeInTime);
    }
    return KeepPath(kEpilogueKeys, key, value);
}

void Epilogue::Awake()
{
    Find("canvasGroup", canvasGroup);
}

Engine::RoutineHandle Epilogue::Show()
{
    Configure();
    gameObject()->SetActive(true);
    return StartRoutine(DoShow());
}

void Epilogue::Configure()
{
    InRunKit::SetAlpha(canvasGroup, 0.0f);
}

Engine::Routine Epilogue::DoShow()
{
    // The fade is started but not waited for, so it runs inside waitTime: with a fade of 0.5 and a
    // wait of 3, the panel is up for 3 seconds, not 3.5.
    if (UI::CanvasGroup* group = canvasGroup.get(); group != nullptr && fadeInTime > 0)
    {
        fade_ = UI::DoFade(*group, 1.0f, fadeInTime);
    }
    co_await Engine::WaitForSeconds{waitTime};
    gameObject()->SetActive(false);
}

bool ScoreEpilogue::SetSceneProperty(std::string_view key, std::string_view value)
{
    return KeepPath(kScoreKeys, key, value) || Epilogue::SetSceneProperty(key, value);
}

void ScoreEpilogue::Awake()
{
    // The base finds canvasGroup; without this call Configure would have no group to clear.
    Epilogue::Awake();
    Find("normalDisplay", normalDisplay);
    Find("machineGunDisplay", machineGunDisplay);
}

void ScoreEpilogue::Configure()
{
    const bool turret = GameDataManager::gameMode() == GameMode::VanTurret;
    InRunKit::SetActive(normalDisplay, !turret);
    InRunKit::SetActive(machineGunDisplay, turret);
    Epilogue::Configure();
}

bool WaveEpilogue::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "progressSeconds")
    {
        return Engine::PropertyText::ReadNonNegative(value, progressTweenDef.duration);
    }
    if (key == "progressDelay")
    {
        return Engine::PropertyText::ReadNonNegative(value, progressTweenDef.delay);
    }
    return KeepPath(kWaveKeys, key, value) || Epilogue::SetSceneProperty(key, value);
}

void WaveEpilogue::Awake()
{
    Epilogue::Awake();
    Find("progress", progress);
}

void WaveEpilogue::Configure()
{
    Epilogue::Configure();
    UI::Image* bar = progress.get();
    if (bar == nullptr || !bar->gameObject()->activeInHierarchy() || !bar->enabled())
    {
        return;
    }
    // A count of zero or less would make the divisions below meaningless.
    const int waves = InRunKit::WaveCount();
    if (waves <= 0)
    {
        return;
    }
    // A float index keeps the division from being cut to whole numbers. For index 2 of 5 waves the
    // bar starts at 0.4 and fills to 0.6; the last index, 4, fills it to 1.
    const float index = static_cast<float>(InRunKit::WaveIndex());
    bar->SetFillAmount(index / waves);
    // An earlier fill still running would compete with the new one for the same bar.
    fill_.Kill();
    fill_ = progressTweenDef.ApplySettings(
        UI::DoFillAmount(*bar, (index + 1) / waves, progressTweenDef.duration));
}

// ---- wave-clear list -------------------------------------------------------------------------

bool WaveClearScreen::SetSceneProperty(std::string_view key, std::string_view value)
{
    return KeepPath(kWaveClearKeys, key, value);
}

void WaveClearScreen::Awake()
{
    Find("waveTitle", waveTitle);
    Find("waveMarkerPrefab", waveMarkerPrefab);
    Find("waveMarkerContainer", waveMarkerContainer);
    Find("readyButton", readyButton);
    Find("tapAnywhere", tapAnywhere);
    Find("scrollFader", scrollFader);
    Find("scrollRect", scrollRect);
    Find("scrollSnapper", scrollSnapper);
    const Engine::Handle<WaveClearScreen> self(this);
    for (Engine::GameObject* control : {readyButton.get(), tapAnywhere.get()})
    {
        InRunKit::Bind(control,
                       [self]
                       {
                           if (WaveClearScreen* screen = self.get())
                           {
                               screen->OnContinue();
                           }
                       });
    }
}

void WaveClearScreen::Show(std::function<void()> callback)
{
    _callback = std::move(callback);
    gameObject()->SetActive(true);
    // The controls stay off and the list invisible until Scroll's sequence turns them on, so the
    // player can't go on early or see the list being built.
    InRunKit::SetActive(readyButton, false);
    InRunKit::SetActive(tapAnywhere, false);
    InRunKit::SetAlpha(scrollFader, 0.0f);
    InRunKit::SetText(waveTitle, TextHelper::FormatEndlessText("CONTINUE_WAVE_NUMBER",
                                                               InRunKit::WaveIndex() + 1));
    StartRoutine(Scroll());
}

Engine::Routine WaveClearScreen::Scroll()
{
    // Rows beyond the present wave count would otherwise stay visible from a longer list.
    InRunKit::DeactivateChildren(waveMarkerContainer.get());
    const int waves = InRunKit::WaveCount();
    const int current = InRunKit::WaveIndex();
    Engine::Handle<Engine::GameObject> cleared;
    for (int p = 0; p < waves; ++p)
    {
        Engine::GameObject* row = InRunKit::GetRow(
            static_cast<std::size_t>(p), waveMarkerPrefab.get(), waveMarkerContainer.get());
        // A missing row only shortens the list; the sequence below still runs, so the player can
        // go on.
        if (row == nullptr)
        {
            break;
        }
        // Counts down so that the last wave is on top: with 5 waves, row 0 is wave 4 and row 4 is
        // wave 0.
        const int wave = waves - 1 - p;
        if (InRunWaveMarker* marker = row->GetComponent<InRunWaveMarker>())
        {
            marker->Configure(wave);
        }
        if (wave == current)
        {
            cleared = row;
        }
    }
    // One frame passes before the jump to the top and another before the snap, so the snap starts
    // from the top position. The fader is still at alpha 0, so the jump is not seen.
    co_await Engine::NextFrame{};
    if (UI::ScrollRect* scroll = scrollRect.get())
    {
        scroll->SetVerticalNormalizedPosition(1.0f);
    }
    co_await Engine::NextFrame{};
    // The cleared handle is empty when no row matches the current wave; then there is no snap, and
    // the cross-out below does nothing.
    if (ScrollSnapper* snapper = scrollSnapper.get(); snapper != nullptr && cleared)
    {
        snapper->SnapTo(cleared->GetComponent<UI::RectTransform>(), nullptr, nullptr);
    }
    Tween::Sequence& seq = Tween::NewSequence();
    if (UI::CanvasGroup* fader = scrollFader.get())
    {
        seq.Insert(0.0f, UI::DoFade(*fader, 1.0f, kScrollFadeSeconds));
    }
    const Engine::Handle<WaveClearScreen> self(this);
    // The row is fetched through its handle again, as it may be destroyed in the second before
    // this runs.
    seq.InsertCallback(kCrossOutAt,
                       [cleared]
                       {
                           Engine::GameObject* row = cleared.get();
                           if (InRunWaveMarker* marker =
                                   row != nullptr ? row->GetComponent<InRunWaveMarker>() : nullptr)
                           {
                               marker->ShowCompleted();
                           }
                       });
    seq.InsertCallback(kReadyAt,
                       [self]
                       {
                           if (WaveClearScreen* screen = self.get())
                           {
                               InRunKit::SetActive(screen->readyButton, true);
                               InRunKit::SetActive(screen->tapAnywhere, true);
                           }
                       });
    // Kept so that OnContinue and OnDestroy can stop callbacks still to come.
    seq_ = seq;
}

void WaveClearScreen::OnContinue()
{
    // The sequence is stopped, the screen closed and the callback moved out of its member before
    // it is called, so it may call Show again without the new showing being closed afterwards.
    seq_.Kill();
    Close();
    if (auto done = std::move(_callback))
    {
        done();
    }
}
}  // namespace FE
