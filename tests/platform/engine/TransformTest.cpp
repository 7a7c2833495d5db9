/*
 * Checks how transforms turn local poses into world poses, how reparenting affects them, and how a
 * stamp marks a changed world pose. Simple poses are compared with values worked out by hand, and
 * a three-level chain with matrices that ComposedWorld multiplies up from the local poses. The
 * stamp cases apply tables of changes to one hierarchy. In the first table each entry starts from
 * what the one before it left, so the order matters; the second puts the root's position and
 * rotation back before each entry.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include <glm/gtc/epsilon.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/GameObject.h"
#include "platform/engine/Geometry.h"
#include "support/FreshWorld.h"

namespace
{
using Engine::GameObject;

// Allows 1e-4 per component, since rotations leave small rounding errors, and prints both vectors
// on failure.
void ExpectNear(glm::vec3 a, glm::vec3 b)
{
    EXPECT_TRUE(glm::all(glm::epsilonEqual(a, b, 1e-4f)))
        << a.x << "," << a.y << "," << a.z << " vs " << b.x << "," << b.y << "," << b.z;
}

class TransformTest : public TestSupport::FreshWorld
{
};

TEST_F(TransformTest, AxesFollowTheLeftHandedYUpConvention)
{
    GameObject* go = GameObject::Create("a");
    // Forward is +Z without rotation, so a yaw of 90 degrees turns it to +X.
    go->transform()->SetEulerAngles({0, 90, 0});
    ExpectNear(go->transform()->forward(), Engine::kRight);
    go->transform()->SetEulerAngles({90, 0, 0});
    ExpectNear(go->transform()->forward(), -Engine::kUp);  // positive pitch looks down
}

TEST_F(TransformTest, EulerAnglesReadBackInZeroTo360)
{
    // One rotation can be written as several triples, so these are triples that must come back
    // unchanged. Angles below zero return from the top end: a pitch of -10 reads as 350.
    const glm::vec3 cases[] = {{10, 20, 30}, {0, 270, 0}, {350, 45, 5}, {30, 200, 300}};
    for (glm::vec3 angles : cases)
    {
        ExpectNear(Engine::EulerAngles(Engine::Euler(angles)), angles);
    }
}

TEST_F(TransformTest, ChildWorldPoseComposesTheParentChain)
{
    GameObject* parent = GameObject::Create("p");
    GameObject* child = GameObject::Create("c");
    parent->transform()->SetPosition({10, 0, 0});
    parent->transform()->SetEulerAngles({0, 90, 0});
    parent->transform()->SetLocalScale(glm::vec3(2));
    // With false the child keeps its local pose and takes on the parent's position, rotation and
    // scale.
    child->transform()->SetParent(parent->transform(), false);
    child->transform()->SetLocalPosition({0, 0, 1});

    // Scale makes (0,0,1) into (0,0,2), the yaw turns that to (2,0,0), and the parent's position
    // moves it to (12,0,0).
    ExpectNear(child->transform()->position(), {12, 0, 0});
    ExpectNear(child->transform()->lossyScale(), glm::vec3(2));
    ExpectNear(parent->transform()->InverseTransformPoint({12, 0, 0}), {0, 0, 1});

    // The way back from world to local: the offset from the parent is (0,5,0), the yaw leaves it
    // alone, and dividing by the scale of 2 gives 2.5.
    child->transform()->SetPosition({10, 5, 0});
    ExpectNear(child->transform()->localPosition(), {0, 2.5f, 0});
}

TEST_F(TransformTest, SetParentKeepsTheWorldPoseOrTheLocalPoseAsAsked)
{
    GameObject* parent = GameObject::Create("p");
    parent->transform()->SetPosition({5, 0, 0});
    parent->transform()->SetEulerAngles({0, 90, 0});

    GameObject* kept = GameObject::Create("kept");
    kept->transform()->SetPosition({1, 2, 3});
    kept->transform()->SetParent(parent->transform(), true);
    ExpectNear(kept->transform()->position(), {1, 2, 3});
    // The world rotation stays at zero under a parent turned by 90 degrees, so the local rotation
    // must have taken up the opposite turn.
    ExpectNear(kept->transform()->eulerAngles(), {0, 0, 0});

    GameObject* local = GameObject::Create("local");
    local->transform()->SetPosition({1, 2, 3});
    local->transform()->SetParent(parent->transform(), false);
    ExpectNear(local->transform()->localPosition(), {1, 2, 3});
    // The same numbers now count in the parent's space: (1,2,3) turns to (3,2,-1) and ends at
    // (8,2,-1).
    ExpectNear(local->transform()->position(), parent->transform()->TransformPoint({1, 2, 3}));
}

TEST_F(TransformTest, CyclesAndMixedTemplateHierarchiesAreRefused)
{
    GameObject* a = GameObject::Create("a");
    GameObject* b = GameObject::Create("b");
    b->transform()->SetParent(a->transform());
    // b already hangs below a, so this would close a loop; the refusal leaves a without a parent.
    a->transform()->SetParent(b->transform());
    EXPECT_EQ(a->transform()->parent(), nullptr);
    a->transform()->SetParent(a->transform());
    EXPECT_EQ(a->transform()->parent(), nullptr);

    GameObject* t = GameObject::CreateTemplate("t");
    // Templates and ordinary objects may not share a hierarchy, so t stays on its own.
    t->transform()->SetParent(a->transform());
    EXPECT_EQ(t->transform()->parent(), nullptr);
    EXPECT_TRUE(console.ContainsError("child of itself"));
    EXPECT_TRUE(console.ContainsError("template"));
}

TEST_F(TransformTest, ReparentingMovesTheObjectBetweenSceneRoots)
{
    GameObject* a = GameObject::Create("a");
    GameObject* b = GameObject::Create("b");
    Engine::Scene scene = a->scene();
    EXPECT_EQ(scene.rootCount(), 2u);
    // A child is reached through its root, so b leaves the scene's list of roots but still reports
    // the same scene.
    b->transform()->SetParent(a->transform());
    EXPECT_EQ(scene.rootCount(), 1u);
    EXPECT_EQ(b->scene(), scene);
    // A null parent makes the object a root again.
    b->transform()->SetParent(nullptr);
    EXPECT_EQ(scene.rootCount(), 2u);
}

// The world pose composed from the local poses up the chain, without the transform's own
// bookkeeping: what a kept world pose must agree with after any change.
glm::mat4 ComposedWorld(const Engine::Transform* t)
{
    glm::mat4 world(1.0f);
    for (; t != nullptr; t = t->parent())
    {
        // Scale acts first, then rotation, then translation. Each ancestor multiplies from the
        // left, so it acts on the result of everything below it; a null transform would give the
        // identity.
        world = glm::translate(glm::mat4(1.0f), t->localPosition()) *
                glm::mat4_cast(t->localRotation()) * glm::scale(glm::mat4(1.0f), t->localScale()) *
                world;
    }
    return world;
}

TEST_F(TransformTest, KeptWorldPoseAndItsStampFollowEveryChangeUpTheChain)
{
    GameObject* root = GameObject::Create("root");
    GameObject* mid = GameObject::Create("mid");
    GameObject* leaf = GameObject::Create("leaf");
    GameObject* other = GameObject::Create("other");
    mid->transform()->SetParent(root->transform(), false);
    leaf->transform()->SetParent(mid->transform(), false);
    leaf->transform()->SetLocalPosition({0, 0, 1});
    // The offset and the turn make this parent differ from root, so moving mid below it has a
    // visible effect.
    other->transform()->SetPosition({0, 4, 0});
    other->transform()->SetEulerAngles({0, 0, 90});

    Engine::Transform* r = root->transform();
    Engine::Transform* m = mid->transform();
    Engine::Transform* l = leaf->transform();
    const struct
    {
        const char* change;
        std::function<void()> apply;
    } cases[] = {
        {"root local position",
         [&] {
             r->SetLocalPosition({3, 0, 0});
         }},
        {"root local rotation", [&] { r->SetLocalRotation(Engine::Euler(0, 90, 0)); }},
        {"root local scale", [&] { r->SetLocalScale(glm::vec3(2)); }},
        {"root euler angles",
         [&] {
             r->SetEulerAngles({0, 45, 0});
         }},
        {"mid world position",
         [&] {
             m->SetPosition({1, 1, 1});
         }},
        {"mid world rotation", [&] { m->SetRotation(Engine::Euler(30, 0, 0)); }},
        {"mid local euler angles",
         [&] {
             m->SetLocalEulerAngles({0, 0, 20});
         }},
        {"leaf local position",
         [&] {
             l->SetLocalPosition({0, 2, 0});
         }},
        {"root moved twice, mid read between",
         [&]
         {
             // Reading mid between the two moves brings its kept pose up to date while leaf's is
             // still out of date. The second move must reach both all the same.
             r->SetLocalPosition({-1, 0, 0});
             (void)m->position();
             r->SetLocalPosition({-2, 0, 0});
         }},
        {"mid under another parent, local pose kept",
         [&] { m->SetParent(other->transform(), false); }},
        {"mid under another parent, world pose kept", [&] { m->SetParent(r, true); }},
        {"leaf to the top level", [&] { l->SetParent(nullptr, false); }},
        {"leaf back under mid", [&] { l->SetParent(m, false); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.change);
        const std::uint64_t kept = l->worldStamp();  // read, and so kept, before the change
        // Reading again without a change must return the same stamp.
        EXPECT_EQ(l->worldStamp(), kept);
        c.apply();
        // This holds for the entry that keeps mid's world pose too: a new parent gives a new stamp
        // even where the pose comes out the same.
        EXPECT_NE(l->worldStamp(), kept);
        const glm::mat4 expected = ComposedWorld(l);
        // The last column of the matrix holds the translation.
        ExpectNear(l->position(), glm::vec3(expected[3]));
        ExpectNear(l->TransformPoint({1, 0, 0}), glm::vec3(expected * glm::vec4(1, 0, 0, 1)));
        // A w of 0 leaves the translation out, as a direction needs; normalising removes the
        // scale.
        ExpectNear(l->forward(), glm::normalize(glm::vec3(expected * glm::vec4(0, 0, 1, 0))));
        glm::vec3 scale(1.0f);
        for (const Engine::Transform* t = l; t != nullptr; t = t->parent())
        {
            // Multiplying the local scales up the chain is exact here because the table uses only
            // uniform scales.
            scale *= t->localScale();
        }
        ExpectNear(l->lossyScale(), scale);
    }
}

// Setting what a transform already holds is no change: the bones below a standing zombie set
// to where it stands keep their stamps, so their bodies are not placed again. Only the same
// bits count as the same: -0 for +0 is a change.
TEST_F(TransformTest, SettingTheHeldValueKeepsTheSubtreesStampsAndADifferentBitChangesThem)
{
    GameObject* root = GameObject::Create("root");
    GameObject* leaf = GameObject::Create("leaf");
    leaf->transform()->SetParent(root->transform(), false);
    Engine::Transform* r = root->transform();
    r->SetPosition({1, 0, 2});
    r->SetLocalScale(glm::vec3(2));
    // The root has no parent, so its world position is also its local one and serves for both
    // setters.
    const glm::vec3 at = r->position();
    // glm takes w first, so this is the identity rotation.
    const glm::quat upright(1, 0, 0, 0);  // normalised to the same bits
    const struct
    {
        const char* set;
        std::function<void()> apply;
        bool changes;
    } cases[] = {
        {"the same world position", [&] { r->SetPosition(at); }, false},
        {"the same local position", [&] { r->SetLocalPosition(at); }, false},
        {"the same world rotation", [&] { r->SetRotation(upright); }, false},
        {"the same local rotation", [&] { r->SetLocalRotation(upright); }, false},
        {"the same scale", [&] { r->SetLocalScale(glm::vec3(2)); }, false},
        {"-0 for +0", [&] { r->SetLocalPosition({1, -0.0f, 2}); }, true},
        {"another position", [&] { r->SetPosition({1, 0, 3}); }, true},
        {"another rotation", [&] { r->SetEulerAngles({0, 30, 0}); }, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.set);
        // Undoes the previous entry before the stamps are read, so that restoring the pose is not
        // mistaken for the entry's own change. No entry alters the scale, so it needs no
        // restoring.
        r->SetLocalPosition(at);
        r->SetLocalRotation(upright);
        const std::uint64_t rootStamp = r->worldStamp();
        const std::uint64_t leafStamp = leaf->transform()->worldStamp();
        c.apply();
        // Compares whether the stamp moved with whether it should have, so one line covers both
        // kinds of entry.
        EXPECT_EQ(r->worldStamp() != rootStamp, c.changes);
        // The leaf is never set itself; its stamp shows whether the change was passed down.
        EXPECT_EQ(leaf->transform()->worldStamp() != leafStamp, c.changes);
    }
}
}  // namespace
