/*
 * Passes a click on to UIController and shows one of two child objects for the state it is told.
 * Awake finds both objects and the button component on its own game object, whose listener calls
 * OnButtonClicked. That method does not change the look itself; only StateChange does.
 */
#include "frontend/UINavButton.h"

#include <array>

#include "data/GameGlobals.h"
#include "effects/AudioController.h"
#include "effects/FoleySound.h"
#include "foundation/Debug.h"
#include "frontend/DeveloperMenu.h"
#include "frontend/SceneRefs.h"
#include "frontend/WNXButton.h"
#include "meta/MetaAnalytics.h"

namespace Ostrel::UIComponent
{
namespace
{
constexpr int kClickPriority = 128;
constexpr std::array<std::string_view, 2> kRefKeys = {"tempOffstate", "tempOnstate"};

void SetActive(const Engine::Handle<Engine::GameObject>& object, bool active)
{
    if (Engine::GameObject* o = object.get())
    {
        o->SetActive(active);
    }
}
}  // namespace

// The button handle and listener number are left out, since the copy looks up its own button and
// registers with it in Awake.
UINavButton::UINavButton(const UINavButton& other)
    : Engine::Component(other),
      buttonState(other.buttonState),
      tempOffstate(other.tempOffstate),
      tempOnstate(other.tempOnstate),
      clickSound(other.clickSound)
{
    for (std::size_t i = 0; i < kRefKeys.size(); ++i)
    {
        paths_[i] = other.paths_[i];
    }
}

void UINavButton::Awake()
{
    FE::ResolveRef(*this, paths_[0], tempOffstate);
    FE::ResolveRef(*this, paths_[1], tempOnstate);
    button_ = GetComponent<FE::WNXButton>();
    if (FE::WNXButton* b = button_.get())
    {
        const Engine::Handle<UINavButton> self(this);
        clickListener_ = b->onClick.AddListener(
            [self]
            {
                if (UINavButton* nb = self.get())
                {
                    nb->OnButtonClicked();
                }
            });
    }
}

void UINavButton::OnDestroy()
{
    if (FE::WNXButton* b = button_.get())
    {
        b->onClick.RemoveListener(clickListener_);
    }
}

void UINavButton::RemapReferences(const Engine::CloneMap& map)
{
    tempOffstate = map.Remap(tempOffstate);
    tempOnstate = map.Remap(tempOnstate);
}

void UINavButton::StateChange(NavState state)
{
    SetActive(tempOnstate, state == buttonState);
    SetActive(tempOffstate, state != buttonState);
}

void UINavButton::OnButtonClicked()
{
    UIController* menu = UIController::instance();
    // A press for the current state, or on a button that should not show, ends here with no report
    // and no sound.
    if (menu == nullptr || !ShouldShow() || menu->currentState() == buttonState)
    {
        return;
    }
    menu->NavPressed(buttonState);
    MetaAnalytics::ReportUIAction("NavButton", UIController::NavStateName(buttonState), "");
    AudioController* audio = AudioController::FindOrLoad();
    // The navigation has already been requested by now, so a missing sound costs only a log entry.
    if (!clickSound)
    {
        Kv4::Debug::LogError("No sound for nav button " + gameObject()->name());
    }
    else if (audio != nullptr)
    {
        audio->PlayDub(clickSound.get(), kClickPriority);
    }
}

bool UINavButton::ShouldShow() const
{
    // Only Store and Debug depend on a condition; a button for another state always shows.
    return (buttonState != NavState::Store || Constants::GameGlobals::showStore) &&
           (buttonState != NavState::Debug || DebugKey::enabled());
}

bool UINavButton::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "buttonState")
    {
        const auto state = UIController::ParseNavState(value);
        // An unknown state name keeps the old state and returns false. The clip names below
        // differ: a null result replaces the earlier sound.
        buttonState = state.value_or(buttonState);
        return state.has_value();
    }
    if (key == "clickSound")
    {
        clickSound = FoleySound::FromClipNames(value);
        return clickSound != nullptr;
    }
    return GameFlow::SetChildName(kRefKeys, paths_, key, value);
}
}  // namespace Ostrel::UIComponent
