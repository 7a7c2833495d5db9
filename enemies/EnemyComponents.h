#pragma once
// Registers by name the component types of the enemies that level scene files and zombie
// templates name, and installs the enemies' sides of the level controller (zombie types and
// routes, the horde spawner factory). Safe to call more than once.

namespace Enemies
{
void RegisterComponentTypes();
}
