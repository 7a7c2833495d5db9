#pragma once
// The tentacle horde of a stage, one persistent manager: at every entry into play it raises
// the current wave's tentacles one after another at free spawn points of their tags, keeps
// the wave's common health, and tells the game flow once the wave's tentacles are all gone.
// It also runs the tentacles' timed sequences (screen shakes, hiding and rising again), so
// they go on while a tentacle's own object is between states.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "data/HordeDefs.h"
#include "data/RunHooks.h"
#include "enemies/Tentacle.h"
#include "foundation/Singleton.h"
#include "platform/engine/Routine.h"

// What the spawner shows on the level's HUD; the HUD installs it.
class TentacleHud : public Constants::RunSource<TentacleHud>
{
public:
    virtual ~TentacleHud() = default;
    // One direction indicator per tentacle of the spawner's list, rebuilt.
    virtual void UpdateTentacleIndicatorsState() = 0;
    // The common health bar of a wave, fed by `fraction`.
    virtual void ShowGlobalHealthBar(std::function<float()> fraction) = 0;
};

class TentacleSpawner final : public Singleton<TentacleSpawner>
{
public:
    enum class State : std::int32_t
    {
        Unknown = 0,
        Initialized = 1,
        Spawning = 2,
        Finished = 3,
        Clear = 4,
    };
    using PositionTag = TentacleSpawn::PositionTag;
    static constexpr const char* kTemplateName = "Tentacle";

    const Engine::GameObject* tentacleTemplate = nullptr;
    // The enabled tentacles, in the order they rose.
    std::vector<Tentacle*> tentacles;
    State state = State::Unknown;
    std::shared_ptr<const Constants::TentacleWaveDef> lastWaveDef;
    std::int32_t globalHealth = 0;
    std::int32_t currentGlobalHealth = 0;

    // At level set-up: the sequences of the level before are dropped and the template loaded.
    void Initialize();
    // At every entry into play: the current stage's horde starts the current wave; without
    // one the spawner is clear at once (false).
    bool TrySpawn();
    bool TrySpawn(Engine::RoutineHandle& routine);
    Engine::RoutineHandle Spawn(std::shared_ptr<const Constants::TentacleHordeDef> horde);
    bool hasFinished() const { return state == State::Clear; }

    // Remaining over total common health; 0 without any.
    float GetNormalizedGlobalHealth() const;
    void UpdateGlobalHealth(std::int32_t dmg) { currentGlobalHealth -= dmg; }

    // A free point of `tag` other than `lastSpawn`, from a drawn start around the level's
    // points; `lastSpawn` (maybe none) when there is none.
    TentacleSpawn* GetValidSpawnPoint(TentacleSpawn* lastSpawn, PositionTag positionTag);
    TentacleSpawn* GetValidSpawnPoint() { return GetValidSpawnPoint(nullptr, PositionTag::Random); }
    TentacleSpawn* GetValidSpawnPoint(TentacleSpawn* lastSpawn)
    {
        return GetValidSpawnPoint(lastSpawn, PositionTag::Random);
    }
    TentacleSpawn* GetValidSpawnPoint(PositionTag positionTag)
    {
        return GetValidSpawnPoint(nullptr, positionTag);
    }
    // Raises a tentacle of `def` on the point unless one stands there.
    void SpawnOn(std::shared_ptr<const Constants::TentacleDef> def, TentacleSpawn& point);

    // After every rise and kill: the list refreshed, Finished turns Clear once none is left,
    // and the HUD's indicators rebuilt.
    void UpdateState();

    // The shared shake rises to at least `intensity` and falls to 0 after `seconds`.
    void StartShake(float intensity, float seconds);
    void StartHideAndReturn(Tentacle& tentacle);

private:
    Engine::Routine SpawnWave(std::shared_ptr<const Constants::TentacleHordeDef> horde,
                              int waveIdx);
    static Engine::Routine Shake(float intensity, float seconds);
    static Engine::Routine HideAndReturn(Engine::Handle<Tentacle> handle);
    // The tentacle's cash is earned, it goes back to the pool and the state is updated.
    static void Kill(Tentacle& tentacle);

    Engine::RoutineHandle spawnRoutine_;
};
