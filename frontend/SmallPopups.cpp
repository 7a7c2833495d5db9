/*
 * Runs the menu's small popups for the version notice, the review request, the van's statistics
 * and restored purchases, and opens the rifle and van information. Scene keys only record object
 * paths; Awake turns them into objects and binds the buttons, so the keys must be set before
 * Awake. Buttons close a popup by asking the UIController, not by hiding it themselves. The two
 * Show functions fill a popup from the player's profile first and then hand it to the controller.
 */
#include "frontend/SmallPopups.h"

#include <array>

#include "frontend/MenuBits.h"
#include "frontend/SceneRefs.h"
#include "frontend/TextHelper.h"
#include "data/GameGlobals.h"
#include "frontend/UIController.h"
#include "game/RifleInfoPopup.h"
#include "game/RifleSeries.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Format.h"
#include "platform/ui/RichText.h"

namespace
{
using Ostrel::UIComponent::UIController;

// Does nothing when there is no controller.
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
    // The button is needed only for binding the click, so its handle stays local.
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
    // The confirm action is not called here: Hide starts it, so a hide that comes from elsewhere
    // starts it as well.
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

// Takes the action by value, so the waiting routine owns a copy and does not depend on _onConfirm
// staying unchanged until the next frame.
Engine::Routine VersionUpgradePopup::ConfirmNextFrame(std::function<void()> onConfirm)
{
    // Lets the hide call finish first, so the action, which may be anything the caller supplied,
    // does not run in the middle of it.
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
// The order matches paths_: Awake reads index 0 as the agree button and index 1 as the decline
// button.
constexpr std::array<std::string_view, 2> kReviewKeys = {"buttonAgree", "buttonDecline"};
}  // namespace

void RequestReviewPopup::Awake()
{
    UIPopup::Awake();
    FE::ResolveRef(*this, paths_[0], buttonAgree);
    FE::ResolveRef(*this, paths_[1], buttonDecline);
    // Both listeners hold a handle, so a click that outlives the popup finds null and is dropped.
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
    // Submit leaves the popup answered with both buttons off, so this must run before the popup
    // can take another answer.
    answered_ = false;
    FE::SetPressable(buttonAgree, true);
    FE::SetPressable(buttonDecline, true);
}

void RequestReviewPopup::Submit(bool agree)
{
    // Only the first answer counts. If agree and decline are pressed in quick succession, the
    // second press stops here and the profile is told once.
    if (answered_)
    {
        return;
    }
    answered_ = true;
    FE::SetPressable(buttonAgree, false);
    FE::SetPressable(buttonDecline, false);
    // Without a profile the answer is not recorded, but the popup still closes.
    if (PlayerProfile* profile = PlayerProfile::instance())
    {
        profile->OnAcknowledgedReviewRequest(agree);
    }
    HideActivePopup();
}

bool RequestReviewPopup::SetSceneProperty(std::string_view key, std::string_view value)
{
    // The popup's own keys are tried first; the base class sees a key only when SetChildName
    // returns false.
    return GameFlow::SetChildName(kReviewKeys, paths_, key, value) ||
           UIPopup::SetSceneProperty(key, value);
}

// ---- the van's statistics -------------------------------------------------------------------

namespace
{
// Awake reads paths_ by these positions, so a new key belongs at the end or the indices there must
// change too.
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
    // The listener captures nothing, so unlike the buttons above it needs no handle to the popup.
    FE::BindClick(close, [] { HideActivePopup(); });
}

void VanInfoPopup::Configure()
{
    PlayerProfile* profile = PlayerProfile::instance();
    // Without a profile the labels keep the text they had.
    if (profile == nullptr)
    {
        return;
    }
    ConfigureStat(healthText, "OPTIONS_VAN_HEALTH",
                  Engine::ToText(profile->GetPerkTotal("perk_van_hp_increase", false, false), "N0"));
    // The health bonus above is written as a whole number, while this one is a share written as a
    // percentage: 0.05 reads as 5%.
    ConfigureStat(
        regenText, "OPTIONS_VAN_REGEN",
        Engine::ToText(profile->GetPerkTotal("perk_van_regen_hp_increase", false, false), "P0"));
}

void VanInfoPopup::ConfigureStat(const Engine::Handle<UI::Text>& target, std::string_view locKey,
                                 const std::string& val)
{
    // The value is first wrapped in markup that makes it large and white and ends the line, then
    // passed as the argument of the localised text. A label that was not found is skipped.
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

namespace FE
{
void ShowPlayerRifleInfo()
{
    UIController* menu = UIController::instance();
    const PlayerProfile* profile = PlayerProfile::instance();
    const RiflePtr rifle = profile != nullptr ? Constants::FindSniperRifle(profile->rifleID,
                                                                           profile->rifleLevel)
                                              : nullptr;
    // Checked before any popup is touched, so nothing opens without a controller, a profile or a
    // known rifle.
    if (menu == nullptr || !rifle)
    {
        return;
    }
    // The rifle popups are plain menu popups carrying the stats component: the extended one
    // first, the simple one after it.
    std::vector<std::pair<Ostrel::UIComponent::UIPopup*, RifleInfoPopup*>> found;
    // The order of the controller's list decides which popup counts as extended, so rearranging it
    // swaps the two.
    for (const auto& handle : menu->popups)
    {
        Ostrel::UIComponent::UIPopup* popup = handle.get();
        if (RifleInfoPopup* info =
                popup != nullptr ? popup->gameObject()->GetComponent<RifleInfoPopup>() : nullptr)
        {
            found.emplace_back(popup, info);
        }
    }
    if (found.empty())
    {
        return;
    }
    // The condition covers `||` as a whole: the first popup is taken when the extended form is on
    // or when it is the only one. With two found and the setting off, the second is taken; the
    // size test keeps found[1] from reading past a single entry.
    const auto& [popup, info] =
        Constants::GameGlobals::rifleInfoExtended || found.size() == 1 ? found.front() : found[1];
    // Filled before it is shown, so it does not open with an earlier rifle's figures.
    info->Configure(*rifle);
    menu->ShowPopup(*popup);
}

void ShowVanInfo()
{
    UIController* menu = UIController::instance();
    if (VanInfoPopup* popup = menu != nullptr ? menu->FindPopup<VanInfoPopup>() : nullptr)
    {
        // Filled anew at each opening, because the perk totals may have changed since the last
        // one.
        popup->Configure();
        menu->ShowPopup(*popup);
    }
}
}  // namespace FE

void PurchasesRestoredPopup::Awake()
{
    UIPopup::Awake();
    Engine::Handle<Engine::GameObject> close;
    // The path is fixed here rather than read from a scene key, so the close button must keep this
    // place below the popup.
    FE::ResolveRef(*this, "Panel/Close", close);
    FE::BindClick(close, [] { HideActivePopup(); });
}

void RegisterSmallPopupComponentTypes()
{
    // The names are plain strings, separate from the class names: renaming a class does not change
    // the name it is registered under.
    Engine::ComponentTypes::Register<PurchasesRestoredPopup>("PurchasesRestoredPopup");
    Engine::ComponentTypes::Register<VanInfoPopup>("VanInfoPopup");
    Engine::ComponentTypes::Register<VersionUpgradePopup>("VersionUpgradePopup");
    Engine::ComponentTypes::Register<RequestReviewPopup>("RequestReviewPopup");
}
