/*
 * Bakes small flat floors into a navigation mesh, puts agents on it and steps the world to see how
 * they walk, wait at a link or are refused. The mesh sits behind static functions of NavMesh, so a
 * later bake replaces the one that placed agents stand on, and a layout has to be baked before
 * paths or agents are asked about it. Walks are polled inside World::RunUntil, with a limit as its
 * second argument, and an agent counts as arrived once hasPath turns false. Expected edges follow
 * from the agent radius, by which the mesh is smaller than the floor.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/engine/GameObject.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"
#include "platform/nav/Nav.h"
#include "platform/nav/NavAgents.h"
#include "support/FreshWorld.h"

namespace
{
using Engine::GameObject;
using Nav::BuildSource;
using Nav::LinkDef;
using Nav::NavMesh;
using Nav::NavMeshAgent;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Also the bit number in area masks: 1u << 2 is 4, the bit that has to be set for a path to use
// the jump link.
constexpr int kJumpArea = 2;

// A flat rectangle at height 0 from (x0, z0) to (x1, z1).
BuildSource Floor(float x0, float z0, float x1, float z1, int area = Nav::kWalkableArea)
{
    // Corners run round the rectangle, and the two triangles share the diagonal from corner 0 to
    // corner 2. Both wind the same way, so they face the same side.
    return {{{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}}, {0, 1, 2, 0, 2, 3}, area};
}

// Leaves height out, so a mesh surface slightly above or below the floor does not count as
// distance.
float Flat(glm::vec3 a, glm::vec3 b)
{
    return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

// The position is set before the component is added, so the agent starts out at the given point.
// The radius of 0.3 is the figure that the tests' clearances and the refused-radius check rely on.
NavMeshAgent* Agent(const char* name, glm::vec3 at)
{
    GameObject* go = GameObject::Create(name);
    go->transform()->SetPosition(at);
    auto* agent = go->AddComponent<NavMeshAgent>();
    agent->SetRadius(0.3f);
    return agent;
}

class NavTest : public TestSupport::FreshWorld
{
protected:
    // Two rooms with a gap of 4 m between them, joined by a one-way jump link.
    void BakeTwoRooms()
    {
        // Each call creates another object and points the field at it, so a link's owner has to be
        // compared with the object from the latest bake.
        jump = GameObject::Create("Jump");
        const BuildSource rooms[] = {Floor(-10, -4, -2, 4), Floor(2, -4, 10, 4)};
        // The ends lie 0.6 m inside the rooms, whose facing edges are at x = -2 and x = 2. With a
        // radius of 0.3 the mesh stops near -2.3 and 2.3, so both ends still rest on it.
        const LinkDef links[] = {{{-2.6f, 0, 0}, {2.6f, 0, 0}, kJumpArea, false, jump}};
        // A fatal assertion in a helper leaves only the helper; the test that called it runs on.
        ASSERT_TRUE(NavMesh::Bake(rooms, links));
    }
    // A corridor 30 m long and 4 m wide along X.
    void BakeCorridor()
    {
        const BuildSource corridor[] = {Floor(-15, -2, 15, 2)};
        ASSERT_TRUE(NavMesh::Bake(corridor, {}));
    }
    // Stays null in tests that do not call BakeTwoRooms.
    GameObject* jump = nullptr;
};

TEST_F(NavTest, AnAgentCrossesALinkWhenToldAndArrivesWithinItsStoppingDistance)
{
    BakeTwoRooms();
    NavMeshAgent* agent = Agent("Walker", {-8, 0, 0});
    agent->autoTraverseOffMeshLink = false;
    agent->stoppingDistance = 0.5f;
    ASSERT_TRUE(agent->isOnNavMesh());
    ASSERT_TRUE(agent->SetDestination({8, 0, 0}));
    // Collected over the whole walk, because the upcoming link has to be looked at before the
    // agent steps onto it, and that is when polling ends.
    bool sawNext = false;
    ASSERT_TRUE(Engine::World::RunUntil(
        [&]
        {
            sawNext = sawNext || agent->nextOffMeshLinkData().valid;
            return agent->isOnOffMeshLink();
        },
        300));
    EXPECT_TRUE(sawNext);
    const Nav::OffMeshLinkData link = agent->currentOffMeshLinkData();
    ASSERT_TRUE(link.valid);
    EXPECT_LT(Flat(link.startPos, {-2.6f, 0, 0}), 0.01f);
    EXPECT_LT(Flat(link.endPos, {2.6f, 0, 0}), 0.01f);
    EXPECT_EQ(link.area, kJumpArea);
    EXPECT_FALSE(link.bidirectional);
    EXPECT_EQ(link.owner.get(), jump);
    // Being on a link and being on the mesh exclude each other here; CompleteOffMeshLink swaps the
    // two without a frame in between.
    EXPECT_FALSE(agent->isOnNavMesh());

    // It waits at the link until the game carries it over.
    Engine::World::RunFrames(20);
    EXPECT_TRUE(agent->isOnOffMeshLink());
    EXPECT_LT(Flat(agent->transform()->position(), link.startPos), 0.01f);
    agent->CompleteOffMeshLink();
    EXPECT_FALSE(agent->isOnOffMeshLink());
    EXPECT_TRUE(agent->isOnNavMesh());
    EXPECT_LT(Flat(agent->transform()->position(), link.endPos), 0.3f);

    ASSERT_TRUE(Engine::World::RunUntil([&] { return !agent->hasPath(); }, 300));
    const float left = Flat(agent->transform()->position(), {8, 0, 0});
    // The extra 0.05 allows for the last step. Together with the lower bound below, the agent has
    // to halt between 0.2 and 0.55 m from the target.
    EXPECT_LE(left, 0.5f + 0.05f);
    EXPECT_GT(left, 0.2f);  // stopped at its stopping distance, not at the point itself
    EXPECT_EQ(agent->velocity(), glm::vec3(0.0f));
}

TEST_F(NavTest, AnAgentTakenOffAtALinkLeavesNoLinkMotionToTheNextAgentInItsSlot)
{
    // The game carries a waiting agent over by switching it off and on at the far side; the
    // crowd's own crossing of that link must not move the agent that comes back in.
    BakeTwoRooms();
    NavMeshAgent* agent = Agent("Walker", {-8, 0, 0});
    agent->autoTraverseOffMeshLink = false;
    // The object is placed by hand further down, so the simulated position must not be written
    // back to it.
    agent->updatePosition = false;
    ASSERT_TRUE(agent->SetDestination({8, 0, 0}));
    ASSERT_TRUE(Engine::World::RunUntil([&] { return agent->isOnOffMeshLink(); }, 300));
    agent->SetEnabled(false);
    // In the far room but about 1.7 m from the link's end at (2.6, 0, 0), so a leftover crossing
    // would pull the agent well past the 0.05 m tolerance.
    const glm::vec3 landed(4, 0, 1);
    // Moved while the agent is disabled, so enabling it places it at the new point and not at the
    // link it was waiting on.
    agent->transform()->SetPosition(landed);
    agent->SetEnabled(true);
    ASSERT_TRUE(agent->isOnNavMesh());
    for (int frame = 0; frame < 60; ++frame)
    {
        Engine::World::Step();
        // Checked after each step and not just at the end, so a drift that later corrects itself
        // fails too.
        ASSERT_LT(Flat(agent->nextPosition(), landed), 0.05f) << frame;
    }
}

TEST_F(NavTest, AnAgentLeftToItselfCrossesTheLinkAndArrives)
{
    BakeTwoRooms();
    // Starts and ends at z = 1 while the link runs along z = 0, so the agent has to bend towards
    // the link and away again.
    NavMeshAgent* agent = Agent("Runner", {-8, 0, 1});
    ASSERT_TRUE(agent->SetDestination({8, 0, 1}));
    bool crossed = false;
    ASSERT_TRUE(Engine::World::RunUntil(
        [&]
        {
            crossed = crossed || agent->isOnOffMeshLink();
            return !agent->hasPath();
        },
        400));
    EXPECT_TRUE(crossed);
    EXPECT_LT(Flat(agent->transform()->position(), {8, 0, 1}), 0.1f);
}

TEST_F(NavTest, AnObstacleInTheCorridorMakesAnAgentGoRoundIt)
{
    BakeCorridor();
    // Sends the agent from one end to the other and reports its largest sideways offset and its
    // nearest approach to the origin, where the crate will stand. Both outputs are reset first,
    // with closest at 100, well above the 12 m the agents start from.
    const auto walk = [](NavMeshAgent* agent, float& widest, float& closest)
    {
        widest = 0;
        closest = 100;
        EXPECT_TRUE(agent->SetDestination({12, 0, 0}));
        const bool arrived = Engine::World::RunUntil(
            [&]
            {
                const glm::vec3 p = agent->transform()->position();
                widest = std::max(widest, std::abs(p.z));
                closest = std::min(closest, Flat(p, {0, 0, 0}));
                return !agent->hasPath();
            },
            400);
        EXPECT_TRUE(arrived);
    };
    float widest = 0, closest = 0;
    NavMeshAgent* first = Agent("First", {-12, 0, 0});
    walk(first, widest, closest);
    EXPECT_LT(widest, 0.05f);  // straight down the middle
    EXPECT_LT(closest, 0.1f);
    // The first agent has come to rest at the second one's destination, so it would block the
    // arrival there.
    first->SetEnabled(false);  // out of the second one's way

    GameObject* crate = GameObject::Create("Crate");
    crate->AddComponent<Nav::NavMeshObstacle>()->SetRadius(0.6f);
    // An index of 0 or more shows that the obstacle has been taken into the crowd before the
    // second walk begins.
    ASSERT_GE(crate->GetComponent<Nav::NavMeshObstacle>()->crowdIndex(), 0);
    walk(Agent("Second", {-12, 0, 0}), widest, closest);
    EXPECT_GT(widest, 0.5f);
    // The two radii, 0.3 and 0.6, add up to 0.9 m between centres when the agent just touches the
    // crate; 0.8 leaves 0.1 m of slack.
    EXPECT_GT(closest, 0.8f);
    EXPECT_EQ(crate->transform()->position(), glm::vec3(0.0f));  // never pushed aside
}

TEST_F(NavTest, AnAgentThatDoesNotMoveItsObjectStillSteersHaltsAndWarps)
{
    BakeCorridor();
    NavMeshAgent* agent = Agent("Zombie", {-10, 0, 0});
    agent->updatePosition = false;
    ASSERT_TRUE(agent->SetDestination({10, 0, 0}));
    Engine::World::RunFrames(30);
    EXPECT_EQ(Flat(agent->transform()->position(), {-10, 0, 0}), 0.0f);  // the game moves it
    // More than 2 m of simulated travel from x = -10, while the object itself has not moved at
    // all.
    EXPECT_GT(agent->nextPosition().x, -8.0f);
    EXPECT_GT(agent->velocity().x, 1.0f);
    EXPECT_GT(agent->steeringTarget().x, agent->nextPosition().x);
    // The corridor is straight, so the distance left along the path equals the difference in x.
    EXPECT_NEAR(agent->remainingDistance(), 10 - agent->nextPosition().x, 0.1f);
    // Turning follows the velocity: facing +X is a yaw of 90 degrees.
    EXPECT_GT(agent->transform()->forward().x, 0.99f);

    agent->SetIsStopped(true);
    const glm::vec3 halted = agent->nextPosition();
    Engine::World::RunFrames(10);
    EXPECT_LT(Flat(agent->nextPosition(), halted), 0.05f);
    EXPECT_EQ(agent->velocity(), glm::vec3(0.0f));
    agent->SetIsStopped(false);
    Engine::World::RunFrames(30);
    // No new destination was given, so moving on shows that stopping kept the path.
    EXPECT_GT(agent->nextPosition().x, halted.x + 0.5f);

    ASSERT_TRUE(agent->Warp({-5, 0, 1}));
    // No frame runs between the warp and this check: the simulated position has to change at once.
    // The same holds for SetNextPosition below.
    EXPECT_LT(Flat(agent->nextPosition(), {-5, 0, 1}), 0.01f);
    EXPECT_TRUE(agent->hasPath());  // still heading for its destination
    agent->SetNextPosition({-4, 0, 1});
    EXPECT_LT(Flat(agent->nextPosition(), {-4, 0, 1}), 0.01f);
}

TEST_F(NavTest, SamplingEdgesAndPathsAnswerFromTheMesh)
{
    BakeCorridor();
    // The mesh ends one agent radius (0.3 m) inside the floor's edge at z = 2.
    Nav::NavMeshHit hit;
    // The nearest mesh point is at z = 1.7, which is 3.0 m away: inside the reach of 3.5 here,
    // outside the reach of 2.0 in the refused call below.
    ASSERT_TRUE(NavMesh::SamplePosition({0, 0, 4.7f}, hit, 3.5f));
    EXPECT_NEAR(hit.position.z, 1.7f, 0.15f);
    EXPECT_NEAR(hit.position.x, 0.0f, 0.1f);
    EXPECT_NEAR(hit.distance, 3.0f, 0.15f);
    EXPECT_FALSE(NavMesh::SamplePosition({0, 0, 4.7f}, hit, 2.0f));

    ASSERT_TRUE(NavMesh::FindClosestEdge({3, 0, 1.5f}, hit));
    EXPECT_NEAR(hit.distance, 0.2f, 0.1f);
    EXPECT_NEAR(hit.position.z, 1.7f, 0.1f);
    // The normal points from the edge back into the corridor, so at the +Z side it is -Z.
    EXPECT_NEAR(hit.normal.z, -1.0f, 0.05f);

    Nav::NavMeshPath path;
    ASSERT_TRUE(NavMesh::CalculatePath({-12, 0, 0}, {12, 0, 1}, Nav::kAllAreas, path));
    EXPECT_EQ(path.status, Nav::PathStatus::Complete);
    ASSERT_GE(path.corners.size(), 2u);
    EXPECT_LT(Flat(path.corners.back(), {12, 0, 1}), 0.01f);
    // The target is 28 m beyond the floor, so there is no mesh point to aim at and the call fails.
    // That differs from a target on an unreachable part of the mesh, which gives true with a
    // Partial path. The status from the earlier success has to be overwritten.
    EXPECT_FALSE(NavMesh::CalculatePath({-12, 0, 0}, {12, 0, 30}, Nav::kAllAreas, path));
    EXPECT_EQ(path.status, Nav::PathStatus::Invalid);
}

TEST_F(NavTest, AreaMasksDecideWhetherALinkIsPartOfAPath)
{
    BakeTwoRooms();
    Nav::NavMeshPath path;
    ASSERT_TRUE(NavMesh::CalculatePath({-8, 0, 0}, {8, 0, 0}, Nav::kAllAreas, path));
    EXPECT_EQ(path.status, Nav::PathStatus::Complete);
    // Captures path by reference and so judges whatever the latest CalculatePath wrote. A corner
    // at x = 2.6 is the far end of the link.
    const auto crossesGap = [&]
    {
        return std::any_of(path.corners.begin(), path.corners.end(),
                           [](glm::vec3 c) { return std::abs(c.x - 2.6f) < 0.05f; });
    };
    EXPECT_TRUE(crossesGap());
    // Without the jump area the far room cannot be reached: the path ends at the gap.
    ASSERT_TRUE(
        NavMesh::CalculatePath({-8, 0, 0}, {8, 0, 0}, Nav::kAllAreas & ~(1u << kJumpArea), path));
    EXPECT_EQ(path.status, Nav::PathStatus::Partial);
    EXPECT_LT(path.corners.back().x, -2.0f);
    // The link is one-way.
    ASSERT_TRUE(NavMesh::CalculatePath({8, 0, 0}, {-8, 0, 0}, Nav::kAllAreas, path));
    EXPECT_EQ(path.status, Nav::PathStatus::Partial);

    NavMeshAgent* agent = Agent("Walker", {-8, 0, 0});
    // Overwrites the partial path left by the reverse query; SetPath alone then gives the agent
    // its destination, without SetDestination.
    ASSERT_TRUE(agent->CalculatePath({8, 0, 0}, path));
    EXPECT_TRUE(agent->SetPath(path));
    EXPECT_LT(Flat(agent->destination(), {8, 0, 0}), 0.01f);
}

// A level's stages bake the same map again and reuse the first bake's mesh: any change of
// geometry, link or setting must still bake a new one, and the reused mesh answers as before.
TEST_F(NavTest, ABakeAgainReusesTheMeshOnlyForTheSameInput)
{
    // Repeats the geometry of BakeTwoRooms exactly, so the next bake differs from the first in the
    // link alone.
    const BuildSource rooms[] = {Floor(-10, -4, -2, 4), Floor(2, -4, 10, 4)};
    const auto reach = [](glm::vec3 from, glm::vec3 to)
    {
        Nav::NavMeshPath path;
        return NavMesh::CalculatePath(from, to, Nav::kAllAreas, path) ? path.status
                                                                      : Nav::PathStatus::Invalid;
    };
    // Samples from 2 m outside the rooms' edge at z = 4. The expected edges, 3.7 and 3.0, are 2.3
    // and 3.0 m away and so within the reach of 4; 99 marks a miss and matches neither.
    const auto edgeZ = []
    {
        Nav::NavMeshHit hit;
        return NavMesh::SamplePosition({-6, 0, 6}, hit, 4.0f) ? hit.position.z : 99.0f;
    };
    BakeTwoRooms();
    EXPECT_EQ(reach({8, 0, 0}, {-8, 0, 0}), Nav::PathStatus::Partial);  // one-way link
    const float edge = edgeZ();
    EXPECT_NEAR(edge, 3.7f, 0.15f);

    // The same rooms with the link made two-way.
    const LinkDef twoWay[] = {{{-2.6f, 0, 0}, {2.6f, 0, 0}, kJumpArea, true, jump}};
    ASSERT_TRUE(NavMesh::Bake(rooms, twoWay));
    EXPECT_EQ(reach({8, 0, 0}, {-8, 0, 0}), Nav::PathStatus::Complete);

    // The same rooms and link with wider agents: the mesh keeps further from the walls.
    Nav::BuildSettings wide;
    wide.agentRadius = 1.0f;
    ASSERT_TRUE(NavMesh::Bake(rooms, twoWay, wide));
    // The floor edge at 4 less the radius of 1.0 gives 3.0, where the default radius gave about
    // 3.7.
    EXPECT_NEAR(edgeZ(), 3.0f, 0.15f);

    // One room moved: the far room is gone from where it was.
    const BuildSource moved[] = {Floor(-10, -4, -2, 4), Floor(2, 20, 10, 28)};
    ASSERT_TRUE(NavMesh::Bake(moved, twoWay, wide));
    Nav::NavMeshHit hit;
    EXPECT_FALSE(NavMesh::SamplePosition({6, 0, 0}, hit, 1.0f));

    // Back to the first input, twice: each answers as the first bake did.
    for (int round = 0; round < 2; ++round)
    {
        BakeTwoRooms();
        EXPECT_EQ(reach({-8, 0, 0}, {8, 0, 0}), Nav::PathStatus::Complete);
        EXPECT_EQ(reach({8, 0, 0}, {-8, 0, 0}), Nav::PathStatus::Partial);
        // Allows rounding error only, far tighter than the 0.15 used above, since the same input
        // should give the same mesh.
        EXPECT_FLOAT_EQ(edgeZ(), edge);
    }
    // An agent placed before the bake is on the reused mesh and walks across the link.
    NavMeshAgent* agent = Agent("Walker", {-8, 0, 0});
    BakeTwoRooms();
    EXPECT_TRUE(agent->isOnNavMesh());
    EXPECT_TRUE(agent->SetDestination({8, 0, 0}));
}

TEST_F(NavTest, BadInputIsRefusedWithALogLineAndKeepsTheMesh)
{
    BakeCorridor();
    // Each row is an array of one source, so it can be handed to Bake as it is. In order: a vertex
    // that is not a number, an index of 7 with three vertices, a triangle without area, an area
    // number too large for a 32-bit mask, and coordinates of a billion.
    const BuildSource broken[][1] = {
        {{{{0, 0, 0}, {1, 0, 0}, {kNaN, 0, 1}}, {0, 1, 2}, 0}},
        {{{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 7}, 0}},
        {{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 1, 2}, 0}},  // one line, no area
        {{{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2}, 40}},
        {{{{0, 0, 0}, {1e9f, 0, 0}, {0, 0, 1e9f}}, {0, 1, 2}, 0}},
    };
    for (const auto& source : broken)
    {
        EXPECT_FALSE(NavMesh::Bake(source, {}));
    }
    EXPECT_FALSE(NavMesh::Bake({}, {}));
    Nav::BuildSettings nanRadius;
    nanRadius.agentRadius = kNaN;
    EXPECT_FALSE(NavMesh::Bake(broken[0], {}, nanRadius));
    EXPECT_TRUE(console.Contains(Engine::LogLevel::Warning, "the mesh is kept"));

    Nav::NavMeshHit hit;
    EXPECT_TRUE(NavMesh::SamplePosition({0, 0, 0}, hit, 1.0f));  // the corridor is still there
    EXPECT_FALSE(NavMesh::SamplePosition({kNaN, 0, 0}, hit, 1.0f));
    EXPECT_FALSE(NavMesh::SamplePosition({0, 0, 0}, hit, -1.0f));
    // An infinite reach is accepted as no limit, unlike the negative and NaN arguments around it.
    EXPECT_TRUE(NavMesh::SamplePosition({0, 0, 0}, hit, std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(NavMesh::FindClosestEdge({0, kNaN, 0}, hit));
    Nav::NavMeshPath path;
    EXPECT_FALSE(NavMesh::CalculatePath({0, 0, 0}, {kNaN, 0, 0}, Nav::kAllAreas, path));

    NavMeshAgent* agent = Agent("Walker", {0, 0, 0});
    EXPECT_FALSE(agent->SetDestination({kNaN, 0, 0}));
    EXPECT_FALSE(agent->Warp({0, 0, 50}));
    agent->SetRadius(kNaN);
    agent->SetRadius(1e6f);
    // The setter reports nothing, so a refusal shows only in the radius still being the 0.3 that
    // Agent set.
    EXPECT_EQ(agent->radius(), 0.3f);
    Engine::World::RunFrames(3);
    EXPECT_TRUE(agent->isOnNavMesh());

    EXPECT_TRUE(NavMesh::CanPlaceAgent({0, 0, 0}));
    EXPECT_FALSE(NavMesh::CanPlaceAgent({0, 0, 40}));
    EXPECT_FALSE(NavMesh::CanPlaceAgent({kNaN, 0, 0}));
    NavMeshAgent* lost = Agent("Lost", {0, 0, 40});
    EXPECT_FALSE(lost->isOnNavMesh());
    EXPECT_FALSE(lost->SetDestination({0, 0, 0}));
    EXPECT_TRUE(console.Contains(Engine::LogLevel::Warning, "not close enough"));
    // An agent that began off the mesh is not lost for good: a warp to a point on the mesh
    // attaches it.
    EXPECT_TRUE(lost->Warp({1, 0, 1}));
    EXPECT_TRUE(lost->isOnNavMesh());
}

TEST_F(NavTest, ScenesDeclareWalkableGeometryLinksAndAgents)
{
    Nav::RegisterComponents();
    // The process id keeps test runs that go on at the same time out of each other's folder.
    const auto folder =
        std::filesystem::temp_directory_path() / ("holdout-nav-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "scenes");
    // The stream is a temporary, destroyed at the end of the statement, so the text is flushed and
    // closed before the scene is loaded. Each box is 1 m high and centred at y = -0.5, which puts
    // its top at 0; in x they span -10 to -2 and 2 to 10, the same rooms as in BakeTwoRooms.
    std::ofstream(folder / "scenes" / "yard.scene")
        << "object West position=-6,-0.5,0\n"
           "  component NavMeshSource size=8,1,8\n"
           "object East position=6,-0.5,0\n"
           "  component NavMeshSource size=8,1,8\n"
           "object Ladder\n"
           "  component OffMeshLink start=-2.6,0,0 end=2.6,0,0 area=2 bidirectional=true\n"
           "object Walker position=-6,0,0\n"
           "  component NavMeshAgent speed=5 radius=0.3 stoppingDistance=0.1\n";
    Engine::SetAssetsFolder(folder);
    Engine::SceneManager::LoadScene("yard");
    Engine::World::Step();
    ASSERT_TRUE(NavMesh::BakeScene());
    Nav::NavMeshPath path;
    ASSERT_TRUE(NavMesh::CalculatePath({6, 0, 0}, {-6, 0, 0}, Nav::kAllAreas, path));
    EXPECT_EQ(path.status, Nav::PathStatus::Complete);  // two-way this time
    auto* agent = GameObject::Find("Walker")->GetComponent<NavMeshAgent>();
    EXPECT_EQ(agent->speed, 5.0f);
    // The agent was loaded before there was a mesh, so the scene bake has to have placed it.
    ASSERT_TRUE(agent->isOnNavMesh());
    ASSERT_TRUE(agent->SetDestination({6, 0, 0}));
    Nav::OffMeshLinkData seen;
    ASSERT_TRUE(Engine::World::RunUntil(
        [&]
        {
            if (agent->isOnOffMeshLink())
            {
                // Copied while the agent is on the link, because the check comes after it has
                // left.
                seen = agent->currentOffMeshLinkData();
            }
            return !agent->hasPath();
        },
        300));
    EXPECT_EQ(seen.owner.get(), GameObject::Find("Ladder"));
    EXPECT_LT(Flat(agent->transform()->position(), {6, 0, 0}), 0.15f);
    std::filesystem::remove_all(folder);
}
}  // namespace
