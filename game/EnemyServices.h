#pragma once
// What the level controller, the game states and the shot need of the enemies, which are built
// on top of this folder: the stage's horde spawner, the level's van, the silent kill of every
// zombie, the routing of zombie signals, and the questions a shot asks of the actor it hit.
// The enemies implement these and install them at start-up; while one is missing the level
// runs without it (no spawner, no van, nothing to kill or route).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "data/ChapterDef.h"
#include "data/HordeDefs.h"
#include "data/RunHooks.h"
#include "foundation/Routable.h"
#include "platform/engine/Routine.h"

namespace Engine
{
class Component;
class GameObject;
class Transform;
}  // namespace Engine
namespace Physics
{
class Collider;
}
namespace Constants
{
class AreaEffectDef;
class ZombieDef;
}  // namespace Constants
class Effector;
class Pawn;

namespace GameFlow
{
// The current horde of the stage, as the game states read it.
class HordeInfo : public Constants::RunHorde
{
public:
    // The horde's id text.
    virtual std::string Id() const = 0;
    // CurrentWaveIndex() + 1.
    virtual int CurrentWaveNumber() const = 0;
    // The current wave ends with a tool choice.
    virtual bool ShowUpgrades() const = 0;
    virtual bool ShowWheel() const = 0;
    virtual bool ShowInterstitial() const = 0;
    // The current index is below the wave count - 1.
    virtual bool AnyWavesRemaining() const = 0;
    // Back to the first wave.
    virtual void Reset() = 0;
    virtual const Constants::DefList<Constants::ZombieWaveDef>& Waves() const = 0;
};

// The stage's zombie horde spawner (the enemies' ZombieHordeSpawner), owned by the level
// controller from the level set-up to the end of the level.
class HordeSpawnerOps
{
public:
    virtual ~HordeSpawnerOps() = default;
    // The current wave's entries due at time 0, each subject to its spawn chance.
    virtual void SpawnInitialZombies() = 0;
    // Advances the wave timer and spawns the entries that fell due; once per play frame,
    // right after the level's game timer.
    virtual void Update(float deltaTime) = 0;
    // The wave's kills reached its spawns, nothing remains to spawn, no giant boss is active
    // and no zombie is alive.
    virtual bool AreAllZombiesDead() const = 0;
    virtual HordeInfo& Horde() = 0;
    // Zeroes the wave's kill and spawn counters.
    virtual void ResetWave() = 0;
    virtual void NextWave() = 0;
    // Wave timer = the first entry's spawn time + delay (the delay alone for an empty wave).
    virtual void ResetTime(float delay) = 0;
    // One zombie at a random spawn position, counted; null when none was spawned.
    virtual Engine::GameObject* SpawnOneZombie(const Constants::ZombieDef& def) = 0;
    // `count` zombies of the kind at the position, half scale, launched upward.
    virtual void SpawnMiniZombies(glm::vec3 position, int count,
                                  const Constants::ZombieDef& def) = 0;
};

// Makes the spawner of a stage; null for a stage it cannot play.
using HordeSpawnerFactory =
    std::function<std::unique_ptr<HordeSpawnerOps>(std::shared_ptr<Constants::StageDef> stage)>;

// The level's getaway van (the enemies' GetawayVan). Its tool operations are the run state's
// (Constants::RunVan); the van installs itself as both while it exists.
class VanOps : public Constants::RunVan
{
public:
    // The van of the level, or null when the level has none.
    static VanOps* instance() { return instance_; }
    static void SetInstance(VanOps* van) { instance_ = van; }

    // Damage sounds reset, turret holder hidden, engine sound and looks from its health.
    virtual void SetupStart() = 0;
    // Runs in along its path (ends at once without one).
    virtual Engine::Routine DoIntro() = 0;
    // The crew boards (regular mode), then DriveAway.
    virtual Engine::Routine DoOutro() = 0;
    virtual Engine::Routine DriveAway() = 0;
    // At the start of its drive-in path (nothing without one).
    virtual void ReadyIntro() = 0;
    // Whether the van drives in (it has a path follower).
    virtual bool ShowIntro() const = 0;
    // Lowers the health (clamped at 0) and reports the damage; no failure.
    virtual void TakeDamage(int damage, glm::vec3 hitLocation) = 0;
    // TakeDamage by the current health.
    virtual void Kill() = 0;
    // Repairs by the run's regeneration amount plus the van perk, when above 0.
    virtual void PlayStart() = 0;
    virtual void UpdateHealthBar() = 0;
    // Spawns the defensive shockwave of the definition at the van; nothing without one.
    virtual void SpawnDefensiveVanShockwave(
        std::shared_ptr<const Constants::AreaEffectDef> def) = 0;
    virtual int currentHealth() const = 0;
    virtual int maxHealth() const = 0;
    // One unit above the van's stopping position (or above the van).
    virtual glm::vec3 IntroCameraLookPos() const = 0;
    // The pivot of the van's animation.
    virtual Engine::Transform* vanPivot() const = 0;
    // Shown while the van turret is on; null when the van has none.
    virtual Engine::Transform* turretHolder() const = 0;
    // The minigun on the van; null when the van has none.
    virtual Engine::Component* turret() const = 0;
    // The minigun's intro (the game camera on its mount); nothing without a minigun.
    virtual void TurretIntroStart() = 0;
    // One shot's flash at the minigun's muzzle; nothing without a minigun.
    virtual void TurretMuzzleFlare() {}

protected:
    ~VanOps() override = default;

private:
    static inline VanOps* instance_ = nullptr;
};

// The zombies of the level as a whole.
class ZombieRoster
{
public:
    virtual ~ZombieRoster() = default;
    // Silently kills every registered zombie (its kill counted, no effects).
    virtual void KillAllZombies() = 0;
    // The nearest zombie in the game to `from` (a zombie the enemies handed out) within
    // `radius` that is neither `from` nor excluded; it joins `excluded`. Null when there is
    // none.
    virtual std::shared_ptr<Constants::RicochetZombie> ClosestZombie(
        const Constants::RicochetZombie& /*from*/, float /*radius*/,
        std::vector<std::shared_ptr<Constants::RicochetZombie>>& /*excluded*/)
    {
        return nullptr;
    }
};

// The crew and prey of the level (the enemies' ScavengerManager).
class CrewRoster
{
public:
    virtual ~CrewRoster() = default;
    // The crew member or prey nearest to `position`; null when there is none.
    virtual Pawn* ClosestScavenger(glm::vec3 position) = 0;
};

// What the shot and the automatic fire ask of a hit's root effector. Every enemy class
// (ThiefBase and derived, Destructible, Tentacle) carries it; an actor without it is no enemy.
// An implementer whose effector base already answers one of these overrides it for both.
class EnemyTarget
{
public:
    // The root effector's enemy side, or null.
    static EnemyTarget* Of(Effector* root);

    virtual bool IsThiefBase() const { return false; }
    virtual bool IsDestructible() const { return false; }
    virtual bool IsTentacle() const { return false; }
    virtual bool IsAlive() const = 0;
    // Where a hit on the actor is placed.
    virtual Engine::Transform* GetHitRoot() = 0;
    // What the automatic zoom frames, and how big it is.
    virtual Engine::Transform* GetAutoZoomRoot() const = 0;
    virtual float GetAutoZoomSize() const = 0;
    // The colliders a shot may aim at: returns the actor's transformed collider (null when it
    // has none) and lists its hit colliders, enabled or not, in `parts` in their order.
    virtual Physics::Collider* GetAimColliders(std::vector<Physics::Collider*>& parts)
    {
        parts.clear();
        return nullptr;
    }

protected:
    ~EnemyTarget() = default;
};

class CoverPoint;

// A zombie's side of a level passage (the enemies' zombie controller, on the zombie object).
class ShortcutPassenger
{
public:
    // The passage takes the zombie: immune and hidden, riding on the holder when given.
    virtual void StartShortcut(Engine::GameObject* thiefHolder) = 0;
    // The passage lets it go at its exit, walking on from there.
    virtual void EndShortcut(CoverPoint* newCover) = 0;

protected:
    ~ShortcutPassenger() = default;
};

// Hands a routed signal to the receivers of one class (SignalGrid::Route<T>).
using SignalRouter = void (*)(const IRoutable& signal);

// The installed enemy sides; not owned.
struct EnemyServices
{
    static inline HordeSpawnerFactory hordeSpawnerFactory;
    static inline ZombieRoster* zombies = nullptr;
    static inline CrewRoster* crew = nullptr;
};

}  // namespace GameFlow
