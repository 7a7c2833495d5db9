/*
 * Checks the transform helpers and the layer-mask test against poses and masks small enough to
 * work out by hand. The transform cases build named objects in the engine's world, pose the parent
 * first, then call the helper and read back both local and world values. The mask case needs no
 * world, so it is a plain test without the fixture.
 */
#include "foundation/TransformAux.h"

#include <gtest/gtest.h>

#include "platform/engine/GameObject.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/World.h"

namespace
{
class TransformAuxTest : public ::testing::Test
{
protected:
    void SetUp() override { Engine::World::Reset(); }
    void TearDown() override { Engine::World::Reset(); }
};
}  // namespace

TEST_F(TransformAuxTest, SnapToParentResetsTheLocalPose)
{
    auto* parent = Engine::GameObject::Create("parent")->transform();
    parent->SetPosition({5, 0, 0});
    parent->SetLocalScale({2, 2, 2});
    auto* self = Engine::GameObject::Create("self")->transform();
    self->SetPosition({1, 2, 3});
    self->SetRotation(Engine::Euler(10, 20, 30));
    self->SetLocalScale({4, 4, 4});
    // All of self's local values differ from the identity beforehand, so each reset is observable.
    TransformAux::SnapToParent(self, parent);
    EXPECT_EQ(self->parent(), parent);
    EXPECT_EQ(self->localPosition(), glm::vec3(0));
    EXPECT_EQ(self->localScale(), glm::vec3(1));
    // A quaternion and its negation are the same rotation, hence the absolute value.
    EXPECT_NEAR(glm::abs(glm::dot(self->localRotation(), glm::quat(1, 0, 0, 0))), 1.0f, 1e-6f);
    EXPECT_NEAR(glm::distance(self->position(), glm::vec3(5, 0, 0)), 0.0f, 1e-5f);
}

TEST_F(TransformAuxTest, RotationExtensionsTurnAboutZ)
{
    auto* parent = Engine::GameObject::Create("parent")->transform();
    parent->SetRotation(Engine::Euler(0, 0, 30));
    auto* t = Engine::GameObject::Create("t")->transform();
    t->SetParent(parent, false);
    EXPECT_EQ(TransformRotationExtension::SetLocalRotation(t, 45), t);
    EXPECT_NEAR(t->localEulerAngles().z, 45.0f, 1e-3f);
    // World angle is the parent's 30 plus the local 45.
    EXPECT_NEAR(t->eulerAngles().z, 75.0f, 1e-3f);
    EXPECT_EQ(TransformRotationExtension::SetRotation(t, 90), t);
    EXPECT_NEAR(t->eulerAngles().z, 90.0f, 1e-3f);
    // Setting the world angle to 90 under a parent at 30 leaves 60 locally.
    EXPECT_NEAR(t->localEulerAngles().z, 60.0f, 1e-3f);
}

TEST(LayerMaskHelper, LayerIsTakenModulo32)
{
    EXPECT_TRUE(LayerMaskHelper::MaskContainsLayer(0b10, 1));
    EXPECT_TRUE(LayerMaskHelper::MaskContainsLayer(0b10, 33));
    EXPECT_FALSE(LayerMaskHelper::MaskContainsLayer(0b10, 0));
    EXPECT_TRUE(LayerMaskHelper::MaskContainsLayer(static_cast<int>(0x80000000u), 31));
    // 37 modulo 32 is 5, the one bit cleared here.
    EXPECT_FALSE(LayerMaskHelper::MaskContainsLayer(-1 & ~(1 << 5), 37));
}
