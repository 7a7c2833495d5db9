#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/engine/GameObject.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"
#include "platform/physics/Colliders.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "support/FreshWorld.h"

namespace
{
using Engine::GameObject;
using Physics::BoxCollider;
using Physics::CapsuleCollider;
using Physics::Collider;
using Physics::RaycastHit;
using Physics::Rigidbody;
using Physics::SphereCollider;

constexpr int kWorldLayer = 8;
constexpr int kWallLayer = 9;
constexpr int kPawnLayer = 10;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Counts the events raised on its object.
class Recorder : public Engine::Component, public Physics::ContactReceiver
{
public:
    int enters = 0, exits = 0, collisions = 0;
    Physics::Collision last;
    void OnTriggerEnter(Collider&) override { ++enters; }
    void OnTriggerExit(Collider&) override { ++exits; }
    void OnCollisionEnter(const Physics::Collision& c) override
    {
        ++collisions;
        last = c;
    }
};

GameObject* Box(const char* name, glm::vec3 at, glm::vec3 size, int layer)
{
    GameObject* go = GameObject::Create(name);
    go->SetLayer(layer);
    go->transform()->SetPosition(at);
    go->AddComponent<BoxCollider>()->SetSize(size);
    return go;
}

GameObject* Pawn(const char* name, glm::vec3 at)
{
    GameObject* go = GameObject::Create(name);
    go->SetLayer(kPawnLayer);
    go->transform()->SetPosition(at);
    auto* capsule = go->AddComponent<CapsuleCollider>();
    capsule->SetRadius(0.4f);
    capsule->SetHeight(1.8f);
    return go;
}

GameObject* Ball(const char* name, glm::vec3 at, bool kinematic)
{
    GameObject* go = GameObject::Create(name);
    go->transform()->SetPosition(at);
    go->AddComponent<SphereCollider>()->SetRadius(0.5f);
    go->AddComponent<Rigidbody>()->SetIsKinematic(kinematic);
    return go;
}

// A floor, a wall across the X axis at x = 10, and two pawns in front of it.
class PhysicsTest : public TestSupport::FreshWorld
{
protected:
    PhysicsTest()
    {
        Physics::Layers::SetName(kWorldLayer, "World");
        Physics::Layers::SetName(kWallLayer, "Wall");
        Physics::Layers::SetName(kPawnLayer, "Pawn");
    }
    void BuildLevel()
    {
        floor = Box("Floor", {0, -0.5f, 0}, {40, 1, 40}, kWorldLayer);
        wall = Box("Wall", {10, 1.5f, 0}, {1, 3, 8}, kWallLayer);
        near = Pawn("Near", {4, 1, 0});
        far = Pawn("Far", {7, 1, 0});
    }
    GameObject *floor = nullptr, *wall = nullptr, *near = nullptr, *far = nullptr;
};

TEST_F(PhysicsTest, SphereCastAllThroughTwoPawnsAndAWallSortsByDistanceAndMasksLayers)
{
    BuildLevel();
    std::array<RaycastHit, 8> hits;
    const glm::vec3 origin{0, 1, 0}, along{1, 0, 0};
    const int count = Physics::SphereCastAll(origin, 0.1f, along, hits);
    ASSERT_EQ(count, 3);
    std::vector<RaycastHit> sorted(hits.begin(), hits.begin() + count);
    std::sort(sorted.begin(), sorted.end(),
              [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    EXPECT_EQ(sorted[0].collider->gameObject(), near);
    EXPECT_EQ(sorted[1].collider->gameObject(), far);
    EXPECT_EQ(sorted[2].collider->gameObject(), wall);
    EXPECT_NEAR(sorted[0].distance, 4 - 0.4f - 0.1f, 0.05f);
    EXPECT_NEAR(sorted[2].point.x, 9.5f, 0.05f);
    EXPECT_NEAR(sorted[2].normal.x, -1.0f, 0.01f);

    // A bullet mask without the pawn layer sees only the wall; the first hit is the nearest.
    const Physics::LayerMask bullets = Physics::Layers::GetMask({"World", "Wall"});
    EXPECT_EQ(
        Physics::SphereCastAll(origin, 0.1f, along, hits, Physics::kMaxQueryDistance, bullets), 1);
    EXPECT_EQ(hits[0].collider->gameObject(), wall);
    RaycastHit first;
    ASSERT_TRUE(Physics::SphereCast(origin, 0.1f, along, first));
    EXPECT_EQ(first.collider->gameObject(), near);
    ASSERT_TRUE(Physics::Raycast(origin, along, first, 100, bullets));
    EXPECT_EQ(first.collider->gameObject(), wall);
    EXPECT_NEAR(first.distance, 9.5f, 0.01f);
    EXPECT_FALSE(Physics::Raycast(origin, along, first, 3.0f));  // short of the first pawn
    EXPECT_EQ(Physics::RaycastAll(origin, along, hits), 3);
}

TEST_F(PhysicsTest, QueriesOfEveryKindAnswerFromTheSameWorld)
{
    BuildLevel();
    RaycastHit hit;
    ASSERT_TRUE(Physics::Linecast({0, 1, 0}, {20, 1, 0}, hit));
    EXPECT_EQ(hit.collider->gameObject(), near);
    EXPECT_FALSE(Physics::Linecast({0, 1, 0}, {3, 1, 0}, hit));

    std::array<Engine::Handle<Collider>, 8> found;
    const int n = Physics::OverlapSphere({5.5f, 1.5f, 0}, 1.2f, found);
    ASSERT_EQ(n, 2);  // both pawns; the floor's top at y = 0 is out of reach
    EXPECT_EQ(Physics::OverlapSphere({5.5f, 1.5f, 0}, 1.2f, found,
                                     1u << static_cast<unsigned>(kWorldLayer)),
              0);
    EXPECT_EQ(Physics::OverlapSphere({5.5f, 1.5f, 0}, 1.2f, std::span(found).first(1)), 1);
    EXPECT_EQ(Physics::OverlapSphere({5.5f, 1.5f, 0}, 1.7f, found), 3);

    // One collider alone: the far pawn is hit even though the near one is in front of it.
    ASSERT_TRUE(far->GetComponent<Collider>()->Raycast({0, 1, 0}, {1, 0, 0}, hit));
    EXPECT_EQ(hit.collider->gameObject(), far);
    EXPECT_NEAR(hit.distance, 6.6f, 0.01f);

    const Physics::Bounds b = wall->GetComponent<Collider>()->bounds();
    EXPECT_NEAR(b.min().x, 9.5f, 0.05f);
    EXPECT_NEAR(b.max().z, 4.0f, 0.05f);
}

TEST_F(PhysicsTest, DestroyedDisabledAndTriggerCollidersAreLeftOutOfQueries)
{
    BuildLevel();
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 1, 0}, {1, 0, 0}, hit));
    const Engine::Handle<Collider> nearCollider = hit.collider;
    Engine::Destroy(near->GetComponent<Collider>());  // gone at the end of the frame
    ASSERT_TRUE(Physics::Raycast({0, 1, 0}, {1, 0, 0}, hit));
    EXPECT_EQ(hit.collider->gameObject(), far);
    Engine::World::Step();
    EXPECT_FALSE(nearCollider);

    far->GetComponent<Collider>()->SetEnabled(false);
    ASSERT_TRUE(Physics::Raycast({0, 1, 0}, {1, 0, 0}, hit));
    EXPECT_EQ(hit.collider->gameObject(), wall);

    far->GetComponent<Collider>()->SetEnabled(true);
    far->GetComponent<Collider>()->SetIsTrigger(true);
    ASSERT_TRUE(Physics::Raycast({0, 1, 0}, {1, 0, 0}, hit, 100, Physics::kDefaultRaycastLayers,
                                 Physics::QueryTriggers::Ignore));
    EXPECT_EQ(hit.collider->gameObject(), wall);
    ASSERT_TRUE(Physics::Raycast({0, 1, 0}, {1, 0, 0}, hit));
    EXPECT_EQ(hit.collider->gameObject(), far);

    far->SetLayer(Physics::kIgnoreRaycastLayer);
    ASSERT_TRUE(Physics::Raycast({0, 1, 0}, {1, 0, 0}, hit));
    EXPECT_EQ(hit.collider->gameObject(), wall);
}

TEST_F(PhysicsTest, ATriggerReportsEnterOnceAndExitOnceAsABodyPasses)
{
    GameObject* gate = Box("Gate", {5, 0, 0}, {1, 2, 2}, 0);
    gate->GetComponent<Collider>()->SetIsTrigger(true);
    auto* gateEvents = gate->AddComponent<Recorder>();
    GameObject* runner = Ball("Runner", {0, 0, 0}, true);
    auto* runnerEvents = runner->AddComponent<Recorder>();
    for (int frame = 0; frame < 60; ++frame)
    {
        runner->transform()->SetPosition({frame * 0.25f, 0, 0});
        Engine::World::Step();
    }
    EXPECT_EQ(gateEvents->enters, 1);
    EXPECT_EQ(gateEvents->exits, 1);
    EXPECT_EQ(runnerEvents->enters, 1);
    EXPECT_EQ(runnerEvents->exits, 1);
    EXPECT_EQ(gateEvents->collisions, 0);
}

// A trigger is entered when the shapes touch, not when their boxes or their margins overlap:
// each shape stands a centimetre off the trigger's face, then a centimetre into it.
TEST_F(PhysicsTest, ATriggerIsEnteredExactlyWhenTheShapesTouch)
{
    struct Case
    {
        const char* shape;
        float reach;  // from the shape's centre to its face towards the trigger
    };
    const Case cases[] = {{"box", 0.25f}, {"sphere", 0.3f}, {"capsule", 0.2f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shape);
        Engine::World::Reset();
        GameObject* zone = Box("Zone", {0, 0, 0}, {2, 2, 2}, 0);
        zone->GetComponent<Collider>()->SetIsTrigger(true);
        auto* events = zone->AddComponent<Recorder>();
        GameObject* go = GameObject::Create("Visitor");
        if (c.shape == std::string("box"))
        {
            go->AddComponent<BoxCollider>()->SetSize({0.5f, 0.5f, 0.5f});
        }
        else if (c.shape == std::string("sphere"))
        {
            go->AddComponent<SphereCollider>()->SetRadius(0.3f);
        }
        else
        {
            auto* capsule = go->AddComponent<CapsuleCollider>();
            capsule->SetRadius(0.2f);
            capsule->SetHeight(1.0f);
        }
        go->AddComponent<Rigidbody>()->SetIsKinematic(true);
        go->transform()->SetPosition({1.0f + c.reach + 0.01f, 0, 0});
        Engine::World::RunFrames(2);
        EXPECT_EQ(events->enters, 0) << "a centimetre apart";
        go->transform()->SetPosition({1.0f + c.reach - 0.01f, 0, 0});
        Engine::World::RunFrames(2);
        EXPECT_EQ(events->enters, 1) << "a centimetre in";
    }
}

TEST_F(PhysicsTest, KinematicBodiesReportNoContactWithEachOtherYetReachATriggerBody)
{
    GameObject* a = Ball("A", {0, 0, 0}, true);
    auto* aEvents = a->AddComponent<Recorder>();
    GameObject* b = Ball("B", {3, 0, 0}, true);
    auto* bEvents = b->AddComponent<Recorder>();
    GameObject* gate = Ball("Gate", {0, 0, 6}, true);
    gate->GetComponent<Collider>()->SetIsTrigger(true);
    auto* gateEvents = gate->AddComponent<Recorder>();
    for (int frame = 0; frame < 30; ++frame)
    {
        b->transform()->SetPosition({3.0f - frame * 0.2f, 0, 0});  // right through A
        a->transform()->SetPosition({0, 0, frame * 0.4f});         // then into the gate
        Engine::World::Step();
    }
    EXPECT_EQ(aEvents->collisions, 0);
    EXPECT_EQ(bEvents->collisions, 0);
    EXPECT_EQ(aEvents->enters, 1);
    EXPECT_EQ(gateEvents->enters, 1);
}

// A sinking or growing body rescales its colliders every step: queries and contacts follow
// the size it has now, and a contact that goes on while it grows is entered once.
TEST_F(PhysicsTest, AStaticColliderRescaledEveryStepAnswersAtItsCurrentSize)
{
    GameObject* post = Box("Post", {0, 0, 0}, {1, 1, 1}, kWallLayer);
    post->GetComponent<Collider>()->SetCenter({0, 0.25f, 0});  // held in an offset shape
    GameObject* zone = Box("Zone", {0, 0, 20}, {1, 1, 1}, 0);
    zone->GetComponent<Collider>()->SetIsTrigger(true);
    auto* zoneEvents = zone->AddComponent<Recorder>();
    Ball("Visitor", {3, 0, 20}, true);
    for (int frame = 0; frame <= 40; ++frame)
    {
        const float scale = frame <= 20 ? 1 + frame * 0.5f : 11 - (frame - 20) * 0.5f;
        post->transform()->SetLocalScale(glm::vec3(scale));
        zone->transform()->SetLocalScale(glm::vec3(scale));
        Engine::World::Step();
        SCOPED_TRACE(frame);
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast({-20, 0.25f * scale, 0}, {1, 0, 0}, hit));
        EXPECT_EQ(hit.collider->gameObject(), post);
        EXPECT_NEAR(hit.distance, 20 - 0.5f * scale, 0.01f);
    }
    // The zone reaches the visitor at scale 5 and lets it go below that on the way back.
    EXPECT_EQ(zoneEvents->enters, 1);
    EXPECT_EQ(zoneEvents->exits, 1);
}

TEST_F(PhysicsTest, AKinematicBodyOrABareColliderTouchingStaticGroundReportsNoCollision)
{
    GameObject* ground = Box("Ground", {0, -0.5f, 0}, {20, 1, 20}, kWorldLayer);
    auto* groundEvents = ground->AddComponent<Recorder>();
    GameObject* walker = Ball("Walker", {0, 0.4f, 0}, true);  // sunk into the ground
    auto* walkerEvents = walker->AddComponent<Recorder>();
    GameObject* post = Box("Post", {3, 0.4f, 0}, {1, 1, 1}, kWorldLayer);  // no body at all
    auto* postEvents = post->AddComponent<Recorder>();
    for (int frame = 0; frame < 30; ++frame)
    {
        walker->transform()->SetPosition({frame * 0.1f, 0.4f, 0});  // walks into the post
        Engine::World::Step();
    }
    EXPECT_EQ(walkerEvents->collisions, 0);
    EXPECT_EQ(postEvents->collisions, 0);
    EXPECT_EQ(groundEvents->collisions, 0);
    // A body the simulation moves still reports its landing, on both sides.
    Ball("Dropped", {-3, 2, 0}, false);
    Engine::World::RunFrames(60);
    EXPECT_EQ(groundEvents->collisions, 1);
}

TEST_F(PhysicsTest, AFallingBodyReportsOneContactWithTheFloorAndComesToRestOnIt)
{
    Box("Floor", {0, -0.5f, 0}, {20, 1, 20}, kWorldLayer);
    GameObject* ball = Ball("Ball", {0, 3, 0}, false);
    auto* events = ball->AddComponent<Recorder>();
    Engine::World::RunFrames(90);
    EXPECT_EQ(events->collisions, 1);
    ASSERT_GE(events->last.contactCount, 1);
    EXPECT_NEAR(events->last.contacts[0].normal.y, 1.0f, 0.05f);
    EXPECT_LT(events->last.relativeVelocity.y, -5.0f);
    EXPECT_EQ(events->last.other->gameObject()->name(), "Floor");
    EXPECT_NEAR(ball->transform()->position().y, 0.5f, 0.05f);
}

// A barrel dropped on its side and set rolling slows down and lies still on the floor, as it
// would on real ground, instead of rolling on over a flat floor until it falls off its edge.
TEST_F(PhysicsTest, ABodyRollingOnTheFloorComesToRest)
{
    Box("Floor", {0, -0.5f, 0}, {400, 1, 400}, kWorldLayer);
    GameObject* barrel = GameObject::Create("Barrel");
    barrel->transform()->SetPosition({0, 0.3f, 0});
    barrel->transform()->SetRotation(glm::angleAxis(glm::half_pi<float>(), glm::vec3(0, 0, 1)));
    auto* capsule = barrel->AddComponent<CapsuleCollider>();
    capsule->SetRadius(0.3f);
    capsule->SetHeight(0.9f);
    auto* rb = barrel->AddComponent<Rigidbody>();
    rb->SetMass(20);
    Engine::World::RunFrames(2);
    rb->SetVelocity({0, 0, 4});
    rb->AddTorque({13, 0, 0}, Physics::ForceMode::VelocityChange);
    Engine::World::RunFrames(30 * 60);
    EXPECT_TRUE(rb->IsSleeping());
    EXPECT_LT(glm::length(rb->velocity()), 0.1f);
    EXPECT_LT(std::abs(barrel->transform()->position().z), 150.0f);
}

// A body below another body, the lower one added first so that its slot comes first. Both fall
// freely from rest and must fall alike: writing the upper body's pose back must not carry the
// lower one off the pose it was given.
TEST_F(PhysicsTest, ABodyUnderAnotherFallsAsFreelyWhicheverWasAddedFirst)
{
    GameObject* upper = GameObject::Create("Upper");
    upper->transform()->SetPosition({0, 10, 0});
    GameObject* lower = GameObject::Create("Lower");
    lower->transform()->SetParent(upper->transform());
    lower->transform()->SetLocalPosition({3, 0, 0});
    lower->AddComponent<SphereCollider>()->SetRadius(0.5f);
    lower->AddComponent<Rigidbody>();
    upper->AddComponent<SphereCollider>()->SetRadius(0.5f);
    upper->AddComponent<Rigidbody>();
    ASSERT_LT(lower->GetComponent<Rigidbody>()->physicsSlot(),
              upper->GetComponent<Rigidbody>()->physicsSlot());
    Engine::World::RunFrames(30);
    const float fell = 10.0f - upper->transform()->position().y;
    EXPECT_GT(fell, 3.0f);
    EXPECT_NEAR(10.0f - lower->transform()->position().y, fell, 0.01f);
    EXPECT_NEAR(lower->GetComponent<Rigidbody>()->velocity().y,
                upper->GetComponent<Rigidbody>()->velocity().y, 0.01f);
}

// A character's root, in a pool of such, that follows its falling hips every frame (moved to the
// hips, the hips put back where they were) leaves the hips a rounding error off the pose written:
// that is no move the body must follow, and the body still comes to rest and falls asleep.
TEST_F(PhysicsTest, ABodyItsRootFollowsEveryFrameStillComesToRestAndSleeps)
{
    Box("Floor", {0, -0.5f, 0}, {80, 1, 80}, kWorldLayer);
    GameObject* pool = GameObject::Create("Pool");
    pool->transform()->SetPosition({7.1f, 0, 3.3f});
    pool->transform()->SetRotation(Engine::Euler(0, 71, 0));
    GameObject* root = GameObject::Create("Root");
    root->transform()->SetParent(pool->transform());
    root->transform()->SetPosition({31.3f, 0, -27.7f});
    root->transform()->SetRotation(Engine::Euler(0, 37, 0));
    GameObject* hips = GameObject::Create("Hips");
    hips->transform()->SetParent(root->transform());
    hips->transform()->SetLocalPosition({0.4f, 1.5f, 0.2f});
    hips->transform()->SetLocalRotation(Engine::Euler(10, 20, 30));
    hips->AddComponent<BoxCollider>()->SetSize({0.4f, 0.2f, 0.3f});
    auto* rb = hips->AddComponent<Rigidbody>();
    for (int frame = 0; frame < 30 * 8 && !rb->IsSleeping(); ++frame)
    {
        const glm::vec3 p = hips->transform()->position();
        root->transform()->SetPosition(p);
        hips->transform()->SetPosition(p);
        Engine::World::Step();
    }
    EXPECT_TRUE(rb->IsSleeping());
    EXPECT_LT(hips->transform()->position().y, 0.2f);
}

TEST_F(PhysicsTest, ExplosionPushesNearBodiesHarderAndLeavesKinematicOnesAlone)
{
    GameObject* nearBall = Ball("NearBall", {1, 0, 0}, false);
    GameObject* farBall = Ball("FarBall", {0, 0, 8}, false);
    GameObject* pinned = Ball("Pinned", {-1, 0, 0}, true);
    GameObject* outside = Ball("Outside", {0, 0, -12}, false);
    for (GameObject* go : {nearBall, farBall, pinned, outside})
    {
        go->GetComponent<Rigidbody>()->AddExplosionForce(20, {0, 0, 0}, 10, 0,
                                                         Physics::ForceMode::Impulse);
    }
    const auto speed = [](GameObject* go)
    { return glm::length(go->GetComponent<Rigidbody>()->velocity() * glm::vec3(1, 0, 1)); };
    EXPECT_NEAR(speed(nearBall), 18.0f, 0.01f);
    EXPECT_NEAR(speed(farBall), 4.0f, 0.01f);
    EXPECT_EQ(speed(outside), 0.0f);
    Engine::World::RunFrames(3);
    EXPECT_GT(nearBall->transform()->position().x, 1.5f);
    EXPECT_EQ(pinned->transform()->position(), glm::vec3(-1, 0, 0));
    EXPECT_EQ(pinned->GetComponent<Rigidbody>()->velocity(), glm::vec3(0.0f));
}

TEST_F(PhysicsTest, ForceModesAndSleepChangeTheBodyAsTheirUnitsSay)
{
    GameObject* ball = Ball("Ball", {0, 10, 0}, false);
    auto* rb = ball->GetComponent<Rigidbody>();
    rb->SetMass(2);
    rb->AddForce({4, 0, 0}, Physics::ForceMode::Impulse);
    EXPECT_NEAR(rb->velocity().x, 2.0f, 1e-4f);
    rb->AddForce({4, 0, 0}, Physics::ForceMode::VelocityChange);
    EXPECT_NEAR(rb->velocity().x, 6.0f, 1e-4f);
    rb->SetVelocity({0, 0, 0});
    rb->AddForce({100, 0, 0});  // newtons over the one fixed step of a frame, for 2 kg
    Engine::World::Step();
    EXPECT_NEAR(rb->velocity().x, 50.0f * Physics::kFixedStep, 1e-3f);
    rb->AddTorque({0, 1, 0}, Physics::ForceMode::VelocityChange);
    EXPECT_NEAR(rb->angularVelocity().y, 1.0f, 1e-4f);
    rb->Sleep();
    EXPECT_TRUE(rb->IsSleeping());
    EXPECT_EQ(rb->velocity(), glm::vec3(0.0f));
    rb->WakeUp();
    EXPECT_FALSE(rb->IsSleeping());
}

// A kinematic body follows its object; let go, it moves only as forces push it, whatever game
// code did to its object before (a ragdoll's bones just spawned or snapped to the ground were
// flung by the teleport). A dynamic body rebuilt for a new mass keeps its motion.
TEST_F(PhysicsTest, AKinematicBodyLetGoStartsAtRestAndARebuiltDynamicOneKeepsItsMotion)
{
    GameObject* ball = Ball("Ball", {0, 10, 0}, true);
    auto* rb = ball->GetComponent<Rigidbody>();
    Engine::World::Step();
    ball->transform()->SetPosition({20, 10, 0});
    Engine::World::Step();
    rb->SetIsKinematic(false);
    EXPECT_EQ(rb->velocity(), glm::vec3(0.0f));
    EXPECT_EQ(rb->angularVelocity(), glm::vec3(0.0f));
    rb->AddForce({0, 0, 3}, Physics::ForceMode::VelocityChange);
    rb->SetMass(4);
    EXPECT_NEAR(rb->velocity().z, 3.0f, 1e-4f);
}

// A kinematic body moved by game code carries what it hits along at its own speed, as a
// walking zombie's leg shoves a lying body, rather than only pushing it out of the way.
TEST_F(PhysicsTest, AKinematicBodyMovedIntoABallSendsItOffAtItsOwnSpeed)
{
    Box("Floor", {0, -0.5f, 0}, {40, 1, 40}, kWorldLayer);
    GameObject* ball = Ball("Ball", {2, 0.5f, 0}, false);
    GameObject* bat = Box("Bat", {0, 0.5f, 0}, {0.4f, 1, 1}, kWorldLayer);
    bat->AddComponent<Rigidbody>()->SetIsKinematic(true);
    Engine::World::RunFrames(5);
    constexpr float kSpeed = 3.0f;  // metres per second
    for (int frame = 1; frame <= 30; ++frame)
    {
        bat->transform()->SetPosition({kSpeed * Physics::kFixedStep * frame, 0.5f, 0});
        Engine::World::Step();
    }
    EXPECT_GT(ball->GetComponent<Rigidbody>()->velocity().x, 0.8f * kSpeed);
    EXPECT_GT(ball->transform()->position().x, bat->transform()->position().x + 0.6f);
}

TEST_F(PhysicsTest, AJointHoldsTwoBodiesTogetherUntilItIsDestroyed)
{
    GameObject* top = Ball("Top", {0, 5, 0}, true);
    GameObject* bone = Ball("Bone", {0, 4, 0}, false);
    auto* joint = bone->AddComponent<Physics::CharacterJoint>();
    joint->SetAnchor({0, 0.5f, 0});
    joint->SetConnectedBody(top->GetComponent<Rigidbody>());
    EXPECT_TRUE(joint->isConnected());
    Engine::World::RunFrames(30);
    EXPECT_NEAR(bone->transform()->position().y, 4.0f, 0.05f);
    Engine::Destroy(joint);
    Engine::World::RunFrames(30);
    EXPECT_LT(bone->transform()->position().y, 0.0f);
}

// A bone's weight is where its shape is: an arm held out sideways from a joint at its own origin
// swings down until its shape hangs below the joint.
TEST_F(PhysicsTest, ABoneWhoseShapeIsOffCentreSwingsDownFromItsJoint)
{
    GameObject* shoulder = Ball("Shoulder", {0, 5, 0}, true);
    GameObject* arm = GameObject::Create("Arm");
    arm->transform()->SetPosition({0.6f, 5, 0});
    auto* capsule = arm->AddComponent<CapsuleCollider>();
    capsule->SetRadius(0.05f);
    capsule->SetHeight(0.5f);
    capsule->SetDirection(0);
    capsule->SetCenter({0.25f, 0, 0});
    arm->AddComponent<Rigidbody>();
    auto* joint = arm->AddComponent<Physics::CharacterJoint>();
    joint->SetLimits(120, 20);
    joint->SetConnectedBody(shoulder->GetComponent<Rigidbody>());
    Engine::World::RunFrames(60);
    const Physics::Bounds shape = capsule->bounds();
    EXPECT_NEAR(arm->transform()->position().x, 0.6f, 0.02f);  // the joint holds
    EXPECT_NEAR(arm->transform()->position().y, 5.0f, 0.02f);
    EXPECT_LT(shape.center.y, 4.85f);
}

TEST_F(PhysicsTest, ACopiedRagdollJointsItsOwnBones)
{
    GameObject* hips = GameObject::CreateTemplate("Zombie");
    hips->AddComponent<SphereCollider>()->SetRadius(0.2f);
    hips->AddComponent<Rigidbody>()->SetIsKinematic(true);
    GameObject* leg = GameObject::CreateTemplate("Leg");
    leg->transform()->SetParent(hips->transform());
    leg->transform()->SetLocalPosition({0, -0.6f, 0});
    leg->AddComponent<SphereCollider>()->SetRadius(0.2f);
    leg->AddComponent<Rigidbody>();
    auto* knee = leg->AddComponent<Physics::CharacterJoint>();
    knee->SetAnchor({0, 0.3f, 0});
    knee->SetConnectedBody(hips->GetComponent<Rigidbody>());

    GameObject* zombie = Engine::Instantiate(hips, {0, 5, 0}, glm::quat(1, 0, 0, 0));
    Engine::World::RunFrames(30);
    Engine::Transform* copyLeg = zombie->transform()->Find("Leg");
    ASSERT_NE(copyLeg, nullptr);
    auto* copyKnee = copyLeg->gameObject()->GetComponent<Physics::CharacterJoint>();
    EXPECT_EQ(copyKnee->connectedBody(), zombie->GetComponent<Rigidbody>());
    EXPECT_TRUE(copyKnee->isConnected());
    EXPECT_NEAR(copyLeg->position().y, 4.4f, 0.05f);  // hangs from the hips, does not fall
}

TEST_F(PhysicsTest, BadInputAnswersNothingRefusesTheCallAndKeepsTheWorldWhole)
{
    BuildLevel();
    std::array<RaycastHit, 4> hits;
    std::array<Engine::Handle<Collider>, 4> found;
    RaycastHit hit;
    struct Case
    {
        glm::vec3 origin, direction;
        float radius, distance;
    };
    const Case cases[] = {
        {{kNaN, 1, 0}, {1, 0, 0}, 0.1f, 100}, {{0, 1, 0}, {kInf, 0, 0}, 0.1f, 100},
        {{0, 1, 0}, {0, 0, 0}, 0.1f, 100},    {{0, 1, 0}, {1, 0, 0}, kNaN, 100},
        {{0, 1, 0}, {1, 0, 0}, -1.0f, 100},   {{0, 1, 0}, {1, 0, 0}, 1e9f, 100},
        {{0, 1, 0}, {1, 0, 0}, 0.1f, kNaN},
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(Physics::SphereCast(c.origin, c.radius, c.direction, hit, c.distance));
        EXPECT_EQ(Physics::SphereCastAll(c.origin, c.radius, c.direction, hits, c.distance), 0);
        EXPECT_EQ(Physics::OverlapSphere(c.origin + c.direction, c.radius, found),
                  std::isfinite(c.radius) && c.radius >= 0 && c.radius < 1e6f &&
                          std::isfinite(c.origin.x + c.direction.x)
                      ? Physics::OverlapSphere(c.origin + c.direction, c.radius, found)
                      : 0);
    }
    EXPECT_FALSE(Physics::Raycast({0, 1, 0}, {0, 0, 0}, hit));
    EXPECT_FALSE(Physics::Linecast({0, 1, 0}, {0, 1, 0}, hit));
    EXPECT_TRUE(console.Contains(Engine::LogLevel::Warning, "zero-length direction"));
    EXPECT_TRUE(console.Contains(Engine::LogLevel::Warning, "not finite"));
    // An infinite distance means "no limit".
    EXPECT_TRUE(Physics::Raycast({0, 1, 0}, {1, 0, 0}, hit, kInf));

    // Sizes, masses, forces and poses that are not finite are refused and change nothing.
    auto* capsule = near->GetComponent<CapsuleCollider>();
    capsule->SetRadius(kNaN);
    capsule->SetRadius(1e7f);
    EXPECT_EQ(capsule->radius(), 0.4f);
    GameObject* ball = Ball("Ball", {0, 5, 0}, false);
    auto* rb = ball->GetComponent<Rigidbody>();
    rb->SetMass(0);
    rb->SetMass(kNaN);
    EXPECT_EQ(rb->mass(), 1.0f);
    rb->AddForce({kNaN, 0, 0}, Physics::ForceMode::Impulse);
    rb->AddForceAtPosition({1, 0, 0}, {kInf, 0, 0}, Physics::ForceMode::Impulse);
    rb->AddExplosionForce(kInf, {0, 5, 0}, 3);
    rb->SetVelocity({0, kNaN, 0});
    EXPECT_EQ(rb->velocity(), glm::vec3(0.0f));
    // A huge but finite push flings the body out of the world: it is put back, not lost.
    rb->AddForce({3e9f, 0, 0}, Physics::ForceMode::VelocityChange);
    Engine::World::RunFrames(2);
    EXPECT_LT(glm::length(rb->velocity()), 1.0f);
    Engine::World::RunFrames(10);
    EXPECT_LT(ball->transform()->position().y, 5.0f);  // simulated again: it falls
    EXPECT_TRUE(std::isfinite(ball->transform()->position().x));
    EXPECT_LT(std::abs(ball->transform()->position().x), Physics::kMaxQueryDistance);
    EXPECT_TRUE(console.Contains(Engine::LogLevel::Warning, "left the world"));

    // An object scaled to nothing keeps a tiny shape instead of a degenerate one.
    GameObject* flat = GameObject::Create("Flat");
    flat->transform()->SetPosition({0, 1, 20});
    flat->transform()->SetLocalScale(glm::vec3(0.0f));
    flat->AddComponent<BoxCollider>();
    flat->AddComponent<CapsuleCollider>();
    flat->AddComponent<Physics::MeshCollider>()->SetMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}},
                                                         {0, 1, 2});
    Engine::World::RunFrames(2);
    ASSERT_TRUE(Physics::Raycast({0, 1, 18}, {0, 0, 1}, hit, 5));
    EXPECT_EQ(hit.collider->gameObject(), flat);
    EXPECT_NEAR(hit.distance, 2.0f, 0.01f);

    GameObject* lost = GameObject::Create("Lost");
    lost->transform()->SetPosition({kNaN, 0, 0});
    auto* lostBox = lost->AddComponent<BoxCollider>();
    EXPECT_EQ(lostBox->physicsSlot(), -1);
    Engine::World::RunFrames(2);
    ASSERT_TRUE(Physics::Raycast({0, 1, 0}, {1, 0, 0}, hit));
    EXPECT_EQ(hit.collider->gameObject(), near);
}

// A body dropped where there is no floor falls until it leaves the world. Put back at its
// last pose inside, it would fall out again at once, and again every step after.
TEST_F(PhysicsTest, ABodyFallingOffTheWorldIsPutBackOnceThenHeldUntilGameCodeMovesIt)
{
    TestSupport::ConsoleRecorder console;
    const float edge = Physics::kMaxQueryDistance;
    GameObject* barrel = Ball("Barrel", {0, -(edge - 0.5f), 0}, false);
    Engine::World::RunFrames(120);
    int warnings = 0;
    for (const auto& l : console.lines)
    {
        warnings += l.level == Engine::LogLevel::Warning &&
                    l.text.find("left the world") != std::string::npos;
    }
    EXPECT_EQ(warnings, 1);
    const glm::vec3 held = barrel->transform()->position();
    EXPECT_LE(glm::length(held), edge);
    Engine::World::RunFrames(30);
    EXPECT_EQ(barrel->transform()->position(), held);

    // Moved by game code, it is simulated again.
    barrel->transform()->SetPosition({0, 5, 0});
    Engine::World::RunFrames(10);
    EXPECT_LT(barrel->transform()->position().y, 5.0f);
}

TEST_F(PhysicsTest, DegenerateMeshesAreRefusedAndGoodOnesCollide)
{
    GameObject* go = GameObject::Create("Ramp");
    auto* mesh = go->AddComponent<Physics::MeshCollider>();
    const std::vector<glm::vec3> quad = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
    struct Case
    {
        std::vector<glm::vec3> vertices;
        std::vector<std::uint32_t> indices;
    };
    const Case bad[] = {
        {quad, {}},
        {quad, {0, 1}},
        {quad, {0, 1, 9}},
        {{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {0, 1, 2}},  // all three on one line
        {{{0, 0, 0}, {kNaN, 0, 0}, {0, 0, 1}}, {0, 1, 2}},
    };
    for (const Case& c : bad)
    {
        EXPECT_FALSE(mesh->SetMesh(c.vertices, c.indices));
    }
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, hit));
    ASSERT_TRUE(mesh->SetMesh(quad, {0, 1, 2, 0, 2, 3, 0, 0, 1}));
    EXPECT_EQ(mesh->indices().size(), 6u);  // the zero-area triangle is dropped
    ASSERT_TRUE(Physics::Raycast({1, 5, 1}, {0, -1, 0}, hit));
    EXPECT_NEAR(hit.distance, 5.0f, 1e-3f);
}

TEST_F(PhysicsTest, ScenesDeclareLayersCollidersAndBodies)
{
    Physics::RegisterComponents();
    const auto folder =
        std::filesystem::temp_directory_path() / ("holdout-physics-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "scenes");
    std::ofstream(folder / "scenes" / "yard.scene")
        << "object Settings\n"
           "  component LayerNames layer12=Crates\n"
           "object Floor layer=8 position=0,-0.5,0\n"
           "  component BoxCollider size=20,1,20 material=Concrete\n"
           "object Crate layer=12 position=0,2,0\n"
           "  component BoxCollider size=1,1,1\n"
           "  component Rigidbody mass=3\n"
           "object Sensor position=5,0,0\n"
           "  component SphereCollider radius=2 trigger=true center=0,1,0\n"
           "object Broken position=30,0,30\n"
           "  component SphereCollider radius=-4\n";
    Engine::SetAssetsFolder(folder);
    Engine::SceneManager::LoadScene("yard");
    Engine::World::RunFrames(60);
    EXPECT_EQ(Physics::Layers::NameToLayer("Crates"), 12);
    GameObject* crate = GameObject::Find("Crate");
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->GetComponent<Rigidbody>()->mass(), 3.0f);
    EXPECT_NEAR(crate->transform()->position().y, 0.5f, 0.05f);  // fell onto the floor
    RaycastHit hit;
    ASSERT_TRUE(
        Physics::Raycast({0, 5, 0}, {0, -1, 0}, hit, 10, Physics::Layers::GetMask({"Crates"})));
    EXPECT_EQ(hit.collider->gameObject(), crate);
    ASSERT_TRUE(Physics::Raycast({5, 5, 0}, {0, -1, 0}, hit));
    EXPECT_TRUE(hit.collider->isTrigger());
    EXPECT_NEAR(hit.point.y, 3.0f, 0.01f);
    ASSERT_TRUE(Physics::Raycast({3, 5, 3}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider->sharedMaterialName(), "Concrete");
    EXPECT_TRUE(console.ContainsError("cannot take '-4'"));
    std::filesystem::remove_all(folder);
}
}  // namespace
