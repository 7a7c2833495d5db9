/*
 * Passes the game states' requests on to the enemy singletons, looking each one up at the time of
 * the call and keeping no state of its own. Crew and turret calls fall back to false or to doing
 * nothing when their object is absent, whereas the tentacle calls require a spawner to exist.
 * Calls that take a pawn act only if it is a Thief.
 */
#include "enemies/RunEnemiesLink.h"

#include "effects/AudioController.h"
#include "enemies/GetawayVan.h"
#include "enemies/MiniGunModel.h"
#include "enemies/ScavengerManager.h"
#include "enemies/TentacleSpawner.h"
#include "enemies/Thief.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Renderer.h"

namespace
{
// Null without a van, and also when the van's turret is of another type, since the cast then
// fails.
MiniGunModel* LevelMiniGun()
{
    GetawayVan* van = GetawayVan::instance();
    return van != nullptr ? dynamic_cast<MiniGunModel*>(van->turret()) : nullptr;
}
}  // namespace

void RunEnemiesLink::InitializeTentacles()
{
    TentacleSpawner::instance()->Initialize();
}

void RunEnemiesLink::TrySpawnTentacles()
{
    TentacleSpawner::instance()->TrySpawn();
}

bool RunEnemiesLink::TentaclesFinished() const
{
    return TentacleSpawner::instance()->hasFinished();
}

bool RunEnemiesLink::HasCrew() const
{
    return ScavengerManager::instance() != nullptr;
}

bool RunEnemiesLink::AllCrewEscaped() const
{
    const ScavengerManager* crew = ScavengerManager::instance();
    return crew != nullptr && crew->preyReleased() && crew->AllEscaped();
}

bool RunEnemiesLink::AnyCrewDead() const
{
    const ScavengerManager* crew = ScavengerManager::instance();
    return crew != nullptr && crew->AnyDead();
}

void RunEnemiesLink::HealCrew()
{
    if (ScavengerManager* crew = ScavengerManager::instance())
    {
        crew->HealHunted();
    }
}

void RunEnemiesLink::SpawnCrewShockwave()
{
    if (ScavengerManager* crew = ScavengerManager::instance())
    {
        crew->SpawnDefensivenShockwave();
    }
}

void RunEnemiesLink::TurretOutroStart()
{
    if (MiniGunModel* gun = LevelMiniGun())
    {
        gun->OutroStart();
    }
}

Engine::RoutineHandle RunEnemiesLink::TurretLoseSequence()
{
    MiniGunModel* gun = LevelMiniGun();
    // The gun itself runs the routine; the caller only gets a handle to it.
    return gun != nullptr ? gun->StartRoutine(gun->ShowLoseSequence()) : Engine::RoutineHandle{};
}

bool RunEnemiesLink::IsVisibleZombie(const Pawn& pawn) const
{
    const auto* zombie = dynamic_cast<const Thief*>(&pawn);
    const Render::SkinnedMeshRenderer* body =
        zombie != nullptr ? zombie->characterRenderer.get() : nullptr;
    return body != nullptr && body->isVisible();
}

void RunEnemiesLink::ThrowBody(Pawn& pawn, glm::vec3 force, glm::vec3 point)
{
    if (auto* zombie = dynamic_cast<Thief*>(&pawn))
    {
        // The lambda copies force and point, so it does not depend on this call's arguments
        // staying alive. The same vector serves as push and as torque, which adds a spin around
        // the direction of the throw.
        zombie->ApplyForce(
            [force, point](Physics::Rigidbody& body)
            {
                body.AddForceAtPosition(force, point, Physics::ForceMode::Impulse);
                body.AddTorque(force, Physics::ForceMode::Impulse);
            });
    }
}

void RunEnemiesLink::PlayDeathGrunt(Pawn& pawn)
{
    auto* zombie = dynamic_cast<Thief*>(&pawn);
    AudioController* audio = zombie != nullptr ? AudioController::FindOrLoad() : nullptr;
    if (audio != nullptr)
    {
        audio->PlayDubClip(zombie->deathGruntFoley.get(), kDeathGruntPriority);
    }
}

void RunEnemiesLink::Install()
{
    // The static link is built on the first call and lives until the program ends, so the pointer
    // handed over stays valid and installing again changes nothing.
    static RunEnemiesLink link;
    GameFlow::RunEnemies::SetSource(&link);
}
