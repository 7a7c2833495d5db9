#pragma once
// Scene files name the toolkit's components by their class names ("component Image").

namespace UI
{
// Registers every toolkit component type with the engine's component types; safe to call
// more than once.
void RegisterComponentTypes();
}  // namespace UI
