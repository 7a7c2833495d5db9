#pragma once
// Registers by name the component types of the enemies that level scene files name. Safe to
// call more than once.

namespace Enemies
{
void RegisterComponentTypes();
}
