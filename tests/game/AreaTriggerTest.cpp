/*
 * Detonates area effects in a test world and checks which actors are hurt or reported. A test
 * places actors, builds a blast template and hands it to Detonate, which stores the effect
 * definition and optional owner as instantiation data and then spawns the template. Without a
 * collider the trigger acts once, inside the spawn call; with one it follows actors while physics
 * frames run. A listener on the template takes over from the built-in damage, and Mine records
 * what it hears.
 */
#include "game/AreaTrigger.h"

#include <gtest/gtest.h>

#include "game/GameController.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"
#include "support/ActorFixtures.h"

namespace
{
using TestSupport::RecordingPawn;
using TestSupport::RecordingRoot;

// A listener that records the entries and exits it is told of.
class Mine final : public GameAgent
{
public:
    // A one-shot blast reports through the sets and a trigger collider through the single-effector
    // calls, so a test can tell the two routes apart. The sets are stored as copies and stay
    // readable after the trigger empties its own list.
    std::vector<EffectorSet> setEnters, setExits;
    std::vector<Engine::Handle<Effector>> enters, exits;
    void OnAreaTriggerEnter(Effector& e) override { enters.emplace_back(&e); }
    void OnAreaTriggerEnter(const EffectorSet& s) override { setEnters.push_back(s); }
    void OnAreaTriggerExit(Effector& e) override { exits.emplace_back(&e); }
    void OnAreaTriggerExit(const EffectorSet& s) override { setExits.push_back(s); }
};

class AreaTriggerTest : public TestSupport::SpawnerWorld
{
protected:
    // A blast template: an area trigger, with a trigger sphere on a kinematic body when
    // `withCollider`, with a listener on the same object when `withListener`.
    Engine::GameObject* BlastTemplate(bool withCollider, bool withListener)
    {
        Engine::GameObject* t = Engine::GameObject::CreateTemplate("Blast");
        auto* trigger = t->AddComponent<AreaTrigger>();
        if (withCollider)
        {
            auto* sphere = t->AddComponent<Physics::SphereCollider>();
            sphere->SetIsTrigger(true);
            t->AddComponent<Physics::Rigidbody>()->SetIsKinematic(true);
            trigger->collider = sphere;
        }
        if (withListener)
        {
            trigger->listener = t->AddComponent<Mine>();
        }
        return t;
    }
    AreaTrigger* Detonate(const Engine::GameObject* templ,
                          std::shared_ptr<Constants::AreaEffectDef> def, glm::vec3 at,
                          Effector* owner = nullptr)
    {
        // No frame has run since the test placed its actors, so their positions are pushed to
        // physics here; a one-shot blast looks for colliders during Spawn and would otherwise miss
        // the moves.
        Physics::SyncTransforms();
        // The data has to be stored before Spawn, because the trigger uses it while being spawned.
        PrefabSpawner::StoreInstantiationData(InstantiationDataType::AOEDef, std::move(def));
        if (owner != nullptr)
        {
            PrefabSpawner::StoreInstantiationData(InstantiationDataType::Link,
                                                  Engine::Handle<Effector>(owner));
        }
        Engine::GameObject* go = PrefabSpawner::Spawn(templ, at, glm::quat(1, 0, 0, 0));
        return go->GetComponent<AreaTrigger>();
    }
};

TEST_F(AreaTriggerTest, TheLevelSpawnsAnAreaEffectByItsTemplate)
{
    GameController* level = Engine::GameObject::Create("Level")->AddComponent<GameController>();
    RecordingPawn* near = MakePawn<RecordingPawn>("Near", {1, 0, 0}, 1000);
    auto def = TestSupport::Explosion(100, 2, 6, 2, 0.5f);

    level->SpawnAreaEffect(def, glm::vec3(0.0f));  // no template: nothing, nothing kept
    EXPECT_EQ(near->health, 1000);
    EXPECT_TRUE(PrefabSpawner::pendingData().empty());

    def->prefab = BlastTemplate(false, false);
    Physics::SyncTransforms();
    level->SpawnAreaEffect(def, glm::vec3(0.0f));
    // No frame runs before this check: the damage is done by the time SpawnAreaEffect returns. The
    // stored data is used up as well, so it can't leak into the next spawn.
    EXPECT_EQ(near->health, 900);
    EXPECT_TRUE(PrefabSpawner::pendingData().empty());
}

TEST_F(AreaTriggerTest, AnExplosionHurtsEachPawnByItsDistanceAndSparesTheOwner)
{
    // The owner stands at the centre, where the full 100 would land; only the link passed to
    // Detonate keeps it at 1000.
    RecordingPawn* owner = MakePawn<RecordingPawn>("Owner", {0, 0, 0}, 1000);
    RecordingPawn* near = MakePawn<RecordingPawn>("Near", {1, 0, 0}, 1000);
    RecordingPawn* mid = MakePawn<RecordingPawn>("Mid", {0, 0, 4}, 1000);
    RecordingPawn* edge = MakePawn<RecordingPawn>("Edge", {-6, 0, 0}, 1000);
    RecordingPawn* away = MakePawn<RecordingPawn>("Away", {0, 0, -9}, 1000);

    Detonate(BlastTemplate(false, false), TestSupport::Explosion(100, 2, 6, 2, 0.5f),
             glm::vec3(0.0f), owner);

    // Damage is full up to the inner radius of 2 and falls in a straight line to half at 6. At 4
    // the pawn is halfway, (4 - 2) / (6 - 2) = 0.5, and loses 100 * (1 - 0.5 * 0.5) = 75. At 9 it
    // is out of reach.
    EXPECT_EQ(near->health, 900);
    EXPECT_EQ(mid->health, 925);
    EXPECT_EQ(edge->health, 950);
    EXPECT_EQ(owner->health, 1000);
    EXPECT_EQ(away->health, 1000);
    for (RecordingPawn* p : {near, mid, edge})
    {
        EXPECT_EQ(p->changes.size(), 1u) << p->name();
    }
}

TEST_F(AreaTriggerTest, OneShotWithNobodyInsideTheTriggerRadiusHurtsNoOne)
{
    RecordingPawn* mid = MakePawn<RecordingPawn>("Mid", {4, 0, 0}, 1000);
    RecordingPawn* edge = MakePawn<RecordingPawn>("Edge", {0, 0, 5}, 1000);
    // The trigger radius is 1 and the effect radius 6. Both pawns are within 6, but the blast
    // needs someone inside the trigger radius to go off.
    Detonate(BlastTemplate(false, false), TestSupport::Explosion(100, 1, 6, 2, 0.5f),
             glm::vec3(0.0f));
    EXPECT_EQ(mid->health, 1000);
    EXPECT_EQ(edge->health, 1000);
}

TEST_F(AreaTriggerTest, AnActorWithSeveralCollidersCountsOnceAndTheDeadAreNeverTracked)
{
    RecordingRoot* zombie = Engine::GameObject::Create("Zombie")->AddComponent<RecordingRoot>();
    for (glm::vec3 at : {glm::vec3(0.5f, 0, 0), glm::vec3(0.8f, 0, 0), glm::vec3(1.1f, 0, 0)})
    {
        Engine::GameObject* part = Engine::GameObject::Create("Part");
        part->transform()->SetPosition(at);
        part->AddComponent<Physics::SphereCollider>()->SetRadius(0.2f);
        // The parts are separate objects tied to the zombie by this link alone, so counting them
        // as one actor depends on resolving each collider to its root effector.
        part->AddComponent<Effector>()->parentEffector = zombie;
    }
    RecordingRoot* corpse = Engine::GameObject::Create("Corpse")->AddComponent<RecordingRoot>();
    corpse->alive = false;
    corpse->gameObject()->AddComponent<Physics::SphereCollider>();

    AreaTrigger* t = Detonate(BlastTemplate(false, false),
                              TestSupport::Explosion(100, 3, 6, 2, 0.5f), glm::vec3(0.0f));
    EXPECT_EQ(zombie->damage.size(), 1u);
    EXPECT_TRUE(corpse->damage.empty());
    EXPECT_EQ(t->trackedObjects.size(), 1u);
}

TEST_F(AreaTriggerTest, AListenerHearsTheOneShotSetAndTheEffectorsAreLeftAlone)
{
    RecordingPawn* near = MakePawn<RecordingPawn>("Near", {0.5f, 0, 0}, 100);
    RecordingPawn* outside = MakePawn<RecordingPawn>("Outside", {4, 0, 0}, 100);
    AreaTrigger* t = Detonate(BlastTemplate(false, true),
                              TestSupport::Explosion(100, 2, 6, 2, 0.5f), glm::vec3(0.0f));
    auto* mine = t->GetComponent<Mine>();
    // The set covers the trigger radius of 2, so the pawn at 4 is missing although the effect
    // radius of 6 would reach it.
    ASSERT_EQ(mine->setEnters.size(), 1u);
    ASSERT_EQ(mine->setEnters[0].size(), 1u);
    EXPECT_EQ(mine->setEnters[0][0].get(), near);
    EXPECT_EQ(near->health, 100);
    EXPECT_EQ(outside->health, 100);

    // Despawning reports the tracked set as an exit and leaves the trigger with no tracked objects
    // and no definition. The object must stay readable afterwards, since the checks go through t
    // and mine.
    PrefabSpawner::Despawn(t->gameObject());
    ASSERT_EQ(mine->setExits.size(), 1u);
    EXPECT_EQ(mine->setExits[0].size(), 1u);
    EXPECT_TRUE(t->trackedObjects.empty());
    EXPECT_EQ(t->areaEffectDef(), nullptr);
}

TEST_F(AreaTriggerTest, ATriggerColliderTracksActorsAsTheyComeAndGo)
{
    AreaTrigger* t = Detonate(BlastTemplate(true, true), TestSupport::Explosion(100, 2, 6, 2, 0.5f),
                              glm::vec3(0.0f));
    EXPECT_FLOAT_EQ(t->collider->radius(), 2.0f);
    auto* mine = t->GetComponent<Mine>();
    EXPECT_TRUE(mine->setEnters.empty());

    // Two colliders of one actor, walking through the sphere one behind the other.
    RecordingRoot* zombie = Engine::GameObject::Create("Zombie")->AddComponent<RecordingRoot>();
    std::vector<Engine::GameObject*> parts;
    for (int i = 0; i < 2; ++i)
    {
        Engine::GameObject* part = Engine::GameObject::Create("Part");
        part->AddComponent<Physics::SphereCollider>()->SetRadius(0.3f);
        part->AddComponent<Physics::Rigidbody>()->SetIsKinematic(true);
        part->AddComponent<Effector>()->parentEffector = zombie;
        parts.push_back(part);
    }
    auto place = [&](float lead, float trail)
    {
        parts[0]->transform()->SetPosition({lead, 0, 0});
        parts[1]->transform()->SetPosition({trail, 0, 0});
        Engine::World::RunFrames(3);
    };
    // The parts were created without a position and no frame has run yet; moving them out first
    // keeps their creation from counting as an entry.
    place(-9, -9);
    place(0, -9);  // the first part enters
    EXPECT_EQ(mine->enters.size(), 1u);
    place(0, 0);  // the second enters while the actor is counted: nothing new
    EXPECT_EQ(mine->enters.size(), 1u);
    place(9, 0);  // one part leaves: the actor counts as gone
    EXPECT_EQ(mine->exits.size(), 1u);
    // The earlier exit dropped the actor although its second part never left the sphere, which is
    // why this return raises a new enter.
    place(0, 0);  // the part comes back: counted anew
    EXPECT_EQ(mine->enters.size(), 2u);
    EXPECT_EQ(mine->enters[0].get(), zombie);
    EXPECT_TRUE(zombie->damage.empty());
}

TEST_F(AreaTriggerTest, WithoutAListenerTheTriggerColliderAppliesTheEffectItself)
{
    Detonate(BlastTemplate(true, false), TestSupport::Explosion(100, 2, 6, 2, 0.5f),
             glm::vec3(0.0f));
    RecordingRoot* zombie = Engine::GameObject::Create("Zombie")->AddComponent<RecordingRoot>();
    zombie->gameObject()->AddComponent<Physics::SphereCollider>()->SetRadius(0.3f);
    zombie->gameObject()->AddComponent<Physics::Rigidbody>()->SetIsKinematic(true);
    zombie->transform()->SetPosition({9, 0, 0});
    Engine::World::RunFrames(3);
    // At 1 the zombie is within the inner radius, so it takes the full 100. The effect lands on
    // entry and isn't repeated on the following frames, hence a single hit.
    zombie->transform()->SetPosition({1, 0, 0});
    Engine::World::RunFrames(3);
    ASSERT_EQ(zombie->damage.size(), 1u);
    EXPECT_EQ(zombie->damage[0].amount, 100);
    zombie->transform()->SetPosition({9, 0, 0});
    Engine::World::RunFrames(3);
    EXPECT_EQ(zombie->areaExits, 1);
}

}  // namespace
