#pragma once
// The enemies' side of a run as the game states reach it: the tentacle horde, the chase
// mode's prey, the van's minigun at the end of a wave, and the zombie a kill camera replays.

#include "game/RunFlowServices.h"

class RunEnemiesLink final : public GameFlow::RunEnemies
{
public:
    static constexpr int kDeathGruntPriority = 128;

    void InitializeTentacles() override;
    void TrySpawnTentacles() override;
    bool TentaclesFinished() const override;

    // A level with a crew manager has prey to bring home.
    bool HasCrew() const override;
    // Every prey climbed back in; never before the first has left the van.
    bool AllCrewEscaped() const override;
    bool AnyCrewDead() const override;
    void HealCrew() override;
    void SpawnCrewShockwave() override;

    // Nothing without a minigun on the level's van.
    void TurretOutroStart() override;
    // Ends at once without a minigun.
    Engine::RoutineHandle TurretLoseSequence() override;

    // A zombie whose character renderer is on screen.
    bool IsVisibleZombie(const Pawn& pawn) const override;
    void ThrowBody(Pawn& pawn, glm::vec3 force, glm::vec3 point) override;
    void PlayDeathGrunt(Pawn& pawn) override;

    // Makes the one link the game states' source of the enemies.
    static void Install();
};
