/*
 * Plays the menu by touch, with at most one press or release per Step. A step first ends the tap
 * begun earlier, then waits out the gap, and then tries the story comic, the popup and the Play
 * screen's chapter entry in that order. Presses go through Tap, which leaves the position and time
 * for later steps, and a text in refusal_ stops further presses. Buttons are found by what their
 * labels read as, which the functions in Headless work out.
 */
#include "app/MenuPlayer.h"

#include <cctype>
#include <vector>

#include "data/ChapterDef.h"
#include "frontend/StoryScreen.h"
#include "frontend/UIController.h"
#include "platform/engine/Format.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/input/Input.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Selectables.h"

namespace
{
using Headless::ButtonsOf;
using Headless::Settled;
using Ostrel::UIComponent::UIController;
using Ostrel::UIComponent::UIElement;

// Seconds between two taps: a person looks at what the last one did.
constexpr float kTapGap = 0.5f;

std::string Quoted(const UI::Button& button)
{
    return "\"" + Engine::EscapeControls(Headless::ButtonLabel(button)) + "\"";
}

// An id without a definition still gives a usable message, such as "chapter 3 (?)".
std::string ChapterName(std::int32_t id)
{
    const auto def = Constants::GetChapterById(id);
    return Engine::Format("chapter {0} ({1})", id,
                          def ? Engine::EscapeControls(def->name) : std::string("?"));
}
}  // namespace

namespace Headless
{
// What a label reads as: its runs' text, an inline sprite as "[sprite N]".
std::string ReadableText(const UI::Text& label)
{
    // Without rich text the label is taken literally, tags and all.
    if (!label.richText())
    {
        return label.text();
    }
    std::string out;
    for (const UI::TextRun& run : UI::LayOutText(label.text(), 1.0f, UI::Color(1.0f), true, 0).runs)
    {
        // A sprite's name is preferred to its index: "[sprite coin]" when it has a name, "[sprite
        // 3]" when it does not. AmountOn relies on these brackets to leave sprite numbers out.
        out += run.isSprite() ? "[sprite " +
                                    (run.spriteName.empty() ? std::to_string(run.spriteIndex)
                                                            : run.spriteName) +
                                    "]"
                              : run.text;
    }
    return out;
}

// Joins the texts under the button, so "Play" and "5" read "Play, 5". Texts that read as empty are
// skipped and leave no stray comma.
std::string ButtonLabel(const UI::Button& button)
{
    std::vector<UI::Text*> texts;
    button.gameObject()->GetComponentsInChildren<UI::Text>(texts);
    std::string label;
    for (const UI::Text* text : texts)
    {
        if (const std::string shown = ReadableText(*text); !shown.empty())
        {
            label += (label.empty() ? "" : ", ") + shown;
        }
    }
    return label;
}

std::vector<UI::Button*> ButtonsOf(const Engine::GameObject& root)
{
    std::vector<UI::Button*> buttons;
    root.GetComponentsInChildren<UI::Button>(buttons);
    return buttons;
}

bool Settled(const Ostrel::UIComponent::UIElement* e)
{
    return e != nullptr && e->isShowing() && !e->inTransition();
}

// Matches the start of the label, with case: "Play" finds "Play, 5" as well. The first match wins,
// and null means there is none.
UI::Button* ShownButton(const Engine::GameObject& root, std::string_view label)
{
    for (UI::Button* button : ButtonsOf(root))
    {
        if (ButtonLabel(*button).rfind(label, 0) == 0)
        {
            return button;
        }
    }
    return nullptr;
}

// Reads the number that follows `label`, which the button's text must start with. For "Upgrade,
// [sprite 2] 1.25K" and "Upgrade", the bracket goes first, so its 2 is not read; then 1, 0.2 and
// 0.05 add up to 1.25 and the K makes it 1250. Nothing is returned when no digit follows.
std::optional<std::int64_t> AmountOn(const UI::Button& button, std::string_view label)
{
    std::string text = ButtonLabel(button).substr(label.size());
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
        else if (digits)
        {
            // The first other character after the digits ends the number, so "5, 10" gives 5 and
            // not 510.
            break;
        }
    }
    // The upper limit also keeps the cast to a 64-bit integer in range; adding 0.5 rounds away the
    // small errors of the decimal sums.
    if (!digits || amount > 1e15)
    {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(amount + 0.5);
}

}  // namespace Headless

void MenuPlayer::Step(bool chooseChapter)
{
    // The release comes before all other checks, so a finger already down is lifted even when the
    // menu has gone or a refusal was set.
    if (down_)
    {
        // A tap lasts one frame.
        Input::System::AddTouchEvent(0, Input::TouchPhase::Ended, at_);
        down_ = false;
        return;
    }
    const UIController* menu = UIController::instance();
    if (menu == nullptr || !refusal_.empty() || Engine::Time::unscaledTime() - lastTap_ < kTapGap)
    {
        return;
    }
    // Either call returning true means that something covers the screen, whether or not it was
    // tapped, so the chapter entry must wait.
    if (TapStory() || TapInPopup(chooseChapter))
    {
        return;
    }
    if (chooseChapter && menu->activePopup() == nullptr &&
        menu->currentState() == UIController::NavState::Play && Settled(menu->activeScreen.get()))
    {
        TapChapterEntry();
    }
}

bool MenuPlayer::TapStory()
{
    const StoryScreen* story = StoryScreen::instance();
    if (story == nullptr || !story->gameObject()->activeInHierarchy())
    {
        return false;
    }
    // While the comic shows, nothing else can be reached; its tapper takes taps once a page is
    // under way.
    if (const UI::Button* tapper = story->tapper.get(); tapper != nullptr && tapper->IsInteractable())
    {
        Tap(*tapper);
    }
    return true;
}

bool MenuPlayer::TapInPopup(bool chooseChapter)
{
    const UIController* menu = UIController::instance();
    const UIElement* popup = menu->activePopup();
    if (popup == nullptr)
    {
        return false;
    }
    // A popup still moving, or a communicating modal on show, is waited out: true keeps the step
    // from reaching what lies behind.
    if (!Settled(popup) || Settled(menu->communicatingModal.get()))
    {
        return true;
    }
    const Engine::GameObject& root = *popup->gameObject();
    // The start-up's offers: a killed run is resumed, a notice or a request answered briefly.
    for (const std::string_view answer : {"Resume", "OK", "No thanks"})
    {
        // "Resume" is looked for in the whole popup before "OK" and "No thanks". If the tap cannot
        // reach the button, lastTap_ stays as it was and the next step tries again.
        if (UI::Button* button = Headless::ShownButton(root, answer))
        {
            Tap(*button);
            return true;
        }
    }
    if (!chooseChapter)
    {
        return true;
    }
    UI::Button* play = Headless::ShownButton(root, "Play");
    if (play != nullptr && play->IsInteractable())
    {
        if (pressedPlay_)
        {
            // The start was asked for and the button came back: the server said no.
            refusal_ = ChapterName(chapterId_) + " cannot be played: the server refused the game begin";
            return true;
        }
        // Stores whether the press really went out. A covered button leaves this false, so finding
        // it again next time is not mistaken for the server's refusal.
        pressedPlay_ = Tap(*play);
        return true;
    }
    // Without a usable Play button, the first active button's label serves as the reason. With no
    // active button there is no verdict yet, and the popup is looked at again later.
    for (const UI::Button* button : ButtonsOf(root))
    {
        if (button->gameObject()->activeInHierarchy())
        {
            refusal_ = ChapterName(chapterId_) + " cannot be played now: its details show " +
                       Quoted(*button);
            return true;
        }
    }
    return true;
}

void MenuPlayer::TapChapterEntry()
{
    const UIController* menu = UIController::instance();
    const auto def = Constants::GetChapterById(chapterId_);
    if (!def)
    {
        return;
    }
    for (const UI::Button* button : ButtonsOf(*menu->activeScreen->gameObject()))
    {
        // The name may stand anywhere in the label, since other texts can come before it. The
        // first button that matches decides, tapped or locked.
        if (Headless::ButtonLabel(*button).find(def->name) == std::string::npos)
        {
            continue;
        }
        if (!button->IsInteractable())
        {
            refusal_ = ChapterName(chapterId_) + " is locked: the Play screen shows " +
                       Quoted(*button);
        }
        else
        {
            Tap(*button);
        }
        return;
    }
    refusal_ = ChapterName(chapterId_) + " is not on the Play screen";
}

// True while the finger is down and for the gap after the press: a tap begun at 10.0 s keeps this
// true until 10.5 s. Time is unscaled, so a paused game does not hold it up.
bool MenuPlayer::busy() const
{
    return down_ || Engine::Time::unscaledTime() - lastTap_ < kTapGap;
}

// The front hit at the button's centre must belong to the button's own subtree. Anything else in
// front there makes it unreachable, as it would be for a finger.
bool MenuPlayer::Reachable(const UI::Button& button)
{
    const auto* rect = button.GetComponent<UI::RectTransform>();
    const UI::EventSystem* events = UI::EventSystem::current();
    if (rect == nullptr || events == nullptr)
    {
        return false;
    }
    std::vector<UI::RaycastResult> hits;
    events->RaycastAll(rect->screenRect().center(), hits);
    return !hits.empty() && hits.front().gameObject != nullptr &&
           hits.front().gameObject->transform()->IsChildOf(button.transform());
}

// Sends the press alone; the release comes from the next Step, so the caller has to keep stepping.
// False means that nothing was sent and no state changed.
bool MenuPlayer::Tap(const UI::Button& button)
{
    if (!Reachable(button))
    {
        return false;
    }
    const glm::vec2 centre = button.GetComponent<UI::RectTransform>()->screenRect().center();
    Input::System::AddTouchEvent(0, Input::TouchPhase::Began, centre);
    at_ = centre;
    down_ = true;
    lastTap_ = Engine::Time::unscaledTime();
    return true;
}
