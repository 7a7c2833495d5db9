#pragma once
// A stage spawner whose one wave never ends on its own: tests that spawn their zombies by hand
// keep the play state running while they watch them.

#include <string>

#include "data/ChapterDef.h"
#include "game/EnemyServices.h"

namespace TestSupport
{
class HeldHorde final : public GameFlow::HordeInfo
{
public:
    bool interstitial = true;
    // Set to let the wave be won: the spawner then reports every zombie dead.
    bool allDead = false;
    bool ShowInterstitial() const override { return interstitial; }
    std::int32_t CurrentWaveIndex() const override { return 0; }
    void CustomWave(std::int32_t) override {}
    std::string Id() const override { return "h"; }
    int CurrentWaveNumber() const override { return 1; }
    bool ShowUpgrades() const override { return false; }
    bool ShowWheel() const override { return false; }
    bool AnyWavesRemaining() const override { return false; }
    void Reset() override {}
    const Constants::DefList<Constants::ZombieWaveDef>& Waves() const override { return waves; }
    Constants::DefList<Constants::ZombieWaveDef> waves;
};

class HeldWaveSpawner : public GameFlow::HordeSpawnerOps
{
public:
    explicit HeldWaveSpawner(HeldHorde& horde) : horde_(horde) {}
    void SpawnInitialZombies() override {}
    void Update(float) override {}
    bool AreAllZombiesDead() const override { return horde_.allDead; }
    GameFlow::HordeInfo& Horde() override { return horde_; }
    void ResetWave() override {}
    void NextWave() override {}
    void ResetTime(float) override {}
    Engine::GameObject* SpawnOneZombie(const Constants::ZombieDef&) override { return nullptr; }
    void SpawnMiniZombies(glm::vec3, int, const Constants::ZombieDef&) override {}

private:
    HeldHorde& horde_;
};
}  // namespace TestSupport
