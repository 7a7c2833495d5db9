#pragma once
// The load steps of the meta-game tables (SKUs, bundles, levels, missions, advert settings,
// perks, passive income), installed into the registry's load order.

#include <array>
#include <cstddef>
#include <functional>

#include "data/Constants.h"

namespace Constants
{
using LoaderTable = std::array<std::function<void()>, static_cast<std::size_t>(LoadStep::Count)>;

// Puts the meta-game loaders into their slots of `loaders`.
void InstallMetaTableSteps(LoaderTable& loaders);
// The meta-game commodities of the commodity index (the SKUs), linked after every other kind.
void LinkMetaCommodities();

}  // namespace Constants
