#pragma once
// What the player would read: the menu screen shown (its name, then its texts and buttons,
// one line each, again whenever they change), one line when a popup opens or closes, and one
// line when a dialog opens or its texts change and one when it closes, for the menu's general
// and system dialogs and the in-run dialog. An in-run screen is printed as a menu screen is,
// once what it shows has settled (its counters and spins have stopped); briefly, by its name
// once each time it opens, and the wheel of fortune each time it is ready to spin. An advert on screen is named in one line as it shows and one as it
// closes.

#include <array>
#include <string>

#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"

namespace Ostrel::UIComponent
{
class UIElement;
}

namespace Headless
{
class DialogWatch
{
public:
    // Brief: a screen or popup is named in one line, without its contents.
    explicit DialogWatch(bool brief = false) : brief_(brief) {}

    // Looks at the screen, the popup and the dialogs once (call it every frame).
    void Step();

private:
    void StepMenu();
    void StepInRun();
    void StepWheel(const Engine::GameObject& screen);

    bool brief_ = false;
    struct Seen
    {
        bool open = false;
        std::string text;
    };
    std::array<Seen, 3> seen_;
    Engine::Handle<Ostrel::UIComponent::UIElement> screen_;
    std::string screenText_;
    Engine::Handle<Ostrel::UIComponent::UIElement> popup_;
    std::string popupName_;
    bool storyShown_ = false;
    struct InRunSeen
    {
        bool open = false;
        std::string printed;
        std::string showing;
        int steadyFrames = 0;
    };
    std::array<InRunSeen, 7> inRun_;
    std::string advert_;
    bool wheelReady_ = false;
};
}  // namespace Headless
