#pragma once
// The enemy side's props among the built-in assets: the items carriers hold, the barrel big
// zombies throw, the fire patch burning zombies drop and the sound a zip-line rider carries,
// each a template file "templates/<name>.template", and the component types they are made of.

#include <array>
#include <string_view>

namespace EnemyProps
{
inline constexpr std::array<std::string_view, 7> kTemplates = {
    "ExplosiveBarrel", "ExplosiveFridge", "CarriedShield", "CarriedBox",
    "ThrowableBarrel", "FireDrop",        "ZipLineSFX"};

// The prop component types and the prop templates by name.
void Register();
}  // namespace EnemyProps
