#include "frontend/SmallPopups.h"

#include <array>

#include "frontend/MenuBits.h"
#include "frontend/SceneRefs.h"
#include "frontend/TextHelper.h"
#include "frontend/UIController.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Format.h"
#include "platform/ui/RichText.h"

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

// ---- the van's statistics -------------------------------------------------------------------

namespace
{
constexpr std::array<std::string_view, 4> kVanKeys = {"healthText", "regenText", "reflectText",
                                                      "closeButton"};
}  // namespace

void VanInfoPopup::Awake()
{
    UIPopup::Awake();
    FE::ResolveRef(*this, paths_[0], healthText);
    FE::ResolveRef(*this, paths_[1], regenText);
    FE::ResolveRef(*this, paths_[2], reflectText);
    Engine::Handle<Engine::GameObject> close;
    FE::ResolveRef(*this, paths_[3], close);
    FE::BindClick(close, [] { HideActivePopup(); });
}

void VanInfoPopup::Configure()
{
    PlayerProfile* profile = PlayerProfile::instance();
    if (profile == nullptr)
    {
        return;
    }
    ConfigureStat(healthText, "OPTIONS_VAN_HEALTH",
                  Engine::ToText(profile->GetPerkTotal("perk_van_hp_increase", false, false), "N0"));
    ConfigureStat(
        regenText, "OPTIONS_VAN_REGEN",
        Engine::ToText(profile->GetPerkTotal("perk_van_regen_hp_increase", false, false), "P0"));
}

void VanInfoPopup::ConfigureStat(const Engine::Handle<UI::Text>& target, std::string_view locKey,
                                 const std::string& val)
{
    if (UI::Text* label = target.get())
    {
        FE::TextHelper::FormatEndlessText(
            *label, locKey, Engine::Format("<size=180%><color=#ffffff>{0}</color></size><br>", val));
    }
}

bool VanInfoPopup::SetSceneProperty(std::string_view key, std::string_view value)
{
    return GameFlow::SetChildName(kVanKeys, paths_, key, value) ||
           UIPopup::SetSceneProperty(key, value);
}

void PurchasesRestoredPopup::Awake()
{
    UIPopup::Awake();
    Engine::Handle<Engine::GameObject> close;
    FE::ResolveRef(*this, "Panel/Close", close);
    FE::BindClick(close, [] { HideActivePopup(); });
}

void RegisterSmallPopupComponentTypes()
{
    Engine::ComponentTypes::Register<PurchasesRestoredPopup>("PurchasesRestoredPopup");
    Engine::ComponentTypes::Register<VanInfoPopup>("VanInfoPopup");
    Engine::ComponentTypes::Register<VersionUpgradePopup>("VersionUpgradePopup");
    Engine::ComponentTypes::Register<RequestReviewPopup>("RequestReviewPopup");
}
