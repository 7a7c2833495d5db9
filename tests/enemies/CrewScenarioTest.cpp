// The van's people on a built-in level: the chase mode's prey leave the van, run their routes
// node by node and climb back in, which is what wins a chase wave; a dead one loses it; a
// later wave sends them out again. The regular crew jumps out after its delays, runs off and
// shoves zombies aside.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChaseLevel.h"
#include "data/GameDataManager.h"
#include "data/GameGlobals.h"
#include "effects/AudioController.h"
#include "enemies/GetawayVan.h"
#include "enemies/HuntedPath.h"
#include "enemies/RunEnemiesLink.h"
#include "enemies/ScavengerManager.h"
#include "enemies/Thief.h"
#include "platform/engine/World.h"
#include "platform/nav/NavAgents.h"

namespace
{
using Engine::World;

// "Suburbs" (three prey routes) in the chase chapter, its first stage asking for three prey.
class CrewScenario : public TestSupport::ChaseLevel
{
protected:
    explicit CrewScenario(int chapter = 4) : ChaseLevel(chapter) {}

    // The van drives in; its arrival releases the occupants.
    void DriveIn()
    {
        van->ReadyIntro();
        van->StartRoutine(van->DoIntro());
        World::RunUntil([this] { return !crew->scavengers.empty(); }, 30 * 10);
    }

    RunEnemiesLink link;
};

TEST_F(CrewScenario, PreyRunTheirRoutesAndTheChaseWaveIsWonOnlyOnceAllAreBackInTheVan)
{
    ASSERT_NE(crew, nullptr);
    ASSERT_NE(van, nullptr);
    // Before the van lets anyone out nobody has escaped, whatever the empty list says.
    EXPECT_TRUE(link.HasCrew());
    EXPECT_TRUE(crew->AllEscaped());
    EXPECT_FALSE(link.AllCrewEscaped());

    DriveIn();
    const std::vector<Hunted*> prey = Prey();
    ASSERT_EQ(prey.size(), 3u);
    std::set<HuntedPath*> paths;
    for (Hunted* p : prey)
    {
        paths.insert(p->path());
        EXPECT_EQ(p->health, 100);
        EXPECT_FLOAT_EQ(p->RouteProgress(), 0.0f);
    }
    EXPECT_EQ(paths.size(), 3u);  // each prey its own route
    EXPECT_FALSE(link.AllCrewEscaped());
    Play();

    // They run: each comes further along its route, node by node, until it climbs in.
    std::vector<float> best(prey.size(), 0.0f);
    std::vector<int> lastNode(prey.size(), 0);
    bool monotonic = true;
    World::RunUntil(
        [&]
        {
            const std::vector<Hunted*> out = Prey();
            for (std::size_t i = 0; i < prey.size(); ++i)
            {
                if (std::find(out.begin(), out.end(), prey[i]) == out.end())
                {
                    continue;
                }
                best[i] = std::max(best[i], prey[i]->RouteProgress());
                monotonic = monotonic && prey[i]->path()->_currentNode >= lastNode[i];
                lastNode[i] = prey[i]->path()->_currentNode;
            }
            return link.AllCrewEscaped();
        },
        30 * 240);
    EXPECT_TRUE(link.AllCrewEscaped());
    EXPECT_TRUE(monotonic);
    for (std::size_t i = 0; i < prey.size(); ++i)
    {
        EXPECT_GT(best[i], 0.9f) << "prey " << i;
        EXPECT_EQ(lastNode[i], 3) << "prey " << i;
    }
    EXPECT_FALSE(link.AnyCrewDead());
    EXPECT_EQ(crew->PreyNormalisedHp(), 1.0f);
}

TEST_F(CrewScenario, ADeadPreyMeansALostWaveWhileTheOthersStillRun)
{
    ASSERT_NE(crew, nullptr);
    DriveIn();
    Play();
    std::vector<Hunted*> prey = Prey();
    ASSERT_EQ(prey.size(), 3u);
    EXPECT_FALSE(link.AnyCrewDead());

    prey[0]->health = 50;
    EXPECT_NEAR(crew->GetScavengersNormalisedHp(), 250.0f / 300.0f, 1e-5f);
    DamageDescriptor bite = Hit(DamageType::None, 50);
    prey[0]->OnTakeDamage(bite);
    World::Step();
    EXPECT_LE(prey[0]->health, 0);
    EXPECT_TRUE(link.AnyCrewDead());
    EXPECT_FALSE(link.AllCrewEscaped());
    EXPECT_EQ(Prey().size(), 3u);  // the dead one stays listed

    // A continue heals them all.
    link.HealCrew();
    EXPECT_FALSE(link.AnyCrewDead());
    EXPECT_FLOAT_EQ(crew->GetScavengersNormalisedHp(), 1.0f);
}

TEST_F(CrewScenario, ALaterWaveSendsThePreyOutAgainFromTheStartOfTheirRoutes)
{
    ASSERT_NE(crew, nullptr);
    DriveIn();
    Play();
    std::vector<Hunted*> prey = Prey();
    ASSERT_EQ(prey.size(), 3u);
    // Hurt one, then bring them all to their last node: they climb in.
    prey[1]->health = 40;
    for (Hunted* p : prey)
    {
        p->path()->_currentNode = p->path()->nodeCount() - 1;
        p->GetComponent<Nav::NavMeshAgent>()->Warp(p->path()->CurrentDestination());
    }
    World::RunUntil([&] { return crew->scavengers.empty(); }, 30 * 5);
    ASSERT_TRUE(link.AllCrewEscaped());
    // The run's stars read the prey as they got in.
    EXPECT_NEAR(*crew->PreyNormalisedHp(), 240.0f / 300.0f, 1e-5f);

    // The next wave's play starts: the van does not drive in again, yet the prey go out.
    van->PlayStart();
    prey = Prey();
    ASSERT_EQ(prey.size(), 3u);
    for (Hunted* p : prey)
    {
        EXPECT_EQ(p->path()->_currentNode, 0);
        EXPECT_EQ(p->health, 100);
    }
    EXPECT_FALSE(link.AllCrewEscaped());
    EXPECT_EQ(crew->PreyNormalisedHp(), 1.0f);
}

TEST_F(CrewScenario, AStageAskingForMorePreyThanRoutesSendsOnePerRoute)
{
    ASSERT_NE(crew, nullptr);
    GameDataManager::instance()->ChangeStage(1);  // the second stage asks for four
    ASSERT_EQ(GameDataManager::instance()->GetCurrentStageDef()->numHunted, 4);
    crew->SpawnPrey();
    EXPECT_EQ(Prey().size(), 3u);
}

// The regular chapter's crew.
class CrewInRegularChapter : public CrewScenario
{
protected:
    CrewInRegularChapter() : CrewScenario(0) {}
};

TEST_F(CrewInRegularChapter, TheCrewJumpsOutAfterItsDelaysAndComesBackAllAtOnce)
{
    ASSERT_NE(crew, nullptr);
    ASSERT_NE(van, nullptr);
    crew->SpawnScavengers(van->transform()->position(), false);
    std::vector<std::size_t> counts;
    for (int frame = 0; frame < 24; ++frame)  // 0.8 s
    {
        World::Step();
        counts.push_back(crew->scavengers.size());
    }
    // Out after 0, 0.4 and 0.7 s, in some order.
    EXPECT_EQ(counts[0], 1u);
    EXPECT_EQ(counts[10], 1u);
    EXPECT_EQ(counts[13], 2u);
    EXPECT_EQ(counts[19], 2u);
    EXPECT_EQ(counts[22], 3u);
    std::set<const ScavengerDefinition*> picked;
    for (const auto& h : crew->scavengers)
    {
        const auto* member = dynamic_cast<const Scavenger*>(h.get());
        ASSERT_NE(member, nullptr);
        EXPECT_FALSE(member->animationOptions().towardsVan);
        picked.insert(&member->ScavDef());
    }
    // They run to their end points and are gone.
    World::RunUntil([&] { return crew->scavengers.empty(); }, 30 * 10);
    EXPECT_TRUE(crew->scavengers.empty());

    crew->SpawnScavengers(van->transform()->position(), true);
    World::Step();
    EXPECT_EQ(crew->scavengers.size(), 3u);
    for (const auto& h : crew->scavengers)
    {
        const auto* member = dynamic_cast<const Scavenger*>(h.get());
        ASSERT_NE(member, nullptr);
        EXPECT_TRUE(member->animationOptions().towardsVan);
        // Facing the van's side of the route.
        glm::vec3 toTarget = member->destination() - member->position();
        toTarget.y = 0;
        EXPECT_GT(glm::dot(glm::normalize(toTarget), member->transform()->forward()), 0.9f);
    }
    World::RunUntil([&] { return crew->scavengers.empty(); }, 30 * 10);
    EXPECT_TRUE(crew->scavengers.empty());  // climbed in
}

TEST_F(CrewInRegularChapter, ACrewMemberShovesAZombieThatComesWithinOneUnit)
{
    ASSERT_NE(crew, nullptr);
    struct Case
    {
        float distance;
        bool shoved;
    };
    for (const Case c : {Case{0.9f, true}, Case{1.1f, false}})
    {
        SCOPED_TRACE(c.distance);
        crew->SpawnScavengers(van->transform()->position(), false);
        World::RunUntil([&] { return !crew->scavengers.empty(); }, 30 * 2);
        ScavengerBase* member = crew->GetScavenger(0);
        ASSERT_NE(member, nullptr);
        Thief* zombie = Spawn("walker", "ThiefChar_maleZombie", 0,
                              member->position() + glm::vec3(c.distance, 0, 0), 0);
        ASSERT_NE(zombie, nullptr);
        // The member waits in the van's door for its run; the zombie starts on the next frame.
        World::RunFrames(2);
        const Ragdoll* r = zombie->ragdollPtr();
        EXPECT_EQ(r != nullptr && r->awake, c.shoved);
        Engine::Destroy(zombie->gameObject());
        World::RunUntil([&] { return crew->scavengers.empty(); }, 30 * 10);
    }
}
}  // namespace
