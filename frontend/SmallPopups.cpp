#include "frontend/SmallPopups.h"

#include <array>

#include "frontend/MenuBits.h"
#include "frontend/SceneRefs.h"
#include "frontend/UIController.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/ComponentTypes.h"

namespace
{
using Ostrel::UIComponent::UIController;

void HideActivePopup()
{
    if (UIController* menu = UIController::instance())
    {
        menu->HidePopup();
    }
}
}  // namespace

// ---- the version notice ----------------------------------------------------------------------

void VersionUpgradePopup::Awake()
{
    UIPopup::Awake();
    Engine::Handle<Engine::GameObject> confirm;
    FE::ResolveRef(*this, confirmPath_, confirm);
    const Engine::Handle<VersionUpgradePopup> self(this);
    FE::BindClick(confirm,
                  [self]
                  {
                      if (VersionUpgradePopup* popup = self.get())
                      {
                          popup->OnConfirmPressed();
                      }
                  });
}

void VersionUpgradePopup::OnConfirmPressed()
{
    HideActivePopup();
}

void VersionUpgradePopup::Hide(bool instant)
{
    UIPopup::Hide(instant);
    // The action of this hide: the one Init performs comes before any is set.
    if (_onConfirm)
    {
        StartRoutine(ConfirmNextFrame(_onConfirm));
    }
}

Engine::Routine VersionUpgradePopup::ConfirmNextFrame(std::function<void()> onConfirm)
{
    co_await Engine::NextFrame{};
    onConfirm();
}

bool VersionUpgradePopup::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "confirmButton")
    {
        confirmPath_ = std::string(value);
        return true;
    }
    return UIPopup::SetSceneProperty(key, value);
}

// ---- the review request ----------------------------------------------------------------------

namespace
{
constexpr std::array<std::string_view, 2> kReviewKeys = {"buttonAgree", "buttonDecline"};
}  // namespace

void RequestReviewPopup::Awake()
{
    UIPopup::Awake();
    FE::ResolveRef(*this, paths_[0], buttonAgree);
    FE::ResolveRef(*this, paths_[1], buttonDecline);
    const Engine::Handle<RequestReviewPopup> self(this);
    FE::BindClick(buttonAgree,
                  [self]
                  {
                      if (RequestReviewPopup* popup = self.get())
                      {
                          popup->OnClickAgree();
                      }
                  });
    FE::BindClick(buttonDecline,
                  [self]
                  {
                      if (RequestReviewPopup* popup = self.get())
                      {
                          popup->OnClickDecline();
                      }
                  });
}

void RequestReviewPopup::Configure()
{
    answered_ = false;
    FE::SetPressable(buttonAgree, true);
    FE::SetPressable(buttonDecline, true);
}

void RequestReviewPopup::Submit(bool agree)
{
    if (answered_)
    {
        return;
    }
    answered_ = true;
    FE::SetPressable(buttonAgree, false);
    FE::SetPressable(buttonDecline, false);
    if (PlayerProfile* profile = PlayerProfile::instance())
    {
        profile->OnAcknowledgedReviewRequest(agree);
    }
    HideActivePopup();
}

bool RequestReviewPopup::SetSceneProperty(std::string_view key, std::string_view value)
{
    return GameFlow::SetChildName(kReviewKeys, paths_, key, value) ||
           UIPopup::SetSceneProperty(key, value);
}

void RegisterSmallPopupComponentTypes()
{
    Engine::ComponentTypes::Register<VersionUpgradePopup>("VersionUpgradePopup");
    Engine::ComponentTypes::Register<RequestReviewPopup>("RequestReviewPopup");
}
