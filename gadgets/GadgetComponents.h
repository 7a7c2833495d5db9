#pragma once
// The gadget subsystem's part of the program: its component types, its templates (the objects
// the gadgets put into the world and the blasts of their area effects) and its kinds of the
// gadgets table; then the sides it gives the run and the zombies.

#include <array>
#include <string_view>

namespace Gadgets
{
inline constexpr std::array<std::string_view, 20> kTemplates = {
    "TurretGadget",       "ExplosiveMine", "FreezeMine",         "TentacleTrap",
    "RocketExplosive",    "RocketFreeze",  "RocketElectric",     "BrainDecoy",
    "FX_Explosion",       "FX_Explosion_Large", "FX_Explosion_Small", "FX_Freeze",
    "FX_Electric",        "FX_TentacleGrab", "FX_Airstrike",     "FX_Disco",
    "FX_Shockwave",       "FX_BigHead",    "FX_Fire",            "Drone",
};

// The level scenes' air strike and disco lights.
void RegisterLevelSceneTypes();
// Before the tables are read: area effects look their blast templates up as they load.
void RegisterComponentTypes();
// The run's air strike and disco, its turret settings and the zombies' brain decoys.
void Install();
}  // namespace Gadgets
