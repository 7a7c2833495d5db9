/*
 * Draws the player's energy every frame and turns presses of the refill buttons into refill
 * requests. Awake resolves the scene's parts and binds the clicks; after that UpdateEnergy reads
 * the profile and decides which parts show. The gold and ad-free handlers go to Refill directly,
 * while the advert handler gets there only once the video has closed. _refillingEnergy links the
 * two sides: while it is set, UpdateEnergy leaves the display alone. Callbacks that may outlive
 * the component hold a handle and look it up again before touching any member.
 */
#include "frontend/EnergyIndicator.h"

#include <array>
#include <memory>

#include "data/GameGlobals.h"
#include "data/PriceFormat.h"
#include "frontend/MenuBits.h"
#include "frontend/SceneRefs.h"
#include "frontend/TextHelper.h"
#include "frontend/UIController.h"
#include "hud/InRunParts.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/Format.h"
#include "platform/engine/Time.h"
#include "platform/ui/Graphic.h"

namespace FE
{
namespace
{
using Ostrel::UIComponent::UIController;

// Indexes into parts_ and paths_, in the same order as kKeys. A new part needs its entry at the
// same position in both lists, and the array sizes in the header have to grow with them.
enum Part
{
    kText,
    kFill,
    kGold,
    kGoldCost,
    kAd,
    kAdFree,
    kTimerGroup,
    kTimerText,
    kShim,
};
constexpr std::array<std::string_view, 9> kKeys = {
    "energyText",       "energyFillBar",        "resetEnergyButton",
    "resetEnergyCostText", "resetEnergyByAdButton", "resetEnergyByAdFreeButton",
    "energyTimerGroup", "energyRefillTimerText", "buttonShimOnUIPlay"};

}  // namespace

void EnergyIndicator::Awake()
{
    for (std::size_t i = 0; i < kKeys.size(); ++i)
    {
        ResolveRef(*this, paths_[i], parts_[i]);
    }
    // The listeners capture a handle instead of the raw pointer, so a click that arrives after the
    // indicator is gone finds null and does nothing.
    const Engine::Handle<EnergyIndicator> self(this);
    const auto bind = [&self](void (EnergyIndicator::*handler)())
    {
        return [self, handler]
        {
            if (EnergyIndicator* e = self.get())
            {
                (e->*handler)();
            }
        };
    };
    BindClick(parts_[kGold], bind(&EnergyIndicator::OnResetEnergyButtonPressed));
    BindClick(parts_[kAd], bind(&EnergyIndicator::OnResetEnergyByAdButtonPressed));
    BindClick(parts_[kAdFree], bind(&EnergyIndicator::OnResetEnergyByAdFreeButtonPressed));
}

void EnergyIndicator::UpdateEnergy()
{
    // Counted down before the early return, so the cached advert answer keeps ageing while a
    // refill is pending.
    canShowAdTimer -= Engine::Time::deltaTime();
    PlayerProfile* profile = PlayerProfile::instance();
    if (_refillingEnergy || profile == nullptr)
    {
        return;
    }
    const std::int32_t energy = profile->energy;
    const std::int32_t max = Constants::GameGlobals::maxEnergy;
    auto label = [this](int part)
    { return parts_[part] ? parts_[part]->GetComponent<UI::Text>() : nullptr; };
    // Texts are written only when what they show changed: a still frame makes none.
    if (UI::Text* text = label(kText); text != nullptr && (energy != shownEnergy_ || max != shownMax_))
    {
        text->SetText(Engine::Format("{0}/{1}", energy, max));
    }
    shownEnergy_ = energy;
    shownMax_ = max;
    if (UI::Image* fill = parts_[kFill] ? parts_[kFill]->GetComponent<UI::Image>() : nullptr)
    {
        // The fill is the plain ratio, so 3 of 5 gives 0.6. A maximum of zero shows an empty bar
        // instead of dividing by zero.
        fill->SetFillAmount(max > 0 ? static_cast<float>(energy) / static_cast<float>(max) : 0.0f);
    }
    // All three buttons are hidden first and at most one is shown again below, so two can't stay
    // visible when the case changes between frames.
    SetShown(parts_[kGold], false);
    SetShown(parts_[kAd], false);
    SetShown(parts_[kAdFree], false);
    // With a run cost of 5, an energy of 4 brings up a button and an energy of 5 doesn't. An
    // ad-free player gets the free button whether or not an advert is available; for others an
    // available advert takes precedence over gold.
    if (energy < Constants::GameGlobals::gameEnergyCost)
    {
        const bool advert = CanShowAd(false);
        if (profile->HasDisabledAds())
        {
            SetShown(parts_[kAdFree], true);
        }
        else
        {
            SetShown(parts_[advert ? kAd : kGold], true);
        }
        if (UI::Text* cost = label(kGoldCost);
            cost != nullptr && !advert && Constants::GameGlobals::refillEnergyCost != shownCost_)
        {
            shownCost_ = Constants::GameGlobals::refillEnergyCost;
            cost->SetText(Constants::FormatCurrency(Constants::GameGlobals::refillEnergyCost,
                                                    Constants::PaymentModel::Gold, cost->color()));
        }
    }
    SetShown(parts_[kTimerGroup], energy < max);
    if (energy < max)
    {
        const auto next = profile->GetTimeToNextEnergyRefill();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(next).count();
        // The cast drops the fraction, so 2.9 s counts as 2 and the text is rebuilt only when the
        // whole second changes, not every frame.
        if (UI::Text* timer = label(kTimerText); timer != nullptr && seconds != shownSeconds_)
        {
            shownSeconds_ = seconds;
            TextHelper::SetTimer(*timer, next);
        }
        // The request goes out with up to a second left. The flag stays set until the answer
        // arrives; without it each frame in that last second would send another request.
        if (next <= std::chrono::seconds(1) && !_refreshingEnergy)
        {
            _refreshingEnergy = true;
            const Engine::Handle<EnergyIndicator> self(this);
            profile->RequestRefreshEnergy(
                [self](bool)
                {
                    if (EnergyIndicator* e = self.get())
                    {
                        e->_refreshingEnergy = false;
                    }
                });
        }
    }
    // Taken from the objects' real active state after the choice above, so a button the scene
    // doesn't have never counts as showing.
    _buttonShowing = (parts_[kGold] && parts_[kGold]->activeSelf()) ||
                     (parts_[kAd] && parts_[kAd]->activeSelf()) ||
                     (parts_[kAdFree] && parts_[kAdFree]->activeSelf());
    SetShown(parts_[kShim], _buttonShowing);
}

void EnergyIndicator::SetButtonShim(Engine::GameObject* shim)
{
    // A shim resolved from the scene wins over this one. A newly accepted shim takes on the state
    // of the last update at once.
    if (!parts_[kShim])
    {
        parts_[kShim] = shim;
        SetShown(parts_[kShim], _buttonShowing);
    }
}

// A forced call skips the cache but still restarts the interval, so the frames that follow reuse
// its answer. Without an advert service the answer is false.
bool EnergyIndicator::CanShowAd(bool forceCheck)
{
    if (!forceCheck && canShowAdTimer > 0)
    {
        return hasAdAvailable;
    }
    const InRunAdverts* ads = InRunAdverts::Source();
    hasAdAvailable = ads != nullptr && ads->IsRewardedVideoAvailable(kAdPlacement);
    canShowAdTimer = AD_CHECK_INTERVAL_SECS;
    return hasAdAvailable;
}

void EnergyIndicator::Refill(const char* currency)
{
    PlayerProfile* profile = PlayerProfile::instance();
    if (profile == nullptr)
    {
        return;
    }
    // Set before the request, and cleared by the answer whether it reports success or failure, so
    // a failed refill brings the buttons back at the next update.
    _refillingEnergy = true;
    ShowBusy(true);
    const Engine::Handle<EnergyIndicator> self(this);
    profile->RequestEnergyRefill(
        [self](bool)
        {
            if (EnergyIndicator* e = self.get())
            {
                e->_refillingEnergy = false;
            }
            // Outside the handle check, because the busy dialog belongs to the menu and must close
            // even if the indicator has gone.
            ShowBusy(false);
        },
        currency);
}

void EnergyIndicator::OnResetEnergyButtonPressed()
{
    const PlayerProfile* profile = PlayerProfile::instance();
    if (profile == nullptr)
    {
        return;
    }
    if (profile->gold >= Constants::GameGlobals::refillEnergyCost)
    {
        Refill("gold");
        // UpdateEnergy returns early while a refill is pending, so the pressed button has to be
        // hidden here.
        SetShown(parts_[kGold], false);
        return;
    }
    UIController* menu = UIController::instance();
    if (!Constants::GameGlobals::showStore || menu == nullptr)
    {
        return;
    }
    // An owned copy of the context, captured by both actions so that each closes exactly the
    // dialog opened below. They look the controller up again when pressed, since that happens
    // later.
    const std::string context(kAskBuyGoldContext);
    Ostrel::UIComponent::UIModal::Params params;
    params.title = TextHelper::GetGeneralText("CANNOT_AFFORD_ENERGY_GOLD_TITLE");
    params.message = TextHelper::GetGeneralText("CANNOT_AFFORD_ENERGY_GOLD_MESSAGE");
    params.onPositveAction = [context]
    {
        if (UIController* m = UIController::instance())
        {
            m->HideModal(context);
            m->ShowStoreAt(Constants::ProductType::Gold);
        }
    };
    params.onNegativeAction = [context]
    {
        if (UIController* m = UIController::instance())
        {
            m->HideModal(context);
        }
    };
    menu->ShowModal(context, params);
}

void EnergyIndicator::OnResetEnergyByAdButtonPressed()
{
    SetShown(parts_[kAd], false);
    InRunAdverts* ads = InRunAdverts::Source();
    // Asks afresh, because the cached answer that showed the button can be up to two seconds old.
    if (!CanShowAd(true) || ads == nullptr)
    {
        return;
    }
    _refillingEnergy = true;
    ShowBusy(true);
    const Engine::Handle<EnergyIndicator> self(this);
    // The callback must know its own id to unregister, but the id exists only once registration
    // returns. The shared integer is captured first and filled in afterwards.
    const auto id = std::make_shared<int>(0);
    *id = ads->AddRewardedVideoStateCallback(
        [self, id](InRunAdverts::AdState state, const std::string&)
        {
            ShowBusy(false);
            // Other states only close the busy dialog and leave the callback registered; it waits
            // for one of the two final states.
            if (state != InRunAdverts::AdState::Closed && state != InRunAdverts::AdState::Failed)
            {
                return;
            }
            // Unregistered before the indicator is looked up, so the callback is removed even when
            // the indicator no longer exists.
            if (InRunAdverts* service = InRunAdverts::Source())
            {
                service->RemoveRewardedVideoStateCallback(*id);
            }
            EnergyIndicator* e = self.get();
            if (e == nullptr)
            {
                return;
            }
            if (state == InRunAdverts::AdState::Failed)
            {
                e->_refillingEnergy = false;
                e->UpdateEnergy();
                return;
            }
            // Refill sets the flag again itself. Clearing it first means that a Refill which
            // returns early for lack of a profile doesn't leave the display frozen.
            e->_refillingEnergy = false;
            e->Refill("ad");
        });
    // Played only after the callback is registered, so that no state change is missed.
    ads->PlayRewardedVideo(std::string(kAdPlacement));
}

void EnergyIndicator::OnResetEnergyByAdFreeButtonPressed()
{
    SetShown(parts_[kAdFree], false);
    Refill("ad");
}

bool EnergyIndicator::SetSceneProperty(std::string_view key, std::string_view value)
{
    return GameFlow::SetChildName(kKeys, paths_, key, value);
}
}  // namespace FE
