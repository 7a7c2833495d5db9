#pragma once
// What the scripted player reads of the HUD's gadget buttons: the one a person would press
// next (shown, taking touches, neither cooling down nor running) and where its gadget wants the
// aim, told by its icon: rockets at the zombie, everything else on the ground at its feet.

#include <optional>
#include <string>

#include <glm/glm.hpp>

class GadgetUse
{
public:
    struct Choice
    {
        glm::vec2 button{0.0f};  // pixels, origin bottom left
        bool atZombie = false;
        std::string icon;
    };

    // The rifle is a machine gun (a machine-gun gadget, or the van's minigun): it fires by
    // itself while a zombie is in its sights and scatters its shots.
    static bool ManningGun();

    // The ready button to press now; none while one was pressed moments ago.
    std::optional<Choice> Ready() const;
    // A button was pressed: the next press waits until the HUD has answered.
    void Pressed() { sincePress_ = 0; }
    void Step(float deltaTime) { sincePress_ += deltaTime; }

private:
    float sincePress_ = 1e6f;
};
