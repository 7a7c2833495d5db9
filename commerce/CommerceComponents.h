#pragma once
// The commerce components that scenes place by type name.

namespace Commerce
{
void RegisterComponentTypes();
}
