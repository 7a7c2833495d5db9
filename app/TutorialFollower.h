#pragma once
// The scripted player's hands while the tutorial overlay shows a step. It looks where a person
// would: the area the darkened panels leave open, and the button shown in it; it reads the
// step's words, waits a moment and taps the button through the input layer. While a step
// shows, nothing else is touched.

#include <string>

#include <glm/glm.hpp>

#include "platform/engine/Handle.h"

namespace UI
{
class Button;
}

class TutorialFollower
{
public:
    // Looks at the overlay and queues this frame's touch; true while a step shows (the other
    // hands keep off the screen then). Call once before each world step.
    bool Step();

    // What the step shown last says and offers ("<text> [<button>]"), once per step; empty
    // otherwise.
    std::string TakeShownStep();

private:
    bool down_ = false;
    glm::vec2 at_{0.0f};
    float readFor_ = 0;
    Engine::Handle<UI::Button> seen_;
    std::string shown_;
};
