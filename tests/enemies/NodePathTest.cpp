/*
 * Builds paths from lists of nodes and reads back their points, then applies clip pairs to an
 * animator override. The first path() call needs no RefreshPath before it, while a later change to
 * the nodes is followed by one.
 */
#include "enemies/NodePath.h"

#include <gtest/gtest.h>

#include "enemies/AnimPair.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "support/FreshWorld.h"

namespace
{
class NodePathTest : public TestSupport::FreshWorld
{
protected:
    PathNodes Node(glm::vec3 at)
    {
        Engine::GameObject* go = Engine::GameObject::Create("node");
        go->transform()->SetPosition(at);
        return PathNodes{"node", go->transform()};
    }
};

TEST_F(NodePathTest, AClosedPathEndsWhereItStarted)
{
    NodePath path;
    // The entry without a transform adds no point, so three positions plus the closing copy of the
    // first give 4.
    path.nodes = {Node({0, 0, 0}), PathNodes{"empty", nullptr}, Node({1, 0, 0}), Node({1, 0, 1})};
    path.is_closed = true;
    ASSERT_EQ(path.path().size(), 4u);
    EXPECT_EQ(path.path().back(), glm::vec3(0, 0, 0));

    path.nodes.front().node = nullptr;  // a data error: no first position to close on
    path.RefreshPath();
    EXPECT_EQ(path.path().size(), 2u);
    EXPECT_TRUE(console.ContainsError("closed on a node without a transform"));
}

TEST_F(NodePathTest, AnimPairsSwapClipsOfTheOverride)
{
    auto base = Anim::AnimatorController::Load("thief");
    ASSERT_TRUE(base);
    Anim::AnimatorOverrideController overrides(base);
    // The pair without an original clip is passed over, so "Idle" gets no override.
    AnimPair::Apply(overrides, {{base->FindClip("Walk"), base->FindClip("Walk_Female")},
                                {nullptr, base->FindClip("Idle")}});
    EXPECT_EQ(overrides.GetOverride("Walk"), base->FindClip("Walk_Female"));
    EXPECT_FALSE(overrides.GetOverride("Idle"));
}
}  // namespace
