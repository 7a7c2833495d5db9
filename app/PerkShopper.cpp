#include "app/PerkShopper.h"

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "frontend/UIController.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/ui/Selectables.h"

namespace
{
using Ostrel::UIComponent::UIController;
using NavState = UIController::NavState;

// The first shown button under `root` whose label starts with `label`.
UI::Button* Shown(const Engine::GameObject& root, std::string_view label)
{
    std::vector<UI::Button*> buttons;
    root.GetComponentsInChildren<UI::Button>(buttons);
    for (UI::Button* button : buttons)
    {
        if (button->gameObject()->activeInHierarchy() &&
            Headless::ButtonLabel(*button).rfind(label, 0) == 0)
        {
            return button;
        }
    }
    return nullptr;
}

// The price a buy button shows after its label, as the screen writes it ("[sprite 1]1.5K":
// the currency's icon, then the amount, shortened by K or M).
std::optional<std::int64_t> PriceOn(const UI::Button& button, std::string_view label)
{
    std::string text = Headless::ButtonLabel(button).substr(label.size());
    for (std::size_t open; (open = text.find('[')) != std::string::npos;)
    {
        const std::size_t close = text.find(']', open);
        text.erase(open, close == std::string::npos ? std::string::npos : close - open + 1);
    }
    double amount = 0;
    double scale = 0;  // the place of the next decimal digit; 0 before the point
    bool digits = false;
    for (const char c : text)
    {
        if (std::isdigit(static_cast<unsigned char>(c)) != 0)
        {
            digits = true;
            if (scale > 0)
            {
                amount += (c - '0') * scale;
                scale /= 10;
            }
            else
            {
                amount = amount * 10 + (c - '0');
            }
        }
        else if (c == '.' && digits)
        {
            scale = 0.1;
        }
        else if ((c == 'K' || c == 'M') && digits)
        {
            amount *= c == 'K' ? 1e3 : 1e6;
            break;
        }
    }
    if (!digits || amount > 1e15)
    {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(amount + 0.5);
}

bool Settled(const UIController& menu, NavState state)
{
    const auto* screen = menu.activeScreen.get();
    return menu.currentState() == state && menu.activePopup() == nullptr && screen != nullptr &&
           screen->isShowing() && !screen->inTransition();
}
}  // namespace

bool PerkShopper::Step()
{
    hands_.Step(false);
    const UIController* menu = UIController::instance();
    const PlayerProfile* profile = PlayerProfile::instance();
    if (phase_ == Phase::Done || menu == nullptr || profile == nullptr || hands_.busy())
    {
        return phase_ == Phase::Done;
    }
    const Engine::GameObject& root = *menu->gameObject();
    static constexpr std::string_view kDraw = "Draw a perk";
    switch (phase_)
    {
    case Phase::ToPerks:
        if (Settled(*menu, NavState::Play))
        {
            if (const UI::Button* perks = Shown(root, "Perks"))
            {
                hands_.Tap(*perks);
                phase_ = Phase::Drawing;
            }
        }
        break;
    case Phase::Drawing:
    {
        if (!Settled(*menu, NavState::Perks))
        {
            break;
        }
        const Engine::GameObject& screen = *menu->activeScreen->gameObject();
        // A drawn perk's callout waits for a tap; nothing is bought while a draw runs.
        if (const Engine::Transform* blocking = screen.transform()->Find("BlockingOverlay");
            blocking != nullptr && blocking->gameObject()->activeInHierarchy())
        {
            break;
        }
        if (const Engine::Transform* callout = screen.transform()->Find("Callout");
            callout != nullptr && callout->gameObject()->activeInHierarchy())
        {
            if (const auto* button = callout->gameObject()->GetComponent<UI::Button>())
            {
                hands_.Tap(*button);
            }
            break;
        }
        const UI::Button* draw = Shown(screen, kDraw);
        const std::optional<std::int64_t> price = draw != nullptr ? PriceOn(*draw, kDraw) : std::nullopt;
        if (draw != nullptr && draw->IsInteractable() && price && *price <= profile->cash &&
            hands_.Tap(*draw))
        {
            ++draws_;
            break;
        }
        phase_ = Phase::Back;
        break;
    }
    case Phase::Back:
        if (Settled(*menu, NavState::Play))
        {
            phase_ = Phase::Done;
        }
        else if (const UI::Button* play = Shown(root, "Play"))
        {
            hands_.Tap(*play);
        }
        break;
    case Phase::Done:
        break;
    }
    return phase_ == Phase::Done;
}
