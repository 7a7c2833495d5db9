#pragma once
// What the getaway van reaches of the parts that stand beside or above it: the crew manager
// (its crew in the regular mode, the prey in the chase mode) and the in-run UI's protect
// banner. Each installs its implementation; while one is missing the van
// passes it over.

#include <glm/glm.hpp>

#include "data/RunHooks.h"

class VanCrew : public Constants::RunSource<VanCrew>
{
public:
    virtual ~VanCrew() = default;
    // The crew jumps out (`runIn` false) or runs back to the van at `vanPosition`.
    virtual void SpawnScavengers(glm::vec3 vanPosition, bool runIn) = 0;
    // The chase mode's prey leave the van.
    virtual void SpawnPrey() = 0;
    // Any crew member is still out of the van.
    virtual bool AnyScavengers() const = 0;
};

class VanBanner : public Constants::RunSource<VanBanner>
{
public:
    virtual ~VanBanner() = default;
    virtual void ShowProtect(bool show) = 0;
};
