/*
 * Takes a ragdoll through waking, sleeping, blending, pausing and permanent freezing, and checks
 * the bodies, joints and bone poses it leaves. A fixture builds a four-bone skeleton by hand and
 * fills the ragdoll's lists directly; the last case builds a humanoid hierarchy and lets Prepare
 * fill them. Blending depends on an order: WakeUp, then Sleep to record the fallen pose, then a
 * freshly animated pose before UpdateBlend.
 */
#include "enemies/Ragdoll.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "platform/anim/Animator.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"
#include "platform/physics/Colliders.h"
#include "platform/physics/Rigidbody.h"
#include "support/FreshWorld.h"

namespace
{
using Engine::GameObject;
using Physics::Rigidbody;

// Hips with two legs and a head above them, each bone a body, joined to the hips.
class RagdollTest : public TestSupport::FreshWorld
{
protected:
    RagdollTest()
    {
        // The hips go first because the other three calls read bones[0]. The indices set below
        // follow this order.
        Add("Hips", nullptr, {0, 1, 0});
        Add("LeftLeg", bones[0].transform, {-0.2f, -0.5f, 0});
        Add("RightLeg", bones[0].transform, {0.2f, -0.5f, 0});
        Add("Head", bones[0].transform, {0, 0.7f, 0});
        ragdoll.bones = bones;
        ragdoll.leftLeg = 1;
        ragdoll.rightLeg = 2;
        ragdoll.head = 3;
    }
    // Bodies start kinematic, as in a sleeping ragdoll. A bone without a parent gets no joint, so
    // the fixture ends with four bodies and three joints, and joints[i] belongs to bones[i + 1].
    void Add(const char* name, Engine::Transform* parent, glm::vec3 local)
    {
        GameObject* go = GameObject::Create(name);
        if (parent)
        {
            go->transform()->SetParent(parent);
        }
        go->transform()->SetLocalPosition(local);
        go->AddComponent<Physics::SphereCollider>()->SetRadius(0.1f);
        auto* body = go->AddComponent<Rigidbody>();
        body->SetIsKinematic(true);
        bones.push_back(RagdollBone{go->transform()});
        ragdoll.rigidbodies.emplace_back(body);
        if (parent)
        {
            auto* joint = go->AddComponent<Physics::CharacterJoint>();
            joint->SetConnectedBody(parent->gameObject()->GetComponent<Rigidbody>());
            ragdoll.joints.emplace_back(joint);
        }
    }
    std::vector<RagdollBone> bones;
    Ragdoll ragdoll;
};

TEST_F(RagdollTest, WakeSleepAndBlendBackInAnyNumberOfFrames)
{
    int pushed = 0;
    ragdoll.WakeUp(
        [&](Rigidbody& b) {
            // The comma puts the push and the count in one expression, so a count of 4 shows that
            // the callback ran once for a body.
            b.AddForce({0, 0, 5}, Physics::ForceMode::VelocityChange), ++pushed;
        });
    EXPECT_EQ(pushed, 4);
    EXPECT_TRUE(ragdoll.awake);
    EXPECT_FALSE(ragdoll.sleeping());
    for (auto& b : ragdoll.rigidbodies)
    {
        EXPECT_FALSE(b->isKinematic());
    }
    Engine::World::RunFrames(10);
    // Kept for the exact comparison after Sleep; the turn below changes the hips' rotation and
    // leaves their position alone.
    const glm::vec3 rested = bones[0].transform->position();

    // Lying with the hips' up axis along +Z, then turned to lie face down.
    bones[0].transform->SetRotation(glm::angleAxis(glm::radians(180.0f), glm::vec3(1, 0, 0)));
    // Sleep returns a signed facing: this half turn about X gives 1, and the unturned hips of a
    // later case give -1.
    EXPECT_NEAR(ragdoll.Sleep(), 1.0f, 1e-4f);
    EXPECT_TRUE(ragdoll.blending);
    EXPECT_FALSE(ragdoll.awake);
    EXPECT_EQ(ragdoll.bones[0].sleepPosition, rested);
    for (auto& b : ragdoll.rigidbodies)
    {
        EXPECT_TRUE(b->isKinematic());
    }

    // The animation has the hips standing at the origin; every frame it poses them again.
    const glm::vec3 animated(0, 1, 0);
    int frames = 0;
    // UpdateBlend writes its mix over the bones, so the animated pose is set again before each
    // call; otherwise a step would mix from the previous result. The limit of 100 ends the loop if
    // the blend never does.
    for (; ragdoll.blending && frames < 100; ++frames)
    {
        bones[0].transform->SetPosition(animated);
        bones[0].transform->SetRotation(glm::quat(1, 0, 0, 0));
        ragdoll.UpdateBlend(0.07f);
    }
    // Seven steps reach only 0.49 s; the eighth reaches 0.56 s and ends the blend.
    EXPECT_EQ(frames, 8);  // 0.5 s at 0.07 s a frame
    EXPECT_NEAR(glm::distance(bones[0].transform->position(), animated), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::dot(bones[0].transform->rotation(), glm::quat(1, 0, 0, 0)), 1.0f, 1e-5f);
    EXPECT_TRUE(ragdoll.sleeping());
}

TEST_F(RagdollTest, HalfwayThroughTheBlendTheHipsAreHalfwayBack)
{
    ragdoll.WakeUp(nullptr);
    bones[0].transform->SetPosition({2, 0, 0});
    // Sleep records x = 2 as the start, and the move to 0 plays the animation's part. 0.25 s is
    // half of the 0.5 s blend, which gives x = 1.
    ragdoll.Sleep();
    bones[0].transform->SetPosition({0, 0, 0});
    ragdoll.UpdateBlend(0.25f);
    EXPECT_NEAR(bones[0].transform->position().x, 1.0f, 1e-5f);
    EXPECT_TRUE(ragdoll.blending);
}

TEST_F(RagdollTest, SleepWithoutWakingStartsNoBlend)
{
    bones[0].transform->SetRotation(glm::quat(1, 0, 0, 0));
    // The facing is reported even when the ragdoll was never awake, but there is no fall to blend
    // back from.
    EXPECT_NEAR(ragdoll.Sleep(), -1.0f, 1e-5f);
    EXPECT_FALSE(ragdoll.blending);
    EXPECT_TRUE(ragdoll.sleeping());
}

TEST_F(RagdollTest, DirectionsRunFromTheLegsToTheHead)
{
    // A quarter turn about X carries the hips' up axis from +Y to +Z. The legs' midpoint is 0.5
    // below the hips and the head 0.7 above, so the 1.2 long line between them points along +Z and
    // is scaled to length 1.
    bones[0].transform->SetRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)));
    const glm::vec3 d = ragdoll.animateDirection();
    EXPECT_NEAR(d.z, 1.0f, 1e-4f);
    EXPECT_NEAR(glm::length(d), 1.0f, 1e-4f);
    ragdoll.Sleep();
    EXPECT_NEAR(ragdoll.sleepDirection().z, 1.0f, 1e-4f);
}

TEST_F(RagdollTest, PauseKeepsVelocitiesAndSkipsDestroyedBodies)
{
    ragdoll.WakeUp([](Rigidbody& b) { b.SetVelocity({0, 0, 3}); });
    ragdoll.rigidbodies[3]->SetIsKinematic(true);  // the head was kinematic when paused
    ragdoll.SetPause(true);
    for (auto& b : ragdoll.rigidbodies)
    {
        EXPECT_TRUE(b->isKinematic());
    }
    Engine::World::RunFrames(5);
    // Of the four bodies the head was already kinematic, so only three have a velocity to give
    // back.
    EXPECT_EQ(ragdoll.pausedVelocities.size(), 3u);
    // After the frame the reference at index 2 is empty, and SetPause(false) has to pass over it.
    Engine::Destroy(ragdoll.rigidbodies[2].get());
    Engine::World::RunFrames(1);
    ragdoll.SetPause(false);
    EXPECT_FALSE(ragdoll.rigidbodies[0]->isKinematic());
    EXPECT_NEAR(ragdoll.rigidbodies[0]->velocity().z, 3.0f, 1e-4f);
    EXPECT_TRUE(ragdoll.rigidbodies[3]->isKinematic());
}

TEST_F(RagdollTest, PermaFreezeRemovesThePhysicsForGood)
{
    ragdoll.WakeUp(nullptr);
    ragdoll.PermaFreeze();
    Engine::World::RunFrames(1);
    EXPECT_TRUE(ragdoll.permaFreeze);
    for (auto& b : ragdoll.rigidbodies)
    {
        EXPECT_FALSE(b);
    }
    for (auto& j : ragdoll.joints)
    {
        EXPECT_FALSE(j);
    }
    int calls = 0;
    // Once frozen for good, WakeUp neither wakes the ragdoll nor runs its callback.
    ragdoll.WakeUp([&](Rigidbody&) { ++calls; });
    EXPECT_FALSE(ragdoll.awake);
    EXPECT_EQ(calls, 0);
}

using RagdollPrepareTest = TestSupport::FreshWorld;

TEST_F(RagdollPrepareTest, PreparedFromTheHumanoidBonesInRagdollOrder)
{
    Ragdoll::Prepare(nullptr, Anim::Animator());
    EXPECT_TRUE(console.ContainsError("Thief->PrepareRagdoll - Ragdoll is null"));

    // The skeleton the zombie controller maps, with a body and joint below the hips.
    GameObject* root = GameObject::Create("zombie");
    // Parents are listed before their children, because a bone looks its parent up by path when it
    // is made. Twelve bones are built, but the ragdoll takes eleven.
    const char* paths[] = {"Hips",
                           "Hips/LeftUpperLeg",
                           "Hips/LeftUpperLeg/LeftLowerLeg",
                           "Hips/RightUpperLeg",
                           "Hips/RightUpperLeg/RightLowerLeg",
                           "Hips/Spine",
                           "Hips/Spine/Chest",
                           "Hips/Spine/Chest/Head",
                           "Hips/Spine/Chest/LeftUpperArm",
                           "Hips/Spine/Chest/LeftUpperArm/LeftLowerArm",
                           "Hips/Spine/Chest/RightUpperArm",
                           "Hips/Spine/Chest/RightUpperArm/RightLowerArm"};
    for (const char* path : paths)
    {
        std::string p(path);
        const auto slash = p.rfind('/');
        Engine::Transform* parent = slash == std::string::npos
                                        ? root->transform()
                                        : root->transform()->Find(p.substr(0, slash));
        // For "Hips/Spine" the slash is at 4, which gives the name "Spine". For "Hips" rfind
        // returns npos, and npos + 1 wraps to 0, so the whole path is the name.
        GameObject* bone = GameObject::Create(p.substr(slash + 1));
        bone->transform()->SetParent(parent);
        bone->AddComponent<Physics::SphereCollider>()->SetRadius(0.1f);
        bone->AddComponent<Rigidbody>()->SetIsKinematic(true);
        if (slash != std::string::npos)
        {
            bone->AddComponent<Physics::CharacterJoint>()->SetConnectedBody(
                parent->gameObject()->GetComponent<Rigidbody>());
        }
    }
    auto* animator = root->AddComponent<Anim::Animator>();
    animator->SetController(Anim::AnimatorController::Load("thief"));

    Ragdoll ragdoll;
    Ragdoll::Prepare(&ragdoll, *animator);
    ASSERT_EQ(ragdoll.bones.size(), 11u);
    EXPECT_EQ(ragdoll.bones[0].transform->gameObject()->name(), "Hips");
    EXPECT_EQ(ragdoll.bones[ragdoll.leftLeg].transform->gameObject()->name(), "LeftLowerLeg");
    EXPECT_EQ(ragdoll.bones[ragdoll.rightLeg].transform->gameObject()->name(), "RightLowerLeg");
    EXPECT_EQ(ragdoll.bones[ragdoll.head].transform->gameObject()->name(), "Head");
    EXPECT_EQ(ragdoll.bones[5].transform->gameObject()->name(), "Chest");
    // Prepare keeps an empty entry for the hips, so that joints[i] and bones[i] share an index,
    // unlike in the hand-built fixture.
    EXPECT_FALSE(ragdoll.joints[0]);  // the hips hang from nothing
    for (std::size_t i = 0; i < 11; ++i)
    {
        EXPECT_EQ(ragdoll.rigidbodies[i]->gameObject(), ragdoll.bones[i].transform->gameObject());
        if (i > 0)
        {
            EXPECT_EQ(ragdoll.joints[i]->gameObject(), ragdoll.bones[i].transform->gameObject());
        }
    }
}
}  // namespace
