/*
 * Walks one store visit through phases that only move forward: Look taps the free-cash cell,
 * Confirm taps Buy, Watch waits for the balance to rise, Leave taps Perks. Each call to Step
 * passes the same gates first, then does the work of the current phase, so the visit advances over
 * many calls. An error modal is handled ahead of the phases and sends any of them to Leave. No
 * phase leads back to Look, so one object serves one visit.
 */
#include "app/StoreShopper.h"

#include <iostream>
#include <optional>

#include "frontend/UIController.h"
#include "frontend/UIModal.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/Format.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/ui/Selectables.h"

namespace
{
using Headless::Settled;
using Ostrel::UIComponent::UIController;

constexpr std::string_view kFreeCash = "Free Cash";
// How long the confirmation may stay up, with nothing under way, after Buy was tapped.
constexpr float kAdvertGone = 3.0f;
}  // namespace

bool StoreShopper::Step()
{
    const UIController* menu = UIController::instance();
    const PlayerProfile* profile = PlayerProfile::instance();
    // Nothing is tapped while an earlier tap is under way or the communicating modal is up; the
    // phase is kept and the next call looks again.
    if (menu == nullptr || profile == nullptr || hands_.busy() ||
        Settled(menu->communicatingModal.get()))
    {
        return false;
    }
    // The store's errors (no advert to show, a refused purchase) wait for their OK.
    if (const auto* modal = menu->generalModal.get(); Settled(modal))
    {
        if (UI::Button* ok = Headless::ShownButton(*modal->gameObject(), "OK"))
        {
            // The modal can still be up on later looks. Since the phase is Leave by then, the
            // message is printed once while OK may be tapped again.
            if (phase_ != Phase::Leave)
            {
                std::cout << "holdout: store: " << (item_.empty() ? "nothing" : item_ + " not")
                          << " bought: "
                          << Engine::EscapeControls(modal->message ? modal->message->text() : "")
                          << std::endl;
                phase_ = Phase::Leave;
            }
            hands_.Tap(*ok);
        }
        return false;
    }
    const auto* popup = menu->activePopup();
    switch (phase_)
    {
    case Phase::Look:
    {
        // An open popup, another screen or an unsettled one leaves the phase at Look, so the visit
        // waits here and does not give up.
        if (popup != nullptr || menu->currentState() != UIController::NavState::Store ||
            !Settled(menu->activeScreen.get()))
        {
            return false;
        }
        const UI::Button* cell = Headless::ShownButton(*menu->activeScreen->gameObject(), kFreeCash);
        // A cooling-down cell shows when it comes back ("Next in 42m") and takes no taps.
        if (cell == nullptr || Headless::ButtonLabel(*cell).find("Next in") != std::string::npos ||
            !hands_.Tap(*cell))
        {
            // A missing cell, a cooling one or a refused tap ends the visit with item_ still
            // empty. The tap comes last in the condition, so a cooling cell is not touched.
            phase_ = Phase::Leave;
            return false;
        }
        // With 500 read from the cell, item_ becomes "Free Cash (500 cash)"; with no amount it is
        // the bare name.
        const std::optional<std::int64_t> amount = Headless::AmountOn(*cell, kFreeCash);
        item_ = std::string(kFreeCash) + (amount ? Engine::Format(" ({0} cash)", *amount) : "");
        phase_ = Phase::Confirm;
        return false;
    }
    case Phase::Confirm:
        if (Settled(popup))
        {
            if (const UI::Button* buy = Headless::ShownButton(*popup->gameObject(), "Buy");
                buy != nullptr && hands_.Tap(*buy))
            {
                // The balance is noted only once Buy has taken the tap, as Watch compares against
                // it; a refused tap is tried again on the next call.
                cashBefore_ = profile->cash;
                phase_ = Phase::Watch;
            }
        }
        return false;
    case Phase::Watch:
        // Tested before the popup, so cash that has arrived counts even if the confirmation is
        // still showing.
        if (profile->cash > cashBefore_)
        {
            ++purchases_;
            std::cout << "holdout: store: " << item_ << " for an advert: cash " << cashBefore_
                      << " -> " << profile->cash << std::endl;
            phase_ = Phase::Leave;
        }
        else if (!Settled(popup))
        {
            // The wait must be unbroken: whenever the confirmation is gone or unsettled, it starts
            // again from zero. At half a second a frame, six looks make 3.0, which is not yet over
            // the limit, and the seventh goes on to Cancel.
            waited_ = 0;
        }
        else if ((waited_ += Engine::Time::unscaledDeltaTime()) > kAdvertGone)
        {
            // The confirmation stays up when the advert could not play: nothing was bought.
            if (const UI::Button* cancel = Headless::ShownButton(*popup->gameObject(), "Cancel");
                cancel != nullptr && hands_.Tap(*cancel))
            {
                std::cout << "holdout: store: " << item_ << " not bought: the advert did not play"
                          << std::endl;
                phase_ = Phase::Leave;
            }
        }
        return false;
    case Phase::Leave:
        // A popup just cancelled may need some looks to close; Perks is tapped only after that,
        // and a refused tap is repeated.
        if (popup == nullptr)
        {
            if (const UI::Button* perks = Headless::ShownButton(*menu->gameObject(), "Perks");
                perks != nullptr && hands_.Tap(*perks))
            {
                return true;
            }
        }
        return false;
    }
    return false;
}
