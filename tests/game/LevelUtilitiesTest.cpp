/*
 * Exercises small level components by building real objects in a test world, advancing it frame by
 * frame and reading back which objects are on. Wiring comes first: where properties are set by
 * scene text, the owner is inactive until they are in place, so enabling it sees the finished
 * setup. The fixtures share a base that registers the component types, and they add paced damage
 * pieces, a pooled template or a camera with effects. Time passes only through World::Step and
 * RunFrames, so an expectation placed before them checks what happens immediately.
 */
#include <gtest/gtest.h>

#include "game/GameFlowComponents.h"
#include "game/LevelUtilities.h"
#include "game/PrefabSpawner.h"
#include "game/SniperOnOff.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"
#include "platform/particles/ParticleSystem.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "support/ActorFixtures.h"
#include "support/FreshWorld.h"

namespace
{
using Engine::GameObject;
using Engine::World;
using GameFlow::PacedEvents;

class LevelUtilitiesTest : public TestSupport::FreshWorld
{
protected:
    // Base constructors run first, so the types are registered before a derived fixture creates
    // its components.
    LevelUtilitiesTest() { GameFlow::RegisterComponentTypes(); }
};

TEST_F(LevelUtilitiesTest, EnablerFlipsAtOnceAndSetsEachEntryAtItsDelay)
{
    GameObject* root = GameObject::Create("Enabler");
    GameObject* door = GameObject::Create("Door");
    GameObject* light = GameObject::Create("Light");
    // Both targets exist before the entries are parsed, because the names are resolved to objects
    // at that point.
    door->transform()->SetParent(root->transform());
    light->transform()->SetParent(root->transform());
    root->SetActive(false);
    auto* enabler = root->AddComponent<GameFlow::Enabler>();
    // An entry reads name:delay:target, with semicolons between entries. No object is called Nope,
    // so that entry is dropped and two remain, yet the property is still accepted.
    ASSERT_TRUE(enabler->SetSceneProperty("entries", "Door:0:true;Light:0.5:false;Nope:1:true"));
    root->SetActive(true);  // enabling flips each object to the opposite of its target
    EXPECT_FALSE(door->activeSelf());
    EXPECT_TRUE(light->activeSelf());
    ASSERT_EQ(enabler->entries.size(), 2u);

    World::Step();
    EXPECT_TRUE(door->activeSelf());  // delay 0: back on the first frame
    EXPECT_TRUE(light->activeSelf());
    // With the Step above this makes 16 frames, enough for the light's 0.5 second delay to run
    // out.
    World::RunFrames(15);
    EXPECT_FALSE(light->activeSelf());

    enabler->SetEnabled(false);  // re-enabling replays the sequence
    enabler->SetEnabled(true);
    // Both objects had reached their targets, door on and light off, so seeing each reversed
    // proves that enabling flipped them again.
    EXPECT_FALSE(door->activeSelf());
    EXPECT_TRUE(light->activeSelf());
}

// Gives each test four pairs of pieces, one shown and one hidden at a time, driven by a mark
// between 0 and 1.
class PacedEventsTest : public LevelUtilitiesTest
{
protected:
    PacedEventsTest()
    {
        paced = GameObject::Create("Van")->AddComponent<PacedEvents>();
        for (int i = 0; i < 4; ++i)
        {
            PacedEvents::PacedObject o;
            o.elementToShow = GameObject::Create("Damage" + std::to_string(i));
            o.elementToHide = GameObject::Create("Clean" + std::to_string(i));
            paced->pacedObjects.push_back(o);
        }
        // Init needs the filled list: it brings the pairs to their starting state, with the piece
        // to hide visible and the other one not.
        paced->Init();
    }
    // Counts the pairs that are switched, and on the way checks that the isActive flag agrees with
    // the real objects and that exactly one piece of each pair is active.
    int Shown() const
    {
        int n = 0;
        for (const auto& o : paced->pacedObjects)
        {
            EXPECT_EQ(o.isActive, o.elementToShow->activeSelf());
            EXPECT_NE(o.elementToShow->activeSelf(), o.elementToHide->activeSelf());
            n += o.isActive ? 1 : 0;
        }
        return n;
    }
    bool IsShown(int i) const { return paced->pacedObjects[i].isActive; }
    PacedEvents* paced = nullptr;
};

TEST_F(PacedEventsTest, MarksShowTheStepsReached)
{
    EXPECT_EQ(Shown(), 0);
    // With four pairs, pair i is shown once the mark is down to 1 - (i + 1) / 4, that is 0.75,
    // 0.5, 0.25 and 0. A mark of 0.8 reaches none and 0.25 reaches three. The marks jump up and
    // down on purpose: going from 0 to 0.8 must hide all four again.
    const struct
    {
        float mark;
        int shown;
    } cases[] = {{1.0f, 0}, {0.5f, 2}, {0.75f, 1}, {0.0f, 4}, {0.8f, 0}, {0.25f, 3}};
    for (const auto& c : cases)
    {
        paced->PlayEvent(c.mark);
        EXPECT_EQ(Shown(), c.shown) << c.mark;
    }
    // Pairs switch in list order, so three shown means the first three.
    EXPECT_TRUE(IsShown(0) && IsShown(1) && IsShown(2) && !IsShown(3));
    paced->PlayEvent(1.5f);  // ignored
    paced->PlayEvent(-0.1f);
    // Marks outside 0 to 1 leave the state of the last valid mark, 0.25, rather than being clamped
    // to an end.
    EXPECT_EQ(Shown(), 3);
    paced->pacedObjects.clear();
    paced->PlayEvent(0.5f);  // nothing to pace
}

TEST_F(PacedEventsTest, UnparentedPiecesReturnToTheirPlace)
{
    // The last pair switches only at mark 0. The reference stays valid because the list is not
    // resized in this test.
    auto& o = paced->pacedObjects[3];
    GameObject* body = GameObject::Create("Body");
    o.elementToHide->transform()->SetParent(body->transform());
    // Only the piece to hide is given this position, so finding the other piece there at the end
    // shows that the place was taken from its partner.
    o.elementToHide->transform()->SetPosition({1, 2, 3});
    o.elementToShow->transform()->SetParent(body->transform());
    o.unparentOnShow = true;
    o.resetPosition = true;
    paced->PlayEvent(0);
    EXPECT_EQ(o.elementToShow->transform()->parent(), nullptr);
    // Moves the loose piece away, as a falling part would, so that the return has something to
    // undo.
    o.elementToShow->transform()->SetPosition({9, 9, 9});
    // Mark 1 hides the pair again, which puts the piece back under its old parent. That parent was
    // set after Init, so it cannot have been remembered there.
    paced->PlayEvent(1);
    EXPECT_EQ(o.elementToShow->transform()->parent(), body->transform());
    EXPECT_EQ(o.elementToShow->transform()->position(), glm::vec3(1, 2, 3));
}

TEST_F(LevelUtilitiesTest, OffOnIsTheSniperSwitchUnderItsLevelName)
{
    GameObject* root = GameObject::Create("Props");
    GameObject* lamp = GameObject::Create("Lamp");
    lamp->transform()->SetParent(root->transform());
    lamp->SetActive(false);
    root->SetActive(false);
    auto* offOn = root->AddComponent<GameFlow::OffOn>();
    // The same lamp is in both lists, so one object shows the effect of either call.
    ASSERT_TRUE(offOn->SetSceneProperty("on", "Lamp"));
    ASSERT_TRUE(offOn->SetSceneProperty("off", "Lamp"));
    root->SetActive(true);
    offOn->SetOn();
    EXPECT_TRUE(lamp->activeSelf());
    offOn->SetOff();
    EXPECT_FALSE(lamp->activeSelf());
}

class RecyclableTest : public TestSupport::SpawnerWorld
{
protected:
    RecyclableTest()
    {
        // Spawned objects are copies of this template, so a setting changed on it later reaches
        // only copies made afterwards.
        templ = GameObject::CreateTemplate("Spark");
        recyclable = templ->AddComponent<GameFlow::Recyclable>();
        recyclable->lifeTime = 0.5f;
    }
    GameObject* Spawn()
    {
        return PrefabSpawner::Spawn(templ, glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
    }
    GameObject* templ = nullptr;
    GameFlow::Recyclable* recyclable = nullptr;
};

TEST_F(RecyclableTest, ReturnsOnceAfterItsLifeOnlyWhenAutomatic)
{
    GameObject* manual = Spawn();
    World::RunFrames(30);
    EXPECT_TRUE(manual->activeSelf());  // autoRecycle off: never returns itself

    auto* r = manual->GetComponent<GameFlow::Recyclable>();
    r->Recycle();
    // The second call must do nothing. Were the object put into the pool twice, the next two
    // spawns could both receive it and a would equal b.
    r->Recycle();
    EXPECT_FALSE(manual->activeSelf());
    // Returned once: two spawns take two different objects.
    GameObject* a = Spawn();
    GameObject* b = Spawn();
    EXPECT_NE(a, b);

    // Set on the template while the earlier objects are all in use, so the next spawn is a new
    // copy that carries the flag.
    recyclable->autoRecycle = true;
    GameObject* timed = Spawn();
    // Ten frames fall short of the 0.5 second life, and the twenty reached below go past it.
    World::RunFrames(10);
    EXPECT_TRUE(timed->activeSelf());
    World::RunFrames(10);
    EXPECT_FALSE(timed->activeSelf());
}

}  // namespace

namespace
{
// Stands for the effects' blob shadow, which this layer finds through the installed finder.
class ShadowStandIn final : public Engine::Component
{
};

class VisibilityTest : public LevelUtilitiesTest
{
protected:
    VisibilityTest()
    {
        // The finder is shared by all Visibility components, so the destructor clears it for later
        // tests. The plus sign turns the lambda into a plain function pointer.
        GameFlow::Visibility::SetShadowFinder(+[](GameObject& o) -> Engine::Component*
                                              { return o.GetComponent<ShadowStandIn>(); });
        GameObject* eye = GameObject::Create("Camera");
        eye->AddComponent<Render::Camera>()->SetMain(true);  // at the origin, looking along +Z
    }
    ~VisibilityTest() override { GameFlow::Visibility::SetShadowFinder(nullptr); }

    // An effect with a renderer, a shadow child and an emitter child, placed at `at`.
    GameFlow::Visibility* Effect(glm::vec3 at)
    {
        GameObject* root = GameObject::Create("Effect");
        // Inactive while being assembled, so that Visibility is first enabled with its shadow,
        // emitters and flags already set.
        root->SetActive(false);
        root->transform()->SetPosition(at);
        root->AddComponent<Render::MeshRenderer>();
        GameObject* shadowObject = GameObject::Create("Shadow");
        shadowObject->transform()->SetParent(root->transform());
        shadow = shadowObject->AddComponent<ShadowStandIn>();
        GameObject* sparks = GameObject::Create("Sparks");
        sparks->transform()->SetParent(root->transform());
        emitter = sparks->AddComponent<Particles::ParticleSystem>();
        auto* v = root->AddComponent<GameFlow::Visibility>();
        EXPECT_TRUE(v->SetSceneProperty("shadow", "Shadow"));
        EXPECT_TRUE(v->SetSceneProperty("emitters", "Sparks;Missing"));
        EXPECT_TRUE(v->SetSceneProperty("controlShadow", "true"));
        EXPECT_TRUE(v->SetSceneProperty("controlEmission", "true"));
        root->SetActive(true);
        return v;
    }
    // Shadow and emission are expected to switch together, so the check fails if they differ and
    // one of them can answer for both.
    bool SwitchedOn() const
    {
        EXPECT_EQ(shadow->enabled(), emitter->emissionEnabled);
        return shadow->enabled();
    }
    ShadowStandIn* shadow = nullptr;
    Particles::ParticleSystem* emitter = nullptr;
};

TEST_F(VisibilityTest, AnEffectStartedOffScreenIsSwitchedOffUntilItIsSeen)
{
    GameFlow::Visibility* v = Effect({0, 0, -10});  // behind the camera
    EXPECT_EQ(v->emitters.size(), 1u);              // "Missing" is logged and skipped
    EXPECT_TRUE(SwitchedOn());                      // not started yet
    World::Step();
    EXPECT_EQ(v->startMask, 3);
    EXPECT_FALSE(SwitchedOn());
    EXPECT_FALSE(v->isVisible);

    v->transform()->SetPosition({0, 0, 10});
    World::Step();
    EXPECT_TRUE(v->isVisible);
    EXPECT_TRUE(SwitchedOn());

    // Re-enabled from the pool off screen: off at once, before any frame.
    v->transform()->SetPosition({0, 0, -10});
    // Lets the component notice that it has left the view before it is switched off and on.
    World::Step();
    v->gameObject()->SetActive(false);
    v->gameObject()->SetActive(true);
    EXPECT_FALSE(SwitchedOn());
}

TEST_F(VisibilityTest, AnEffectSeenInItsFirstFrameStaysOn)
{
    GameFlow::Visibility* v = Effect({0, 0, 10});
    World::Step();
    EXPECT_TRUE(v->isVisible);
    EXPECT_TRUE(SwitchedOn());
    // A second frame makes sure the effect is not switched off late, after a correct first frame.
    World::Step();
    EXPECT_TRUE(SwitchedOn());
}

TEST_F(VisibilityTest, WithoutControlFlagsNothingIsSwitched)
{
    GameFlow::Visibility* v = Effect({0, 0, -10});
    // Cleared after the effect is enabled but before its first frame, which is when the switching
    // would happen. Visibility itself is still tracked.
    v->controlShadow = false;
    v->controlEmission = false;
    World::Step();
    EXPECT_FALSE(v->isVisible);
    EXPECT_TRUE(shadow->enabled());
    EXPECT_TRUE(emitter->emissionEnabled);
}
}  // namespace
