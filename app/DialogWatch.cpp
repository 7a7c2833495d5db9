#include "app/DialogWatch.h"

#include <iostream>

#include "frontend/UIController.h"
#include "frontend/UIModal.h"
#include "hud/GameUI.h"
#include "platform/engine/Format.h"

namespace Headless
{
namespace
{
using Ostrel::UIComponent::UIModal;

std::string TextOf(const Engine::Handle<UI::Text>& label)
{
    const UI::Text* t = label.get();
    return t != nullptr ? t->text() : std::string();
}

// The dialog's texts as one line: the title, the message and the buttons that show.
std::string Describe(const UIModal& modal)
{
    std::string line = TextOf(modal.title);
    const std::string message = TextOf(modal.message);
    if (!message.empty())
    {
        line += line.empty() ? message : ": " + message;
    }
    for (const auto* button : {modal.positiveButton.get(), modal.negativeButton.get()})
    {
        if (button != nullptr && button->gameObject()->activeInHierarchy())
        {
            const auto* label = button->GetComponentInChildren<UI::Text>();
            line += " [" + (label != nullptr ? label->text() : std::string()) + "]";
        }
    }
    return line;
}
}  // namespace

void DialogWatch::Step()
{
    const auto* menu = Ostrel::UIComponent::UIController::instance();
    const FE::GameUI* level = FE::GameUI::instance();
    const std::array<const UIModal*, 3> dialogs = {
        menu != nullptr ? menu->generalModal.get() : nullptr,
        menu != nullptr ? menu->systemModal.get() : nullptr,
        level != nullptr ? level->part(FE::GameUI::GeneralModal).get<UIModal>() : nullptr};
    for (std::size_t i = 0; i < dialogs.size(); ++i)
    {
        Seen& seen = seen_[i];
        const bool open = dialogs[i] != nullptr && dialogs[i]->isShowing();
        if (open)
        {
            const std::string text = Describe(*dialogs[i]);
            if (!seen.open || text != seen.text)
            {
                std::cout << "holdout: dialog: " << Engine::EscapeControls(text) << std::endl;
            }
            seen.text = text;
        }
        else if (seen.open)
        {
            std::cout << "holdout: dialog closed: " << Engine::EscapeControls(seen.text)
                      << std::endl;
        }
        seen.open = open;
    }
}
}  // namespace Headless
