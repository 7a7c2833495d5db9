#pragma once
// Added to a spawner zombie: when it dies while at least two other zombies are still alive,
// small zombies of its kind are thrown up where it fell.

#include <cstdint>
#include <memory>

#include "platform/engine/Component.h"

namespace Constants
{
class ZombieDef;
}

class SpawnSmallZombiesOnDeath final : public Engine::Component
{
public:
    // A kind of none releases nothing.
    void Setup(int numMiniZombies, std::shared_ptr<const Constants::ZombieDef> zombieDef);
    // The handler of the zombie's kill event.
    void SpawnMiniZombies();

    int numMiniZombies() const { return _numMiniZombies; }
    const std::shared_ptr<const Constants::ZombieDef>& zombieDef() const { return _zombieDef; }

protected:
    void Start() override;

private:
    std::int32_t _numMiniZombies = 3;
    std::shared_ptr<const Constants::ZombieDef> _zombieDef;
};
