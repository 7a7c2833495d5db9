#pragma once
// Registers by name the component types that the boot, splash, menu and level scene files of
// the game flow name. Safe to call more than once.

namespace GameFlow
{
void RegisterComponentTypes();
}
