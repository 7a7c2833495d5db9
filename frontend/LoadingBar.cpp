/*
 * Runs one process-wide loading bar that fills by elapsed time, and fills in the player's level
 * display. The first bar to wake becomes the instance, registers itself as a service and survives
 * scene changes; later ones destroy themselves. Show picks the expected duration for a mode,
 * Update advances the fill towards it, and Hide feeds the time really taken back into that
 * expectation. currentMode is the lock between them: only one mode runs at a time, and only its
 * own Hide ends it.
 */
#include "frontend/LoadingBar.h"

#include <algorithm>

#include "data/GameGlobals.h"
#include "frontend/TextHelper.h"
#include "game/SceneChildren.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/ui/RichText.h"

namespace
{
constexpr std::array<std::string_view, 3> kPartKeys{"blackScreen", "loadingBar", "fill"};

void SetActive(const Engine::Handle<Engine::GameObject>& object, bool on)
{
    if (Engine::GameObject* o = object.get())
    {
        o->SetActive(on);
    }
}
}  // namespace

bool LoadingBar::SetSceneProperty(std::string_view key, std::string_view value)
{
    return GameFlow::SetChildName(kPartKeys, partNames_, key, value);
}

void LoadingBar::Awake()
{
    // A cover or bar already assigned is kept; the child found by name only fills a gap.
    if (Engine::GameObject* black = GameFlow::ChildNamed(*this, partNames_[0]); black && !blackScreen)
    {
        blackScreen = black;
    }
    if (Engine::GameObject* bar = GameFlow::ChildNamed(*this, partNames_[1]); bar && !loadingBar)
    {
        loadingBar = bar;
    }
    GameFlow::FindChildComponent(*this, partNames_[2], fill);
    if (instance_)
    {
        // A duplicate only marks itself here and is destroyed in its first Update. It returns
        // before registering, so the existing instance stays in place.
        _suicide = true;
        return;
    }
    instance_ = this;
    GameFlow::Services::loadingBar = this;
    Engine::DontDestroyOnLoad(gameObject());
    SetActive(blackScreen, false);
    SetActive(loadingBar, false);
}

void LoadingBar::OnDestroy()
{
    // A duplicate being destroyed fails this test and leaves the real instance and its service
    // registration untouched.
    if (instance_.get() == this)
    {
        instance_ = nullptr;
        if (GameFlow::Services::loadingBar == this)
        {
            GameFlow::Services::loadingBar = nullptr;
        }
    }
}

void LoadingBar::Update()
{
    if (_suicide)
    {
        Engine::Destroy(gameObject());
        _suicide = false;
        return;
    }
    if (!loadingBar || !loadingBar->activeInHierarchy())
    {
        return;
    }
    // With a total of 14 s and 7 s accumulated the fill is 0.5; past 14 s the clamp holds it at
    // full until Hide. A total of zero or less closes the bar at once and releases the mode, so
    // that the next Show is accepted.
    if (totalTime > 0)
    {
        accumulatedLoadTime += Engine::Time::deltaTime();
        SetFill(std::clamp(accumulatedLoadTime / totalTime, 0.0f, 1.0f));
    }
    else
    {
        SetActive(loadingBar, false);
        currentMode = Mode::NO_MODE;
    }
}

void LoadingBar::Show(Mode mode)
{
    LoadingBar* bar = instance();
    if (bar == nullptr || bar->currentMode != Mode::NO_MODE)
    {
        return;
    }
    bar->currentMode = mode;
    SetActive(bar->loadingBar, true);
    bar->SetFill(0);
    bar->accumulatedLoadTime = 0;
    const auto i = static_cast<std::size_t>(mode);
    float& learned = bar->loadingTimes.at(i);
    // The value -1 marks a mode that has no time yet. It is replaced by the default for the mode
    // on first use, and later calls use what Hide has learned.
    if (learned == -1)
    {
        learned = mode == Mode::FAKE_LOADING_LEVEL  ? Constants::GameGlobals::fakeLoadingBarTime
                  : mode == Mode::FAKE_LOADING_META ? Constants::GameGlobals::fakeMetaLoadingBarTime
                                                    : FAKE_INITIAL_LOAD_TIME;
    }
    bar->totalTime = learned;
}

void LoadingBar::Hide(Mode mode)
{
    LoadingBar* bar = instance();
    if (bar == nullptr || mode != bar->currentMode || mode == Mode::NO_MODE)
    {
        return;
    }
    SetActive(bar->loadingBar, false);
    float& learned = bar->loadingTimes.at(static_cast<std::size_t>(mode));
    // Moves the expectation 80 % of the way to the measured time: 14 s expected and 4 s taken
    // gives 14 + (4 - 14) * 0.8 = 6 s for the next load.
    learned += (bar->accumulatedLoadTime - learned) * LERP_RATE;
    bar->currentMode = Mode::NO_MODE;
}

void LoadingBar::Abort()
{
    if (LoadingBar* bar = instance())
    {
        // Passing the running mode always satisfies Hide's match, and with no mode running Hide
        // ignores the call. An aborted load therefore adjusts the learned time just as a finished
        // one does.
        Hide(bar->currentMode);
    }
}

void LoadingBar::ShowBlackScreen()
{
    if (LoadingBar* bar = instance())
    {
        SetActive(bar->blackScreen, true);
    }
}

void LoadingBar::HideBlackScreen()
{
    if (LoadingBar* bar = instance())
    {
        SetActive(bar->blackScreen, false);
    }
}

float LoadingBar::progress() const
{
    return fill ? fill->anchorMax.x : 0.0f;
}

void LoadingBar::SetFill(float f)
{
    if (UI::RectTransform* rect = fill.get())
    {
        rect->anchorMax.x = f;
    }
}

void LoadingBar::RemapReferences(const Engine::CloneMap& map)
{
    blackScreen = map.Remap(blackScreen);
    loadingBar = map.Remap(loadingBar);
    fill = map.Remap(fill);
}

void LevelIndicator::UpdateLevel()
{
    const PlayerProfile* profile = PlayerProfile::instance();
    if (profile == nullptr)
    {
        return;
    }
    if (UI::RichText* text = levelText.get())
    {
        FE::TextHelper::FormatGeneralText(*text, "LEVEL_LONG", profile->GetCurrentPlayerLevel());
    }
    if (UI::Image* bar = progressBar.get())
    {
        const std::int32_t required = profile->GetXpRequiredForNextLevel();
        const std::int32_t left = profile->GetXpLeftForNextLevel();
        // With 200 XP required and 50 left the bar shows 150 / 200 = 0.75. The operands are
        // converted to float first, since integer division would give 0 until the level was
        // complete.
        bar->SetFillAmount(required > 0 ? static_cast<float>(required - left) / required : 1.0f);
    }
}

void LevelIndicator::RemapReferences(const Engine::CloneMap& map)
{
    levelText = map.Remap(levelText);
    progressBar = map.Remap(progressBar);
}
