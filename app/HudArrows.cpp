/*
 * Rotates the art's left-pointing vector by an indicator's local rotation and flattens it to a
 * unit vector on the screen; a missing HUD, a hidden arrow or a direction with no screen part
 * counts as no arrow.
 */
#include "app/HudArrows.h"

#include "hud/ProximityIndicator.h"
#include "hud/SniperHUD.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"

namespace HudArrows
{
namespace
{
std::optional<glm::vec2> Read(const FE::ProximityIndicator* indicator)
{
    if (indicator == nullptr || !indicator->gameObject()->activeInHierarchy())
    {
        return std::nullopt;
    }
    // The arrow's art points left; its turn on screen is where it points.
    const glm::vec3 drawn = indicator->transform()->localRotation() * glm::vec3(-1.0f, 0.0f, 0.0f);
    const glm::vec2 flat(drawn.x, drawn.y);
    // Written as a negated comparison so that a NaN length is turned away too, before normalize
    // could divide by it.
    if (!(glm::length(flat) > 1e-3f))
    {
        return std::nullopt;
    }
    return glm::normalize(flat);
}
}  // namespace

std::optional<glm::vec2> Shown()
{
    const FE::SniperHUD* hud = FE::SniperHUD::instance();
    if (hud == nullptr)
    {
        return std::nullopt;
    }
    if (auto barrel = Read(hud->closestSnotIndicator.get()))
    {
        return barrel;
    }
    return Read(hud->closestThiefIndicator.get());
}
}  // namespace HudArrows
