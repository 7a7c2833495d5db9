/*
 * Checks that cloning a template yields live objects whose fields, children and inner references
 * belong to the copy alone. Most tests build the same two-object template through the fixture,
 * clone it, and compare the copy with the template or with a second copy. The component on the
 * template records what it saw when it was awoken, which tells whether its fields were filled in
 * before that callback. Its handles are rewritten in the remap override, which cloning has to run
 * for a copy to point at its own child.
 */
#include <gtest/gtest.h>

#include "platform/engine/GameObject.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Resources.h"
#include "support/FreshWorld.h"

namespace
{
using Engine::GameObject;

class Health : public Engine::Component
{
public:
    int hp = 100;
    std::vector<int> history;
    Engine::Handle<GameObject> muzzle;   // a child of the same template
    Engine::Handle<GameObject> outside;  // an object outside the template
    // Stays -1 until Awake runs, so a copy that was never awoken can't pass for one that was
    // awoken with some hp.
    int awakeHp = -1;
    int awakes = 0;

protected:
    void Awake() override
    {
        awakeHp = hp;
        ++awakes;
    }
    void RemapReferences(const Engine::CloneMap& map) override
    {
        // A handle into the template comes back as the matching object of the copy, and a handle
        // to anything else comes back unchanged, so both kinds can go through the same call.
        muzzle = map.Remap(muzzle);
        outside = map.Remap(outside);
    }
};

class InstantiateTest : public TestSupport::FreshWorld
{
protected:
    GameObject* MakeTemplate()
    {
        GameObject* t = GameObject::CreateTemplate("Rifle");
        GameObject* muzzle = GameObject::CreateTemplate("Muzzle");
        muzzle->transform()->SetParent(t->transform());
        muzzle->transform()->SetLocalPosition({0, 0, 2});
        auto* h = t->AddComponent<Health>();
        // 7 differs from the initializer's 100, so a copy that reads 7 must have taken it from the
        // template.
        h->hp = 7;
        h->history = {1, 2};
        h->muzzle = muzzle;
        h->outside = bystander;
        t->SetLayer(5);
        return t;
    }
    // Made by a member initializer, so it exists after the base fixture is set up and before a
    // test body calls MakeTemplate, which stores it.
    GameObject* bystander = GameObject::Create("bystander");
};

TEST_F(InstantiateTest, TemplatesAreNeverAwokenOrUpdated)
{
    GameObject* t = MakeTemplate();
    Engine::World::RunFrames(2);
    EXPECT_EQ(t->GetComponent<Health>()->awakes, 0);
    EXPECT_FALSE(t->activeInHierarchy());
    EXPECT_TRUE(t->isTemplate());
    EXPECT_FALSE(t->scene().IsValid());
}

TEST_F(InstantiateTest, TwoInstancesAreIndependentDeepCopies)
{
    GameObject* t = MakeTemplate();
    GameObject* a = Engine::Instantiate(t);
    GameObject* b = Engine::Instantiate(t);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(a->GetInstanceID(), b->GetInstanceID());
    EXPECT_EQ(a->name(), "Rifle(Clone)");
    EXPECT_EQ(a->layer(), 5);
    ASSERT_EQ(a->transform()->childCount(), 1u);
    EXPECT_NE(a->transform()->GetChild(0), b->transform()->GetChild(0));

    Health* ha = a->GetComponent<Health>();
    Health* hb = b->GetComponent<Health>();
    EXPECT_EQ(ha->awakeHp, 7) << "fields are copied before Awake";
    // A vector shared between the copies would show {1, 2, 3} in the sibling after this push.
    ha->hp = 1;
    ha->history.push_back(3);
    EXPECT_EQ(hb->hp, 7);
    EXPECT_EQ(hb->history, (std::vector<int>{1, 2}));
    EXPECT_EQ(t->GetComponent<Health>()->hp, 7);

    EXPECT_EQ(ha->muzzle.get(), a->transform()->GetChild(0)->gameObject());
    EXPECT_EQ(hb->muzzle.get(), b->transform()->GetChild(0)->gameObject());
    EXPECT_EQ(ha->outside.get(), bystander) << "outside references stay";

    // Destruction waits for the end of a frame, so the step has to come before the look at the
    // surviving copy.
    Engine::Destroy(a);
    Engine::World::Step();
    EXPECT_NE(b->GetComponent<Health>(), nullptr);
    EXPECT_EQ(b->transform()->childCount(), 1u);
}

TEST_F(InstantiateTest, PoseAndParentPlaceTheCopy)
{
    GameObject* t = MakeTemplate();
    GameObject* placed = Engine::Instantiate(t, {1, 2, 3}, Engine::Euler(0, 90, 0));
    EXPECT_EQ(placed->transform()->position(), glm::vec3(1, 2, 3));
    // The muzzle sits 2 along the root's local z. The quarter turn about y carries that onto world
    // x, giving 1 + 2 = 3; the tolerance absorbs rounding in the rotation.
    const glm::vec3 muzzle = placed->transform()->GetChild(0)->position();
    EXPECT_NEAR(muzzle.x, 3, 1e-4);

    GameObject* holder = GameObject::Create("holder");
    holder->transform()->SetPosition({10, 0, 0});
    GameObject* under = Engine::Instantiate(t, holder->transform());
    EXPECT_EQ(under->transform()->parent(), holder->transform());
    EXPECT_EQ(under->transform()->position(), glm::vec3(10, 0, 0));
}

TEST_F(InstantiateTest, InstantiatingAComponentReturnsTheMatchingCopy)
{
    GameObject* t = MakeTemplate();
    Health* copy = Engine::Instantiate(t->GetComponent<Health>());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, t->GetComponent<Health>());
    EXPECT_EQ(copy->hp, 7);
    EXPECT_FALSE(copy->gameObject()->isTemplate());
}

TEST_F(InstantiateTest, AnInactiveTemplateGivesAnInactiveCopy)
{
    GameObject* t = MakeTemplate();
    // The copy takes over the inactive flag, which puts its Awake off until the first activation.
    t->SetActive(false);
    GameObject* copy = Engine::Instantiate(t);
    EXPECT_FALSE(copy->activeSelf());
    EXPECT_EQ(copy->GetComponent<Health>()->awakes, 0);
    copy->SetActive(true);
    EXPECT_EQ(copy->GetComponent<Health>()->awakes, 1);
}

TEST_F(InstantiateTest, RegisteredTemplatesAreBuiltOncePerWorld)
{
    int builds = 0;
    Engine::Resources::RegisterTemplate("Crate",
                                        [&](GameObject& g)
                                        {
                                            ++builds;
                                            g.AddComponent<Health>()->hp = 3;
                                        });
    GameObject* first = Engine::Resources::Load("Crate");
    EXPECT_EQ(Engine::Resources::Load("Crate"), first);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(Engine::Resources::Load("Nothing"), nullptr);
    EXPECT_EQ(Engine::Instantiate(first)->GetComponent<Health>()->hp, 3);
    // The reset drops the built template but keeps its registration, so the next Load runs the
    // builder again and the count goes from 1 to 2.
    Engine::World::Reset();
    Engine::Resources::Load("Crate");
    EXPECT_EQ(builds, 2);
}
}  // namespace
