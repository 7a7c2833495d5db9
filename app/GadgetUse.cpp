/*
 * Goes through the HUD's gadget buttons in their listed order and returns the first one that can
 * be pressed, with the centre of its touch area and the aim it needs. Ready() changes nothing
 * itself: the caller reports a press through Pressed() and passes the frame time to Step(), or the
 * wait between presses does not work.
 */
#include "app/GadgetUse.h"

#include "game/Rifle.h"
#include "game/SniperPlayer.h"
#include "hud/GadgetBtnSniper.h"
#include "hud/SniperHUD.h"
#include "platform/engine/GameObject.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectables.h"

namespace
{
// A pressed button takes a frame or two to show its overlay.
constexpr float kPressGap = 1.0f;
}  // namespace

bool GadgetUse::ManningGun()
{
    const SniperPlayer* sniper = SniperPlayer::instance();
    return sniper != nullptr && sniper->rifle() != nullptr && sniper->rifle()->machineGunMode();
}

std::optional<GadgetUse::Choice> GadgetUse::Ready() const
{
    const FE::SniperHUD* hud = FE::SniperHUD::instance();
    // Until the gap has passed, the button just pressed may still look ready and would be chosen
    // again. sincePress_ starts at a huge value, so the first press does not wait.
    if (hud == nullptr || sincePress_ < kPressGap)
    {
        return std::nullopt;
    }
    for (const auto& handle : hud->simpleGadgets)
    {
        const FE::GadgetBtnSniper* button = handle.get();
        const UI::Button* action = button != nullptr ? button->actionButton.get() : nullptr;
        if (action == nullptr || !button->gameObject()->activeInHierarchy() ||
            !action->IsInteractable())
        {
            continue;
        }
        const UI::Image* overlay = button->cooldown.get();
        const Engine::GameObject* running = button->active.get();
        if ((overlay != nullptr && overlay->enabled()) ||
            (running != nullptr && running->activeInHierarchy()))
        {
            continue;
        }
        const auto* rect = action->GetComponent<UI::RectTransform>();
        if (rect == nullptr)
        {
            continue;
        }
        Choice choice;
        choice.button = rect->screenRect().center();
        const UI::Image* icon = button->image.get();
        choice.icon = icon != nullptr && icon->sprite() != nullptr ? icon->sprite()->name() : "";
        // A button without an icon has an empty name, which does not match, so its gadget is aimed
        // at the ground.
        choice.atZombie = choice.icon.find("rpg") != std::string::npos;
        return choice;
    }
    return std::nullopt;
}
