#pragma once
// The enemies' side of a run as the game states reach it: the van's minigun at the end of a
// wave, and the zombie a kill camera replays. The levels hold no tentacle spawner and no chase
// crew, so their questions answer as a level without them: no tentacles to wait for, and no
// crew, so that a chase wave is played out against its zombies.

#include "game/RunFlowServices.h"

class RunEnemiesLink final : public GameFlow::RunEnemies
{
public:
    static constexpr int kDeathGruntPriority = 128;

    void InitializeTentacles() override {}
    void TrySpawnTentacles() override {}
    bool TentaclesFinished() const override { return true; }

    bool HasCrew() const override { return false; }
    bool AllCrewEscaped() const override { return false; }
    bool AnyCrewDead() const override { return false; }
    void HealCrew() override {}
    void SpawnCrewShockwave() override {}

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
