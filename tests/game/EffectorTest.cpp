/*
 * Checks how damage, collisions and area effects travel from a body part to the actor that owns
 * it, and how the resulting damage is worked out and described. Parts link upwards through
 * parentEffector; calls on a part are passed along that chain to the root, and the EffectorAux
 * lookups find the same root from a collider or an object. RecordingRoot keeps what arrives, so
 * tests act on a part and read the root. The last tests cover the popup flag and the text forms of
 * the damage descriptors.
 */
#include "game/Effector.h"

#include <gtest/gtest.h>

#include "data/GameGlobals.h"
#include "platform/engine/World.h"
#include "support/ActorFixtures.h"

namespace
{
using TestSupport::RecordingRoot;

class EffectorTest : public TestSupport::SpawnerWorld
{
protected:
    // A part with its own collider whose parent effector is `parent`; not a transform child,
    // so it outlives the parent's object.
    Effector* Limb(const char* name, Effector* parent, glm::vec3 at = glm::vec3(0.0f))
    {
        Engine::GameObject* go = Engine::GameObject::Create(name);
        go->transform()->SetPosition(at);
        go->AddComponent<Physics::SphereCollider>()->SetRadius(0.2f);
        auto* e = go->AddComponent<Effector>();
        e->parentEffector = parent;
        return e;
    }
    RecordingRoot* Root(const char* name, glm::vec3 at = glm::vec3(0.0f))
    {
        Engine::GameObject* go = Engine::GameObject::Create(name);
        go->transform()->SetPosition(at);
        return go->AddComponent<RecordingRoot>();
    }
};

TEST_F(EffectorTest, DamageOnAChildColliderReachesTheRootUpTheChain)
{
    RecordingRoot* root = Root("Zombie");
    Effector* hips = Limb("Hips", root);
    Effector* head = Limb("Head", hips, {0, 0, 5});
    // The raycast runs without a frame in between, so physics must be told where the limbs are.
    // The ray starts at z = 10 and meets the head at z = 5 before it could reach the hips at 0.
    Physics::SyncTransforms();
    Physics::RaycastHit shot;
    ASSERT_TRUE(Physics::Raycast({0, 0, 10}, {0, 0, -1}, shot));
    const auto* headCollider = shot.collider.get();
    ASSERT_EQ(headCollider, head->GetComponent<Physics::Collider>());

    EXPECT_EQ(EffectorAux::GetRootEffector<Effector>(*headCollider), root);
    EXPECT_EQ(EffectorAux::GetRootEffector(*headCollider), root->gameObject());
    EXPECT_EQ(EffectorAux::GetRootEffector<RecordingRoot>(*headCollider), root);

    DamageDescriptor hit;
    hit.type = DamageType::Bullet;
    hit.amount = 30;
    // The hit passes two links, head to hips to root, and must arrive once, not once for each
    // link.
    head->OnTakeDamage(hit);
    Physics::Collision bump;
    head->OnCollisionEffect(bump);
    ASSERT_EQ(root->damage.size(), 1u);
    EXPECT_EQ(root->damage[0].amount, 30);
    EXPECT_EQ(root->collisions, 1);
    root->alive = false;
    // The head keeps no life state of its own; it asks the root on each call, so a change there
    // shows at once.
    EXPECT_FALSE(head->IsAlive());
    root->alive = true;
    EXPECT_TRUE(head->IsAlive());
}

TEST_F(EffectorTest, ADestroyedRootIsSkipped)
{
    RecordingRoot* root = Root("Zombie");
    Effector* prop = Limb("Hat", root);
    // The hat isn't a transform child, so it survives its root. Destroy takes effect at the Step
    // below, and from then on the link counts as empty: the hat doesn't become its own root.
    Engine::Destroy(root->gameObject());
    Engine::World::Step();

    const auto* collider = prop->GetComponent<Physics::Collider>();
    EXPECT_EQ(prop->rootEffector(), nullptr);
    EXPECT_EQ(EffectorAux::GetRootEffector<Effector>(*collider), nullptr);
    EXPECT_EQ(EffectorAux::GetRootEffector(*collider), nullptr);
    DamageDescriptor hit;
    hit.amount = 5;
    prop->OnTakeDamage(hit);  // dropped, never reaches freed memory
    EXPECT_FALSE(prop->IsAlive());
}

TEST_F(EffectorTest, ASpawnedCopysPartsReachTheCopysRoot)
{
    Engine::GameObject* templ = Engine::GameObject::CreateTemplate("Zombie");
    auto* templRoot = templ->AddComponent<RecordingRoot>();
    Engine::GameObject* head = Engine::GameObject::CreateTemplate("Head");
    head->transform()->SetParent(templ->transform());
    head->AddComponent<Physics::SphereCollider>()->SetRadius(0.2f);
    // The link is set between template objects. Spawning has to redirect it to the matching
    // component of the copy, or hits on the copy's head would end up at the template's root.
    head->AddComponent<Effector>()->parentEffector = templRoot;

    Engine::GameObject* copy = PrefabSpawner::Spawn(templ, {3, 0, 0}, glm::quat(1, 0, 0, 0));
    Engine::GameObject* copyHead = copy->transform()->GetChild(0)->gameObject();
    auto* copyRoot = copy->GetComponent<RecordingRoot>();
    EXPECT_EQ(copyHead->GetComponent<Effector>()->rootEffector(), copyRoot);
    EXPECT_EQ(EffectorAux::GetRootEffector<Effector>(*copyHead->GetComponent<Physics::Collider>()),
              copyRoot);
}

TEST_F(EffectorTest, ABaseRootIgnoresDamageAndAChainWithoutAPawnIsNotAlive)
{
    Engine::GameObject* go = Engine::GameObject::Create("Crate");
    auto* base = go->AddComponent<Effector>();
    Effector* lid = Limb("Lid", base);
    DamageDescriptor hit;
    hit.amount = 5;
    lid->OnTakeDamage(hit);
    // An effector without a parent is its own root, unlike one whose parent was destroyed, which
    // has none.
    EXPECT_EQ(base->rootEffector(), base);
    EXPECT_FALSE(lid->IsAlive());
}

TEST_F(EffectorTest, RootLookupsWithoutAnEffector)
{
    Engine::GameObject* body = Engine::GameObject::Create("Barrel");
    body->AddComponent<Physics::Rigidbody>()->SetIsKinematic(true);
    Engine::GameObject* part = Engine::GameObject::Create("BarrelPart");
    part->transform()->SetParent(body->transform());
    const auto* partCollider = part->AddComponent<Physics::SphereCollider>();
    Engine::GameObject* wall = Engine::GameObject::Create("Wall");
    const auto* wallCollider = wall->AddComponent<Physics::BoxCollider>();

    // Without an effector, the collider lookup falls back to an object: that of the rigidbody
    // above the collider, or the collider's own if there is no body. The typed lookup and the one
    // that starts from an object have no such fallback and return null.
    EXPECT_EQ(EffectorAux::GetRootEffector(*wallCollider), wall);
    EXPECT_EQ(EffectorAux::GetRootEffector(*partCollider), body);
    EXPECT_EQ(EffectorAux::GetRootEffector<Effector>(*wallCollider), nullptr);
    EXPECT_EQ(EffectorAux::GetRootEffector(*wall), nullptr);

    RecordingRoot* root = Root("Zombie");
    Engine::GameObject* hand = Engine::GameObject::Create("Hand");
    hand->transform()->SetParent(root->transform());
    Engine::GameObject* finger = Engine::GameObject::Create("Finger");
    finger->transform()->SetParent(hand->transform());
    // Neither the finger nor the hand has an effector, so the lookup climbs the transform parents
    // until it finds one.
    EXPECT_EQ(EffectorAux::GetRootEffector(*finger), root->gameObject());
}

TEST_F(EffectorTest, ExplosionDamageFallsOffBetweenTheInnerAndTheEffectRadius)
{
    struct Case
    {
        float distance;
        float inner;
        float attenuation;
        int expected;
    };
    // The factor runs from 1 at the inner radius to the attenuation at the effect radius of 6. At
    // 3.3 the share is (3.3 - 2) / (6 - 2) = 0.325, so 100 * (1 - 0.325 * 0.5) = 83.75. Beyond 6
    // the share stays at 1, so 9 still gives 50. An attenuation of zero or less turns the falloff
    // off, and one above 1 raises the damage with distance: 1.5 at halfway gives 125.
    const Case cases[] = {
        {1, 2, 0.5f, 100},     {4, 2, 0.5f, 75},     {6, 2, 0.5f, 50},
        {9, 2, 0.5f, 50},      {3.3f, 2, 0.5f, 84},   // 83.75 rounds up
        {0.05f, 0, 0.5f, 100}, {3.05f, 0, 0.5f, 75},  // the inner radius is at least 0.1
        {4, 2, 0, 100},        {4, 2, -1, 100},      {4, 2, 1.5f, 125},
    };
    for (const Case& c : cases)
    {
        auto def = TestSupport::Explosion(100, 1, 6, c.inner, c.attenuation);
        RecordingRoot* target = Root("Target", {c.distance, 0, 0});
        // The effect is applied directly, without a trigger that would first pick targets by
        // range; that is how a target at 9 can be hit at all.
        EXPECT_TRUE(target->OnAreaEffectEnter(def, glm::vec3(0.0f)));
        ASSERT_EQ(target->damage.size(), 1u);
        const DamageDescriptor& d = target->damage[0];
        EXPECT_EQ(d.amount, c.expected) << "at " << c.distance << " inner " << c.inner;
        EXPECT_EQ(d.type, DamageType::Explosion);
        EXPECT_EQ(d.areaEffect, def);
        EXPECT_EQ(d.effectDirection, glm::vec3(0.0f));
        EXPECT_EQ(d.hitPoint, glm::vec3(c.distance, 0, 0));
        EXPECT_FLOAT_EQ(d.effectRadius, 6);
    }
}

TEST_F(EffectorTest, OnlyAnExplosionOfExplosionDamageHurtsAnEffectorThatIsNotImmune)
{
    RecordingRoot* target = Root("Target", {1, 0, 0});
    auto freeze = TestSupport::Explosion(100, 1, 6, 2, 0.5f);
    freeze->type = AreaEffectType::Freeze;
    auto fire = TestSupport::Explosion(100, 1, 6, 2, 0.5f);
    fire->damageType = DamageType::FireDOT;
    // Each refusal changes one condition: the effect type, the damage type, then immunity. The
    // target stands within the inner radius, so distance can't be the reason.
    EXPECT_FALSE(target->OnAreaEffectEnter(freeze, glm::vec3(0.0f)));
    EXPECT_FALSE(target->OnAreaEffectEnter(fire, glm::vec3(0.0f)));
    target->SetIsDamageImmune(true);
    EXPECT_FALSE(
        target->OnAreaEffectEnter(TestSupport::Explosion(100, 1, 6, 2, 0.5f), glm::vec3(0.0f)));
    EXPECT_TRUE(target->damage.empty());
}

TEST_F(EffectorTest, ACollidableRelaysItsContactsToTheRoot)
{
    Engine::GameObject* floor = Engine::GameObject::Create("Floor");
    floor->transform()->SetPosition({0, -0.5f, 0});
    floor->AddComponent<Physics::BoxCollider>()->SetSize({20, 1, 20});
    RecordingRoot* root = Root("Zombie");
    Engine::GameObject* ball = Engine::GameObject::Create("Ball");
    ball->transform()->SetPosition({0, 2, 0});
    ball->AddComponent<Physics::SphereCollider>()->SetRadius(0.5f);
    ball->AddComponent<Physics::Rigidbody>();
    ball->AddComponent<Collidable>()->parentEffector = root;
    // The ball's lowest point starts 1.5 above the floor's top, and the frames give it time to
    // fall. Bounces may add contacts, so the check asks for at least one.
    Engine::World::RunFrames(60);
    EXPECT_GE(root->collisions, 1);
}

// The tutorial's own setting follows the chapter of the match, not the run record's chapter.
TEST_F(EffectorTest, PopupsShowOutsideARunAndFollowTheRunsSetting)
{
    EXPECT_TRUE(DamageDescriptor().show);
    // These settings are global and outlive the test, so they are put back at the end. The checks
    // between are EXPECTs, which carry on after a failure; an ASSERT would return early and skip
    // the restore.
    const bool savedShow = Constants::GameGlobals::showDamagePopups;
    const bool savedFtue = Constants::GameGlobals::showDamagePopupsInFTUE;
    Constants::GameGlobals::showDamagePopups = false;
    // The two settings get opposite values, so the flag of a new descriptor shows which of them
    // was read.
    Constants::GameGlobals::showDamagePopupsInFTUE = true;
    TestSupport::RecordingRun run;
    run.runState = false;  // installed, with no run state behind it
    EXPECT_TRUE(DamageDescriptor().show);

    run.runState = true;
    // The run record and the match name different chapters, and the pair is swapped below, so
    // reading the wrong one would flip both results.
    run.chapter = TestSupport::RecordingRun::Chapter(0, 1);
    run.match = TestSupport::RecordingRun::Chapter(3, 1);
    EXPECT_FALSE(DamageDescriptor().show);
    run.chapter = TestSupport::RecordingRun::Chapter(3, 1);
    run.match = TestSupport::RecordingRun::Chapter(0, 1);  // the tutorial
    EXPECT_TRUE(DamageDescriptor().show);
    Constants::GameGlobals::showDamagePopups = savedShow;
    Constants::GameGlobals::showDamagePopupsInFTUE = savedFtue;
}

TEST_F(EffectorTest, TextForms)
{
    DamageDescriptor d;
    d.type = DamageType::Explosion;
    d.amount = 42;
    d.critical = true;
    d.headshot = true;
    // The star marks a critical hit and the trailing H a headshot. With rage set, the word RAGE
    // takes the place of the amount, although the amount is still 42.
    EXPECT_EQ(d.ToString(), "[42* Explosion|H]");
    d.rage = true;
    d.critical = false;
    d.headshot = false;
    HealthChangeDescriptor hp;
    hp.damageDescriptor = d;
    hp.health = 8;
    EXPECT_EQ(hp.ToString(), "HealthChange to 8 via [RAGE Explosion]");
    EXPECT_TRUE(d.IsFromGadget());
    EXPECT_FALSE(d.IsDOT());
}

}  // namespace
