#pragma once
// The stage's zombie horde in the level: the waves of the stage's horde table as timed entries,
// released as the wave timer reaches their times and spawned through the zombie factory, with
// one spawn sound per frame; it counts the wave's spawns and kills so the game flow can ask
// whether the wave is cleared.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "data/ChapterDef.h"
#include "data/EnemyKinds.h"
#include "data/HordeDefs.h"
#include "data/TableCells.h"
#include "data/ZombieDefs.h"
#include "enemies/HordeZombie.h"
#include "enemies/ZombieFactory.h"
#include "game/EnemyServices.h"

namespace Constants
{
class AreaEffectDef;
}
namespace Engine
{
class GameObject;
}

class ZombieHordeSpawner final : public GameFlow::HordeSpawnerOps, public ZombieHordeSpawnerTypes
{
public:
    using Zombie = HordeZombie;

    // One wave: its entries in table row order, each released once.
    class ZombieWave
    {
    public:
        explicit ZombieWave(std::shared_ptr<const Constants::ZombieWaveDef> waveDef);

        std::shared_ptr<const Constants::ZombieWaveDef> WaveDef;

        // The entries due by `timer` not released yet, in row order (empty when none); they
        // count as released from now on.
        std::span<const Zombie> GetZombies(float timer);
        bool AnyZombiesRemaining() const;
        int ZombieCount() const { return static_cast<int>(_zombies.size()); }
        // Nothing for a wave without entries.
        std::optional<float> FirstZombieTime() const;
        bool ShowUpgrades() const { return WaveDef && WaveDef->showUpgrades; }
        bool ShowWheel() const { return WaveDef && WaveDef->showWheel; }
        bool ShowInterstitial() const { return WaveDef && WaveDef->showInterstitial; }
        // Back to the state after the set-up spawn: the entries due at 0 count as released.
        void Reset();

        const std::vector<Zombie>& zombies() const { return _zombies; }
        int lastSpawned() const { return _lastSpawned; }

    private:
        std::vector<Zombie> _zombies;
        int _lastSpawned = -1;
    };

    // The horde as the game states, the resume save and the in-run screens see it.
    class ZombieHorde final : public GameFlow::HordeInfo
    {
    public:
        explicit ZombieHorde(const Constants::ZombieHordeDef* hordeDef);

        // Null for a horde without waves (or an index moved past the last wave).
        ZombieWave* CurrentWave();
        const ZombieWave* CurrentWave() const;
        std::int32_t CurrentWaveIndex() const override { return _currentIndex; }
        int CurrentWaveNumber() const override { return _currentIndex + 1; }
        std::string Id() const override { return id; }
        bool ShowUpgrades() const override;
        bool ShowWheel() const override;
        bool ShowInterstitial() const override;
        bool AnyWavesRemaining() const override;
        // Unchecked: the game flow moves on only while waves remain.
        void NextWave() { ++_currentIndex; }
        void CustomWave(std::int32_t waveIdx) override
        {
            _currentIndex = GetValidWaveIndex(waveIdx);
        }
        void Reset() override;
        const Constants::DefList<Constants::ZombieWaveDef>& Waves() const override
        {
            return waveDefs_;
        }
        const std::vector<ZombieWave>& waves() const { return _waves; }

    private:
        int GetValidWaveIndex(int waveIdx) const;

        std::string id;
        std::vector<ZombieWave> _waves;
        Constants::DefList<Constants::ZombieWaveDef> waveDefs_;
        int _currentIndex = 0;
    };

    enum class SpawnSound
    {
        Single,
        SmallHorde,
        LargeHorde,
    };

    static constexpr int SPAWN_SOUND_PRIORITY = 64;

    explicit ZombieHordeSpawner(std::shared_ptr<const Constants::StageDef> stageDef);
    ZombieHordeSpawner(const ZombieHordeSpawner&) = delete;
    ZombieHordeSpawner& operator=(const ZombieHordeSpawner&) = delete;
    ~ZombieHordeSpawner() override;

    // Makes the level controller create this spawner for every stage it sets up.
    static void InstallFactory();

    void SpawnInitialZombies() override;
    void Update(float dt) override;
    void ResetWave() override;
    void NextWave() override;
    void ResetTime(float delay) override;
    bool AreAllZombiesDead() const override;
    GameFlow::HordeInfo& Horde() override { return horde_; }
    // One zombie of the kind at a random spawn position, counted as spawned; null when it
    // could not be spawned.
    Engine::GameObject* SpawnOneZombie(const Constants::ZombieDef& zombieDef) override;
    // Small zombies thrown up at a point.
    void SpawnMiniZombies(glm::vec3 position, int numMiniZombies,
                          const Constants::ZombieDef& zombieDef) override;

    // Which spawn sound a frame that spawned `count` zombies plays.
    SpawnSound SpawnSoundFor(int count) const;

    ZombieHorde& horde() { return horde_; }
    std::int32_t CurrentKillCount = 0;
    std::int32_t CurrentSpawned = 0;
    std::int32_t LARGE_HORDE = 6;

    float timer() const { return _timer; }
    ZombieFactory& factory() { return _zombieSpawner; }

private:
    Engine::GameObject* Spawn(const Zombie& zombie);
    void SetupSpawnedZombie(Engine::GameObject* object);
    void OnKilled();
    void PlaySpawnSound(int count, glm::vec3 pos);

    ZombieHorde horde_;
    float _timer = 0;
    ZombieFactory _zombieSpawner;
    // Zombies outlive the spawner when the level is replaced; their kill handlers hold this
    // weakly so they never reach a spawner that is gone.
    std::shared_ptr<ZombieHordeSpawner*> self_;
};
