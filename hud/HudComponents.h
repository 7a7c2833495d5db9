#pragma once
// The scene component types of the HUD and the in-run interface, by the names scene files use.

namespace FE
{
void RegisterHudComponentTypes();
}
