/*
 * Prints what is on screen as lines on standard output by comparing each frame with the one
 * before. Step() looks in turn at the menu, the in-run screens, the advert and the dialogs, and
 * each part keeps in members what it last saw, so that only differences are printed. Step() has to
 * run every frame, since the settling of in-run screens is counted in calls, not in seconds. Texts
 * pass through Contents() for screens and popups and through Describe() for dialogs.
 */
#include "app/DialogWatch.h"
#include "app/MenuPlayer.h"

#include <iostream>
#include <vector>

#include "frontend/StoryScreen.h"
#include "frontend/UIController.h"
#include "frontend/UIModal.h"
#include "hud/GameUI.h"
#include "hud/WheelOfFortune.h"
#include "platform/ads/AdsPlatform.h"
#include "platform/engine/Format.h"
#include "platform/engine/GameObject.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Selectables.h"

namespace Headless
{
namespace
{
using Ostrel::UIComponent::UIModal;

// A label that is not set reads as empty text, so callers can join the parts without checking for
// null.
std::string TextOf(const Engine::Handle<UI::Text>& label)
{
    const UI::Text* t = label.get();
    return t != nullptr ? t->text() : std::string();
}

// The dialog's texts as one line: the title, the message and the buttons that show.
std::string Describe(const UIModal& modal)
{
    // A title "Quit", a message "Are you sure?" and two visible buttons give "Quit: Are you sure?
    // [Yes] [No]". Without a title the line starts with the message, and without a message the
    // colon is left out.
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

// The visible texts under `root` that are not a button's label, then its buttons with their
// labels, one line each.
std::string Contents(const Engine::GameObject& root)
{
    std::string out;
    std::vector<UI::Text*> texts;
    root.GetComponentsInChildren<UI::Text>(texts);
    for (const UI::Text* text : texts)
    {
        // A text with a button above it is skipped here because the second loop prints it as that
        // button's label; it would otherwise appear twice.
        if (text->GetComponentInParent<UI::Button>() == nullptr && !text->text().empty())
        {
            out += "holdout:   text: " + Engine::EscapeControls(ReadableText(*text)) + "\n";
        }
    }
    std::vector<UI::Button*> buttons;
    root.GetComponentsInChildren<UI::Button>(buttons);
    for (const UI::Button* button : buttons)
    {
        const std::string label = ButtonLabel(*button);
        // A button without a label, such as one that shows only an icon, is listed by its object's
        // name so that it can still be told apart.
        out += "holdout:   button: " +
               Engine::EscapeControls(label.empty() ? button->gameObject()->name() : label) +
               (button->IsInteractable() ? "" : " (disabled)") + "\n";
    }
    return out;
}
}  // namespace

void DialogWatch::StepMenu()
{
    auto* menu = Ostrel::UIComponent::UIController::instance();
    Ostrel::UIComponent::UIElement* screen =
        menu != nullptr ? menu->activeScreen.get() : nullptr;
    // A screen is printed again when what it shows changes (a switch flipped, a new balance).
    std::string shown;
    if (screen != nullptr)
    {
        shown = Contents(*screen->gameObject());
        // The bars are read apart from the screen and appended, so a change in them alone, such as
        // a new balance, also makes the text differ and prints the screen again.
        if (const auto* bars = menu->nav.get(); bars != nullptr && bars->isShowing())
        {
            shown += Contents(*bars->gameObject());
        }
    }
    // In brief mode only a different screen counts; a change of text on the same one prints
    // nothing, as the line would be the same.
    if (screen != nullptr && (screen != screen_.get() || (!brief_ && shown != screenText_)))
    {
        std::cout << "holdout: screen " << screen->gameObject()->name() << "\n"
                  << (brief_ ? std::string() : shown) << std::flush;
    }
    screen_ = screen;
    screenText_ = std::move(shown);
    Ostrel::UIComponent::UIElement* popup = menu != nullptr ? menu->activePopup() : nullptr;
    if (popup != popup_.get())
    {
        // The name is kept as a string because the popup's object may be gone by the time the
        // closing is noticed. When one popup replaces another directly, the closing line of the
        // old one comes first.
        if (!popupName_.empty())
        {
            std::cout << "holdout: popup closed: " << popupName_ << std::endl;
        }
        popupName_ = popup != nullptr ? popup->gameObject()->name() : std::string();
        if (popup != nullptr)
        {
            std::cout << "holdout: popup " << popupName_ << "\n"
                      << (brief_ ? std::string() : Contents(*popup->gameObject())) << std::flush;
        }
    }
    popup_ = popup;
    const StoryScreen* story = StoryScreen::instance();
    const bool storyShown = story != nullptr && story->gameObject()->activeInHierarchy();
    if (storyShown != storyShown_)
    {
        std::cout << "holdout: comic " << (storyShown ? "" : "closed: ")
                  << Engine::EscapeControls(story != nullptr ? story->comicName() : std::string())
                  << std::endl;
    }
    storyShown_ = storyShown;
}

void DialogWatch::StepWheel(const Engine::GameObject& screen)
{
    const auto* wheel = screen.GetComponent<FE::EndlessWheelOfFortuneScreen>();
    if (wheel == nullptr)
    {
        return;
    }
    const Engine::GameObject* spin = wheel->spinButtonsGroup.get();
    const bool ready = spin != nullptr && spin->activeInHierarchy();
    // Prints only on the change from not ready to ready, so the line comes once per spin offered
    // and not on each frame that the button stays visible.
    if (ready && !wheelReady_)
    {
        std::cout << "holdout: wheel ready to spin: " << wheel->segments().size() << " prizes"
                  << std::endl;
    }
    wheelReady_ = ready;
}

void DialogWatch::StepInRun()
{
    // Frames a screen's texts stay unchanged before they count as settled.
    constexpr int kSettleFrames = 15;
    // Position i here belongs to inRun_[i], so a screen added to this list needs a larger inRun_
    // too.
    static constexpr std::array<FE::GameUI::PartKey, 7> kScreens = {
        FE::GameUI::ScreenWheel,        FE::GameUI::ScreenTools,
        FE::GameUI::ToolsUpgradeScreen, FE::GameUI::ScreenRestart,
        FE::GameUI::WaveCompleteScreen, FE::GameUI::ScreenEndOfStage,
        FE::GameUI::ScreenEndOfChapter};
    const FE::GameUI* level = FE::GameUI::instance();
    for (std::size_t i = 0; i < kScreens.size(); ++i)
    {
        InRunSeen& seen = inRun_[i];
        const Engine::GameObject* screen =
            level != nullptr ? level->part(kScreens[i]).gameObject() : nullptr;
        if (screen == nullptr || !screen->activeInHierarchy())
        {
            // Forgetting everything on closing lets the same screen print again when it reopens,
            // even with the same texts.
            seen = InRunSeen{};
            continue;
        }
        if (brief_)
        {
            // Only the name is printed, so a screen shows once each time it opens: a spin or
            // a counter that changes its texts changes nothing the line says.
            if (!seen.open)
            {
                std::cout << "holdout: screen " << screen->name() << std::endl;
            }
            seen.open = true;
            StepWheel(*screen);
            continue;
        }
        std::string shown = Contents(*screen);
        // The first frame with new text sets the count to 0, and 15 more equal frames bring it to
        // 15, when the text is printed. A counter that changes on each frame keeps starting over.
        // As the count passes 15 once per steady spell, nothing repeats, and printed also holds
        // back a text that changed briefly and came back.
        seen.steadyFrames = shown == seen.showing ? seen.steadyFrames + 1 : 0;
        seen.showing = std::move(shown);
        if (seen.steadyFrames == kSettleFrames && seen.showing != seen.printed)
        {
            std::cout << "holdout: screen " << screen->name() << "\n"
                      << seen.showing << std::flush;
            seen.printed = seen.showing;
        }
    }
}

void DialogWatch::Step()
{
    StepMenu();
    StepInRun();
    // When one advert follows another without a gap, only the new one's line is printed; the
    // closing line needs a frame with none showing.
    if (const std::string advert = AdsPlatform::Showing(); advert != advert_)
    {
        std::cout << (advert.empty() ? "holdout: advert closed: " + advert_
                                     : "holdout: advert " + advert)
                  << std::endl;
        advert_ = advert;
    }
    const auto* menu = Ostrel::UIComponent::UIController::instance();
    const FE::GameUI* level = FE::GameUI::instance();
    // The order ties each dialog to its entry in seen_. A null entry counts as closed, so a dialog
    // that disappears together with the menu or the level still gets its closing line.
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
            // The text outlives the closing in seen, so the open flag is needed as well: a dialog
            // that reopens with the same words would otherwise go unreported.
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
