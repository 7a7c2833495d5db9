// The enemies' answers to the game states on a built-in level ("Suburbs"): the zombie a kill
// camera replays (seen, thrown, grunting), and a level without tentacles or a chase crew.

#include <string>

#include <gtest/gtest.h>

#include "ZombieLevel.h"
#include "effects/AudioController.h"
#include "enemies/Ragdoll.h"
#include "enemies/RunEnemiesLink.h"
#include "enemies/Thief.h"
#include "game/Pawn.h"
#include "platform/audio/Audio.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Renderer.h"

namespace
{
using Engine::World;

class RunEnemiesLinkTest : public TestSupport::ZombieLevel
{
protected:
    RunEnemiesLinkTest()
    {
        AudioController::FindOrLoad();
        LoadAssets();
        RunEnemiesLink::Install();
        enemies = GameFlow::RunEnemies::Source();
    }
    ~RunEnemiesLinkTest() override { GameFlow::RunEnemies::SetSource(nullptr); }

    // A walker from the built-in template, as a wave would make it.
    Thief* Walker(glm::vec3 at) { return Spawn("walker", "ThiefChar_maleZombie", 1, at, 180); }

    GameFlow::RunEnemies* enemies = nullptr;
};

TEST_F(RunEnemiesLinkTest, AZombieCountsAsSeenOnlyWhileItsBodyIsInTheCamerasView)
{
    Thief* inView = Walker({0, 0, 30});
    Thief* behind = Walker({0, 0, -150});
    ASSERT_NE(inView, nullptr);
    ASSERT_NE(behind, nullptr);
    World::RunFrames(2);
    EXPECT_TRUE(enemies->IsVisibleZombie(*inView));
    EXPECT_FALSE(enemies->IsVisibleZombie(*behind));
    // A pawn that is no zombie is never the kill camera's zombie.
    Pawn* other = Engine::GameObject::Create("Crate")->AddComponent<Pawn>();
    EXPECT_FALSE(enemies->IsVisibleZombie(*other));
}

TEST_F(RunEnemiesLinkTest, AThrownBodyStopsItsAnimationAndItsRagdollFliesWithTheForce)
{
    Thief* zombie = Walker({0, 0, 30});
    ASSERT_NE(zombie, nullptr);
    World::RunFrames(2);
    ASSERT_TRUE(zombie->ragdoll && zombie->ragdoll->sleeping());
    const glm::vec3 force{0, 40, 40};
    enemies->ThrowBody(*zombie, force, zombie->transform()->position() + glm::vec3(0, 1.5f, 0));
    World::RunFrames(1);
    EXPECT_FALSE(zombie->ragdoll->sleeping());
    EXPECT_FALSE(zombie->animator->enabled());
    // The bones, held by their joints, go on the whole up and forward with the force.
    glm::vec3 momentum{0.0f};
    for (const auto& body : zombie->ragdoll->rigidbodies)
    {
        ASSERT_TRUE(body);
        EXPECT_FALSE(body->isKinematic());
        momentum += body->velocity();
    }
    EXPECT_GT(momentum.y, 0.0f);
    EXPECT_GT(momentum.z, 0.0f);
}

TEST_F(RunEnemiesLinkTest, TheDeathGruntPlaysOnTheDubBusAndALevelWithoutCrewOrTentaclesIsDone)
{
    Thief* zombie = Walker({0, 0, 30});
    ASSERT_NE(zombie, nullptr);
    ASSERT_TRUE(zombie->deathGruntFoley);
    enemies->PlayDeathGrunt(*zombie);
    int grunts = 0;
    for (const AudioState& s : AudioController::Find()->activeSources())
    {
        const Audio::Source* source = s.source.get();
        grunts += source != nullptr && source->clip == zombie->deathGruntFoley.get() &&
                  source->priority == RunEnemiesLink::kDeathGruntPriority &&
                  source->output == AudioController::Find()->dubBus.group;
    }
    EXPECT_EQ(grunts, 1);

    enemies->InitializeTentacles();
    enemies->TrySpawnTentacles();
    EXPECT_TRUE(enemies->TentaclesFinished());
    EXPECT_TRUE(enemies->HasCrew());
    // Without its crew manager a chase wave is played against its zombies.
    Engine::Destroy(Engine::GameObject::Find("Crew"));
    World::Step();
    EXPECT_FALSE(enemies->HasCrew());
    EXPECT_FALSE(enemies->AnyCrewDead());
}

}  // namespace
