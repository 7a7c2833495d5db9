#pragma once
// What the scripted player reads of the HUD's arrows at the edge of the scope: the way to turn
// towards a thrown barrel, or towards the zombie nearest the van, when the scope does not show
// it. A person turns where an arrow points when nothing in view needs a shot more.

#include <optional>

#include <glm/glm.hpp>

namespace HudArrows
{
// The way an arrow points on screen (a unit vector, y up), and whether it is the barrel's.
struct Arrow
{
    glm::vec2 towards{0.0f};
    bool barrel = false;
};

// The barrel's arrow when it shows, else the nearest zombie's; none when neither shows.
std::optional<Arrow> Shown();
}  // namespace HudArrows
