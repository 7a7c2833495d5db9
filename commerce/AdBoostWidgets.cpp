/*
 * Lets the player claim a cash boost, with a rewarded video for the larger amount, from a menu
 * button or from pickups placed in the scene. SetSceneProperty stores child names and lists, and
 * Awake turns them into handles, so the properties must be set before Awake runs. A pickup opens
 * the choice popup, which claims directly or after a video, then shows the info popup and tells
 * the pickup whether the claim succeeded. Videos and claims finish through callbacks, so these
 * hold a handle to their component and look it up again instead of keeping a raw pointer.
 */
#include "commerce/AdBoostWidgets.h"

#include <algorithm>
#include <memory>

#include "commerce/AdTypes.h"
#include "data/AdSettings.h"
#include "data/PriceFormat.h"
#include "frontend/MenuBits.h"
#include "frontend/SceneRefs.h"
#include "frontend/TextHelper.h"
#include "frontend/UIController.h"
#include "game/SceneChildren.h"
#include "meta/MetaAnalytics.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Time.h"

namespace Ads
{
namespace
{
using Ostrel::UIComponent::UIController;
// The same placement is used to check availability and to show the video, so the two can't
// disagree.
constexpr std::string_view kPlacement = PlacementID::RV_MainMenuCash;
constexpr const char* kBoostSource = "main ad cash boost";

// A missing ad service counts as no video, so callers need no null check of their own.
bool VideoAvailable()
{
    return Service::activeService != nullptr &&
           Service::activeService->IsAdPlacementAvailable(AdType::RewardedVideo, kPlacement);
}

// Does nothing if the label is gone. The label's own colour goes to the formatter along with the
// amount.
void SetCash(const Engine::Handle<UI::Text>& label, std::int32_t amount)
{
    if (UI::Text* t = label.get())
    {
        t->SetText(
            Constants::FormatCurrencyNoIcon(amount, Constants::PaymentModel::Cash, t->color()));
    }
}

// Reports only amounts above zero, so an empty claim leaves no currency event.
void ReportReward(std::int32_t reward)
{
    if (reward > 0)
    {
        MetaAnalytics::ReportGetCurrency("Cash", reward, kBoostSource);
    }
}

// Shows the claimed amount. A null `info` falls back to the menu's own popup; without a menu or a
// popup the message is skipped, which doesn't affect the claim, already made by then.
void ShowInfo(AdBoostInfoPopup* info, std::int32_t reward)
{
    UIController* menu = UIController::instance();
    if (info == nullptr && menu != nullptr)
    {
        info = menu->FindPopup<AdBoostInfoPopup>();
    }
    if (info == nullptr || menu == nullptr)
    {
        return;
    }
    info->Configure(reward);
    menu->ShowPopup(*info);
}

// Plays the menu-cash video; `done(watched)` once it closed or failed.
void PlayVideo(std::function<void(bool watched)> done)
{
    IAdsService* ads = Service::activeService;
    if (ads == nullptr)
    {
        // With no service the callback runs before PlayVideo returns, so callers must set up their
        // state before calling.
        done(false);
        return;
    }
    // The subscription id is known only once Add has returned, yet the handler needs it to remove
    // itself. Both share this cell, which is filled in after the handler is built.
    const auto id = std::make_shared<int>(0);
    *id = ads->OnRewardedVideoStateChanged().Add(
        [id, done = std::move(done)](AdState state, const std::string&)
        {
            // Any state change takes the busy sign down, not just the final one; the subscription
            // itself stays until Closed or Failed.
            FE::ShowBusy(false);
            if (state != AdState::Closed && state != AdState::Failed)
            {
                return;
            }
            // Removing the subscription can destroy this lambda along with its captures, so the
            // callback is copied to the stack first and called from there.
            const auto finish = done;
            if (Service::activeService != nullptr)
            {
                Service::activeService->OnRewardedVideoStateChanged().Remove(*id);
            }
            // Only Closed counts as watched; Failed reaches the caller as false.
            finish(state == AdState::Closed);
        });
    // Shown after subscribing, so a state reported during this call still finds the handler.
    ads->ShowRewardedVideo(kPlacement);
}

// Copies every item into its own string, because the paths are kept until Awake, after the
// property text may be gone.
std::vector<std::string> Split(std::string_view list)
{
    std::vector<std::string> out;
    for (const std::string_view item : GameFlow::SplitList(list))
    {
        out.emplace_back(item);
    }
    return out;
}
}  // namespace

// ---- info popup ----

constexpr std::array<std::string_view, 2> kInfoKeys = {"amountLabel", "closeButton"};

// The indices into `paths_` follow the order of kInfoKeys: 0 is the label, 1 the close button.
// Reordering the keys means changing the indices here too.
void AdBoostInfoPopup::Awake()
{
    UIPopup::Awake();
    FE::ResolveRef(*this, paths_[0], amountLabel);
    Engine::Handle<Engine::GameObject> close;
    FE::ResolveRef(*this, paths_[1], close);
    FE::BindClick(close,
                  []
                  {
                      // The controller is looked up at the press, so the handler holds no pointer
                      // that could go stale.
                      if (UIController* menu = UIController::instance())
                      {
                          menu->HidePopup();
                      }
                  });
}

void AdBoostInfoPopup::Configure(int amount)
{
    SetCash(amountLabel, amount);
}

// The popup's own keys are tried first; a key they don't take goes on to the base class.
bool AdBoostInfoPopup::SetSceneProperty(std::string_view key, std::string_view value)
{
    return GameFlow::SetChildName(kInfoKeys, paths_, key, value) ||
           UIPopup::SetSceneProperty(key, value);
}

// ---- boost button ----

constexpr std::array<std::string_view, 6> kButtonKeys = {"button",      "active", "inactive",
                                                         "unavailable", "popup",  "timer"};

// Path indices follow kButtonKeys. The reward images come from a separate list of any length.
void AdBoostButton::Awake()
{
    FE::ResolveRef(*this, paths_[0], button);
    FE::ResolveRef(*this, paths_[1], active);
    FE::ResolveRef(*this, paths_[2], inactive);
    FE::ResolveRef(*this, paths_[3], unavailable);
    FE::ResolveRef(*this, paths_[4], popup);
    FE::ResolveRef(*this, paths_[5], timer);
    for (const std::string& path : rewardPaths_)
    {
        Engine::Handle<UI::Image> image;
        FE::ResolveRef(*this, path, image);
        // Pushed even when the path did not resolve, so an image's index stays its position in the
        // scene's list.
        rewards.push_back(image);
    }
    // The click handler may outlive this component, so it captures a handle and checks it at each
    // press.
    const Engine::Handle<AdBoostButton> self(this);
    FE::BindClick(button,
                  [self]
                  {
                      if (AdBoostButton* b = self.get())
                      {
                          b->OnClick();
                      }
                  });
}

// Refreshes at once, so the view isn't stale for a whole interval after being enabled.
void AdBoostButton::OnEnable()
{
    RefreshView();
    refreshTimer_ = REFRESH_INTERVAL_SECS;
}

void AdBoostButton::Update()
{
    refreshTimer_ -= Engine::Time::deltaTime();
    if (refreshTimer_ <= 0)
    {
        RefreshView();
        // Restarts from the full interval instead of carrying the overshoot, so one long frame
        // causes one refresh, not several.
        refreshTimer_ = REFRESH_INTERVAL_SECS;
    }
}

// Picks the view in a fixed order: no profile or video hides the button's parts, a running claim
// leaves them alone, no boosts left shows the countdown, and otherwise the rewards are shown.
void AdBoostButton::RefreshView()
{
    const PlayerProfile* profile = PlayerProfile::instance();
    UI::Image* image = button ? button->GetComponent<UI::Image>() : nullptr;
    if (profile == nullptr || !VideoAvailable())
    {
        FE::SetPressable(button, false);
        FE::SetShown(active, false);
        FE::SetShown(inactive, false);
        FE::SetShown(unavailable, false);
        if (image != nullptr)
        {
            image->SetEnabled(false);
        }
        return;
    }
    if (image != nullptr)
    {
        image->SetEnabled(true);
    }
    FE::SetShown(unavailable, false);
    // OnClick has disabled the button while its video or claim runs. Going on from here could
    // enable it again and allow a second claim.
    if (processing_)
    {
        return;
    }
    const std::int32_t n = profile->GetComputedAdBoostCount();
    if (n <= 0)
    {
        FE::SetShown(inactive, true);
        FE::SetShown(active, false);
        FE::SetPressable(button, false);
        if (UI::Text* t = timer.get())
        {
            // The countdown text changes only when the view refreshes, so it moves in steps of the
            // refresh interval.
            FE::TextHelper::SetTimer(*t, profile->GetTimeToNextAdBoost());
        }
        return;
    }
    FE::SetShown(active, true);
    FE::SetShown(inactive, false);
    FE::SetPressable(button, true);
    const std::int32_t max = profile->GetMaxAdBoosts();
    for (std::size_t i = 0; i < rewards.size(); ++i)
    {
        UI::Image* reward = rewards[i].get();
        if (static_cast<std::int32_t>(i) >= max)
        {
            FE::SetShown(rewards[i], false);
            break;
        }
        FE::SetShown(rewards[i], true);
        if (reward != nullptr)
        {
            // The first `n` images get the available colour and the rest, up to `max`, the other
            // one. With max 3 and n 2, images 0 and 1 are available and image 2 is not.
            reward->SetColor(static_cast<std::int32_t>(i) < n ? rewardAvailableColor
                                                              : rewardUnavailableColor);
        }
    }
}

// Disables the button before anything else so a double press can't start two videos. If no video
// is ready it stays disabled until a later refresh finds one.
void AdBoostButton::OnClick()
{
    FE::SetPressable(button, false);
    if (!VideoAvailable())
    {
        return;
    }
    // Set before PlayVideo because the callback that clears it may run before that call returns.
    processing_ = true;
    FE::ShowBusy(true);
    const Engine::Handle<AdBoostButton> self(this);
    PlayVideo(
        [self](bool watched)
        {
            AdBoostButton* b = self.get();
            if (!watched || PlayerProfile::instance() == nullptr)
            {
                // Clearing the flag is enough here: the next refresh sees it and enables the
                // button again if a boost is left.
                if (b != nullptr)
                {
                    b->processing_ = false;
                }
                return;
            }
            // The claim is made even if the button has gone in the meantime, since the video was
            // watched. Only the report and the popup below need the button.
            PlayerProfile::instance()->ClaimAdBoost(true,
                                                    [self](bool success, std::int32_t reward)
                                                    {
                                                        // Looked up afresh, because the component may have
                                                        // been destroyed between the end of the video and
                                                        // the answer to the claim.
                                                        AdBoostButton* button = self.get();
                                                        if (button == nullptr)
                                                        {
                                                            return;
                                                        }
                                                        button->processing_ = false;
                                                        if (success)
                                                        {
                                                            ReportReward(reward);
                                                            ShowInfo(button->popup.get(), reward);
                                                        }
                                                    });
        });
}

// The list and the two colours are handled here because the key table only stores child names.
bool AdBoostButton::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "rewards")
    {
        rewardPaths_ = Split(value);
        return true;
    }
    if (key == "rewardAvailableColor")
    {
        return Engine::PropertyText::ReadVector4(value, rewardAvailableColor);
    }
    if (key == "rewardUnavailableColor")
    {
        return Engine::PropertyText::ReadVector4(value, rewardUnavailableColor);
    }
    return GameFlow::SetChildName(kButtonKeys, paths_, key, value);
}

// ---- choice popup ----

constexpr std::array<std::string_view, 8> kChoiceKeys = {"buttonNoAd", "buttonAd",  "buttonAdFree",
                                                         "noAdReward", "adReward",  "adFreeReward",
                                                         "withAds",    "withoutAds"};

// The three buttons differ only in what they pass to Submit: no ad is (false, false), ad is (true,
// true), ad-free is (true, false), which gives the boost without a video.
void AdBoostInstancePopup::Awake()
{
    UIPopup::Awake();
    FE::ResolveRef(*this, paths_[0], buttonNoAd);
    FE::ResolveRef(*this, paths_[1], buttonAd);
    FE::ResolveRef(*this, paths_[2], buttonAdFree);
    FE::ResolveRef(*this, paths_[3], noAdReward);
    FE::ResolveRef(*this, paths_[4], adReward);
    FE::ResolveRef(*this, paths_[5], adFreeReward);
    FE::ResolveRef(*this, paths_[6], withAds);
    FE::ResolveRef(*this, paths_[7], withoutAds);
    const Engine::Handle<AdBoostInstancePopup> self(this);
    FE::BindClick(buttonNoAd,
                  [self]
                  {
                      if (auto* p = self.get())
                      {
                          p->Submit(false, false);
                      }
                  });
    FE::BindClick(buttonAd,
                  [self]
                  {
                      if (auto* p = self.get())
                      {
                          // Availability is checked again because it may have changed since
                          // Configure. If the video is gone the popup stays open, with this button
                          // disabled, so another choice can be made.
                          if (VideoAvailable())
                          {
                              p->Submit(true, true);
                          }
                          else
                          {
                              FE::SetPressable(p->buttonAd, false);
                          }
                      }
                  });
    FE::BindClick(buttonAdFree,
                  [self]
                  {
                      if (auto* p = self.get())
                      {
                          p->Submit(true, false);
                      }
                  });
}

// Call before showing the popup. It is shared between pickups, so each call replaces the previous
// callback and info popup.
void AdBoostInstancePopup::Configure(AdBoostInfoPopup* info, std::function<void(bool)> onDone)
{
    infoPopup = Engine::Handle<AdBoostInfoPopup>(info);
    callback = std::move(onDone);
    const PlayerProfile* profile = PlayerProfile::instance();
    const bool adFree = profile != nullptr && profile->HasDisabledAds();
    FE::SetShown(withAds, !adFree);
    FE::SetShown(withoutAds, adFree);
    FE::SetPressable(buttonNoAd, true);
    FE::SetPressable(buttonAd, VideoAvailable());
    // Without a profile or a current definition the labels show 0. The ad-free label uses the same
    // `adReward` as the video one.
    const auto def = profile != nullptr ? profile->GetCurrentAdBoostDef() : nullptr;
    SetCash(noAdReward, def ? def->reward : 0);
    SetCash(adReward, def ? def->adReward : 0);
    SetCash(adFreeReward, def ? def->adReward : 0);
}

void AdBoostInstancePopup::Submit(bool boosted, bool showAd)
{
    FE::SetPressable(buttonNoAd, false);
    FE::SetPressable(buttonAd, false);
    // Hidden before Process starts: a claim that finished at once would open the info popup, and
    // hiding afterwards could close that one instead.
    if (UIController* menu = UIController::instance())
    {
        menu->HidePopup();
    }
    Process(boosted, showAd);
}

// Makes the claim and passes the outcome to `callback`; a missing profile is reported as a failed
// claim.
void AdBoostInstancePopup::Claim(bool boost)
{
    PlayerProfile* profile = PlayerProfile::instance();
    if (profile == nullptr)
    {
        FE::ShowBusy(false);
        if (callback)
        {
            callback(false);
        }
        return;
    }
    const Engine::Handle<AdBoostInstancePopup> self(this);
    profile->ClaimAdBoost(boost,
                          [self](bool success, std::int32_t reward)
                          {
                              // Comes before the handle check so the busy sign goes away even if
                              // the popup no longer exists.
                              FE::ShowBusy(false);
                              AdBoostInstancePopup* p = self.get();
                              if (p == nullptr)
                              {
                                  return;
                              }
                              if (success)
                              {
                                  ReportReward(reward);
                                  ShowInfo(p->infoPopup.get(), reward);
                              }
                              if (p->callback)
                              {
                                  // Called last, and for failures too, so the pickup learns
                                  // whether to remove itself or stay.
                                  p->callback(success);
                              }
                          });
}

// Without a video the claim starts at once with the chosen `boosted` value. With one, it waits for
// the video and is then always boosted.
void AdBoostInstancePopup::Process(bool boosted, bool showAd)
{
    FE::ShowBusy(true);
    if (!showAd)
    {
        Claim(boosted);
        return;
    }
    const Engine::Handle<AdBoostInstancePopup> self(this);
    PlayVideo(
        [self](bool watched)
        {
            AdBoostInstancePopup* p = self.get();
            if (p == nullptr)
            {
                return;
            }
            if (watched)
            {
                p->Claim(true);
            }
            else if (p->callback)
            {
                // An unwatched video claims nothing and reports false, so the pickup remains for
                // another try.
                p->callback(false);
            }
        });
}

bool AdBoostInstancePopup::SetSceneProperty(std::string_view key, std::string_view value)
{
    return GameFlow::SetChildName(kChoiceKeys, paths_, key, value) ||
           UIPopup::SetSceneProperty(key, value);
}

// ---- pickups ----

constexpr std::array<std::string_view, 2> kPickupKeys = {"root", "button"};

void AdBoostInstanceButton::Awake()
{
    FE::ResolveRef(*this, paths_[0], root);
    FE::ResolveRef(*this, paths_[1], button);
}

void AdBoostInstanceButton::Start()
{
    StartRoutine(Appear());
}

// Keeps the pickup hidden until both the profile and the ad service exist, so it can't be pressed
// before a claim is possible.
Engine::Routine AdBoostInstanceButton::Appear()
{
    FE::SetShown(root, false);
    co_await Engine::WaitUntil{
        [] { return PlayerProfile::instance() != nullptr && Service::activeService != nullptr; }};
    // Guards against adding a second click handler if this routine is run again, which would open
    // the popup twice per press.
    if (!bound_)
    {
        bound_ = true;
        const Engine::Handle<AdBoostInstanceButton> self(this);
        FE::BindClick(button,
                      [self]
                      {
                          if (AdBoostInstanceButton* b = self.get())
                          {
                              b->OnClick();
                          }
                      });
    }
    FE::SetShown(root, true);
}

void AdBoostInstanceButton::OnClick()
{
    AdBoostInstancePopup* choice = choicePopup.get();
    UIController* menu = UIController::instance();
    if (choice == nullptr || menu == nullptr)
    {
        return;
    }
    const Engine::Handle<AdBoostInstanceButton> self(this);
    // The pickup destroys its object only after a successful claim. The handle covers a pickup
    // that has already gone by then.
    choice->Configure(infoPopup.get(),
                      [self](bool completed)
                      {
                          if (AdBoostInstanceButton* b = self.get(); b != nullptr && completed)
                          {
                              Engine::Destroy(b->gameObject());
                          }
                      });
    menu->ShowPopup(*choice);
}

bool AdBoostInstanceButton::SetSceneProperty(std::string_view key, std::string_view value)
{
    return GameFlow::SetChildName(kPickupKeys, paths_, key, value);
}

constexpr std::array<std::string_view, 1> kManagerKeys = {"pickup"};

void AdBoostInstanceManager::Awake()
{
    FE::ResolveRef(*this, paths_[0], pickupTemplate);
    for (const std::string& path : pivotPaths_)
    {
        Engine::Handle<Engine::GameObject> pivot;
        FE::ResolveRef(*this, path, pivot);
        pivots.push_back(pivot);
    }
}

void AdBoostInstanceManager::Start()
{
    StartRoutine(PlacePickups());
}

// Waits for the profile and ad service, then for a video, and places one pickup per available
// boost at the pivots, in order, with a pause after each.
Engine::Routine AdBoostInstanceManager::PlacePickups()
{
    co_await Engine::WaitUntil{
        [] { return PlayerProfile::instance() != nullptr && Service::activeService != nullptr; }};
    // Asks again once a second, so pickups appear only after a video has become available.
    while (!VideoAvailable())
    {
        co_await Engine::WaitForSeconds{1.0f};
    }
    // Read after the waits, since the profile or template could have gone while the routine was
    // suspended.
    const PlayerProfile* profile = PlayerProfile::instance();
    const AdBoostInstanceButton* pickup = pickupTemplate.get();
    if (profile == nullptr || pickup == nullptr)
    {
        co_return;
    }
    // The popups belong to the menu controller unless the scene handed them over.
    if (const UIController* menu = UIController::instance())
    {
        if (!infoPopup)
        {
            infoPopup = Engine::Handle<AdBoostInfoPopup>(menu->FindPopup<AdBoostInfoPopup>());
        }
        if (!choicePopup)
        {
            choicePopup =
                Engine::Handle<AdBoostInstancePopup>(menu->FindPopup<AdBoostInstancePopup>());
        }
    }
    // The count is clamped before the cast because a negative one would become a huge unsigned
    // number and fill every pivot. With 3 boosts and 5 pivots the first 3 are used; -1 gives none.
    // It is read once, so later changes don't affect this round.
    const std::size_t n = static_cast<std::size_t>(std::max(0, profile->GetComputedAdBoostCount()));
    for (std::size_t i = 0; i < std::min(n, pivots.size()); ++i)
    {
        Engine::GameObject* pivot = pivots[i].get();
        // The loop suspends between pickups, so the template is checked each time. A missing pivot
        // is skipped, not replaced: with 3 boosts and pivot 1 gone, only pivots 0 and 2 get a
        // pickup.
        if (pivot == nullptr || !pickupTemplate)
        {
            continue;
        }
        Engine::GameObject* copy =
            Engine::Instantiate(pickupTemplate->gameObject(), pivot->transform());
        // Puts the copy exactly on its pivot, whatever offset the template had.
        copy->transform()->SetLocalPosition(glm::vec3(0));
        // The template may be inactive in the scene; its copy must be active for its routine to
        // run.
        copy->SetActive(true);
        if (auto* button = copy->GetComponent<AdBoostInstanceButton>())
        {
            // Handed over because the copy reads these handles when it is clicked, and without a
            // choice popup the click does nothing.
            button->infoPopup = infoPopup;
            button->choicePopup = choicePopup;
        }
        co_await Engine::WaitForSeconds{pauses_(rng_)};
    }
}

bool AdBoostInstanceManager::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "pivots")
    {
        pivotPaths_ = Split(value);
        return true;
    }
    return GameFlow::SetChildName(kManagerKeys, paths_, key, value);
}

// The registered names are plain strings, so renaming a class does not change the name it is
// registered under.
void RegisterAdBoostComponentTypes()
{
    Engine::ComponentTypes::Register<AdBoostButton>("AdBoostButton");
    Engine::ComponentTypes::Register<AdBoostInfoPopup>("AdBoostInfoPopup");
    Engine::ComponentTypes::Register<AdBoostInstancePopup>("AdBoostInstancePopup");
    Engine::ComponentTypes::Register<AdBoostInstanceButton>("AdBoostInstanceButton");
    Engine::ComponentTypes::Register<AdBoostInstanceManager>("AdBoostInstanceManager");
}

}  // namespace Ads
