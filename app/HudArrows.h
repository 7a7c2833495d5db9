#pragma once
// What the scripted player reads of the HUD's arrows at the edge of the scope: the way to turn
// towards a thrown barrel, or towards the zombie nearest the van, when the scope does not show
// it. A person turns where an arrow points when nothing in view needs a shot more.

#include <optional>

#include <glm/glm.hpp>

namespace HudArrows
{
// The way the barrel's arrow points on screen when it shows, else the nearest zombie's (a unit
// vector, y up); none when neither shows.
std::optional<glm::vec2> Shown();
}  // namespace HudArrows
