#pragma once
// What level actors need of the level controller and the local sniper, which are built on top
// of them: the level's game time, its layer masks and where the sniper shoots from. The level
// installs it; without one the game time is 0, no layer is hit and there is no sniper.

#include <optional>

#include <glm/glm.hpp>

#include "platform/physics/Physics.h"

class LevelServices
{
public:
    virtual ~LevelServices() = default;
    // Seconds of game time in the level.
    virtual float gameTime() const = 0;
    virtual Physics::LayerMask floorLayers() const = 0;
    virtual Physics::LayerMask canShootZombieLayers() const = 0;
    // The local sniper's shooting position, or nothing while there is no sniper.
    virtual std::optional<glm::vec3> sniperShootingPosition() const = 0;

    static LevelServices* Source() { return source_; }
    static void SetSource(LevelServices* source) { source_ = source; }

protected:
    LevelServices() = default;

private:
    static inline LevelServices* source_ = nullptr;
};
