#pragma once
// The load steps of the level definitions (maps, area effects, enemy defaults with masks and
// suit colours, zombie kinds, chapters with their stages and hordes) for the registry's load
// order.

#include <array>
#include <cstddef>
#include <functional>

#include "data/Constants.h"

namespace Constants
{
// Puts the level loaders into their slots of `loaders`.
void InstallLevelTableSteps(
    std::array<std::function<void()>, static_cast<std::size_t>(LoadStep::Count)>& loaders);
// The masks, then the suit colours, for the commodity index.
void LinkLevelCommodities();

}  // namespace Constants
