#pragma once
// The scripted player's hands in the menu scene. Once a frame it reads what the menu shows
// and taps through the input layer: the story comic until it is over, the offer to resume a
// killed run (it accepts), a version notice or review request (it answers briefly), the chosen chapter's entry on the Play screen and then Play in the
// chapter's details. When the screens say the chapter cannot be played (locked, cooling down,
// too little energy, a refused start) it stops and says why, in the screens' own words.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace Engine
{
class GameObject;
}

namespace Ostrel::UIComponent
{
class UIElement;
}

namespace UI
{
class Button;
class Text;
}

namespace Headless
{
// What a label reads as: its text, an inline sprite as "[sprite N]".
std::string ReadableText(const UI::Text& label);
// The label a person reads on a button: its visible texts, joined by ", ".
std::string ButtonLabel(const UI::Button& button);
// Every button shown under `root`, in the order of the element tree.
std::vector<UI::Button*> ButtonsOf(const Engine::GameObject& root);
// A screen, popup or dialog is showing and has finished coming in.
bool Settled(const Ostrel::UIComponent::UIElement* e);
// The first button shown under `root` whose label starts with `label`; null when none shows.
UI::Button* ShownButton(const Engine::GameObject& root, std::string_view label);
// The amount a button's label shows after `label`, as the screens write prices and amounts
// ("[sprite 1]1.5K": the currency's icon, then the amount, shortened by K or M).
std::optional<std::int64_t> AmountOn(const UI::Button& button, std::string_view label);
}  // namespace Headless

class MenuPlayer
{
public:
    explicit MenuPlayer(std::int32_t chapterId) : chapterId_(chapterId) {}

    // Looks at the menu and queues this frame's touch; call once before each world step.
    // Without `chooseChapter` it only gets the comic and the start-up popups out of the way.
    void Step(bool chooseChapter);

    // Why the chapter cannot be played, as the screens show it; empty while nothing says so.
    const std::string& refusal() const { return refusal_; }

    // Puts a finger down on the button where the screen shows it on top (the next Step lifts
    // it); false when it is covered or not pressable.
    bool Tap(const UI::Button& button);
    // Whether a finger on the button's centre would reach it: nothing covers it there.
    static bool Reachable(const UI::Button& button);
    // A tap is under way or was made moments ago: a person looks at what it did first.
    bool busy() const;

private:
    bool TapStory();
    bool TapInPopup(bool chooseChapter);
    void TapChapterEntry();

    std::int32_t chapterId_;
    std::string refusal_;
    bool down_ = false;
    float lastTap_ = -1e6f;
    glm::vec2 at_{0.0f};
    bool pressedPlay_ = false;
};
