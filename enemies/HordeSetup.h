#pragma once
// Start-up of the horde side of the enemies: the level controller's spawner factory and the
// scene component types of spawning.

namespace HordeSetup
{
// Every level controller creates a ZombieHordeSpawner for its stage; scenes may hold
// "ZombieBarricade" components and instances of the built-in barricade template.
void Install();
}  // namespace HordeSetup
