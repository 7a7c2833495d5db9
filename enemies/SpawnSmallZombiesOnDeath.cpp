#include "enemies/SpawnSmallZombiesOnDeath.h"

#include "enemies/Thief.h"
#include "game/GameController.h"
#include "platform/engine/Transform.h"

void SpawnSmallZombiesOnDeath::Setup(int numMiniZombies,
                                     std::shared_ptr<const Constants::ZombieDef> zombieDef)
{
    _numMiniZombies = numMiniZombies;
    _zombieDef = std::move(zombieDef);
}

void SpawnSmallZombiesOnDeath::Start()
{
    Thief* zombie = GetComponent<Thief>();
    if (zombie == nullptr)
    {
        return;
    }
    // Start runs once per component, so a pooled zombie subscribes once; Setup re-arms it.
    zombie->OnThiefKilled.emplace_back(
        [self = Engine::Handle<SpawnSmallZombiesOnDeath>(this)]()
        {
            if (SpawnSmallZombiesOnDeath* spawner = self.get())
            {
                spawner->SpawnMiniZombies();
            }
        });
}

void SpawnSmallZombiesOnDeath::SpawnMiniZombies()
{
    GameController* level = GameController::instance();
    if (level == nullptr || !_zombieDef || _numMiniZombies <= 0)
    {
        return;
    }
    const Thief* self = GetComponent<Thief>();
    int othersAlive = Thief::NumAliveThieves();
    if (self != nullptr && self->IsAlive())
    {
        --othersAlive;
    }
    // Not for the last one or two: the wave would never end while each death refills it.
    if (othersAlive > 1)
    {
        level->SpawnMiniZombies(transform()->position(), _numMiniZombies, *_zombieDef);
    }
}
