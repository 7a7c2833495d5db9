#include <gtest/gtest.h>

#include "game/GameFlowComponents.h"
#include "game/LevelUtilities.h"
#include "game/PrefabSpawner.h"
#include "game/SniperOnOff.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"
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
    LevelUtilitiesTest() { GameFlow::RegisterComponentTypes(); }
};

TEST_F(LevelUtilitiesTest, EnablerFlipsAtOnceAndSetsEachEntryAtItsDelay)
{
    GameObject* root = GameObject::Create("Enabler");
    GameObject* door = GameObject::Create("Door");
    GameObject* light = GameObject::Create("Light");
    door->transform()->SetParent(root->transform());
    light->transform()->SetParent(root->transform());
    root->SetActive(false);
    auto* enabler = root->AddComponent<GameFlow::Enabler>();
    ASSERT_TRUE(enabler->SetSceneProperty("entries", "Door:0:true;Light:0.5:false;Nope:1:true"));
    root->SetActive(true);  // enabling flips each object to the opposite of its target
    EXPECT_FALSE(door->activeSelf());
    EXPECT_TRUE(light->activeSelf());
    ASSERT_EQ(enabler->entries.size(), 2u);

    World::Step();
    EXPECT_TRUE(door->activeSelf());  // delay 0: back on the first frame
    EXPECT_TRUE(light->activeSelf());
    World::RunFrames(15);
    EXPECT_FALSE(light->activeSelf());

    enabler->SetEnabled(false);  // re-enabling replays the sequence
    enabler->SetEnabled(true);
    EXPECT_FALSE(door->activeSelf());
    EXPECT_TRUE(light->activeSelf());
}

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
        paced->Init();
    }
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
    EXPECT_TRUE(IsShown(0) && IsShown(1) && IsShown(2) && !IsShown(3));
    paced->PlayEvent(1.5f);  // ignored
    paced->PlayEvent(-0.1f);
    EXPECT_EQ(Shown(), 3);
    paced->pacedObjects.clear();
    paced->PlayEvent(0.5f);  // nothing to pace
}

TEST_F(PacedEventsTest, UnparentedPiecesReturnToTheirPlace)
{
    auto& o = paced->pacedObjects[3];
    GameObject* body = GameObject::Create("Body");
    o.elementToHide->transform()->SetParent(body->transform());
    o.elementToHide->transform()->SetPosition({1, 2, 3});
    o.elementToShow->transform()->SetParent(body->transform());
    o.unparentOnShow = true;
    o.resetPosition = true;
    paced->PlayEvent(0);
    EXPECT_EQ(o.elementToShow->transform()->parent(), nullptr);
    o.elementToShow->transform()->SetPosition({9, 9, 9});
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
    r->Recycle();
    EXPECT_FALSE(manual->activeSelf());
    // Returned once: two spawns take two different objects.
    GameObject* a = Spawn();
    GameObject* b = Spawn();
    EXPECT_NE(a, b);

    recyclable->autoRecycle = true;
    GameObject* timed = Spawn();
    World::RunFrames(10);
    EXPECT_TRUE(timed->activeSelf());
    World::RunFrames(10);
    EXPECT_FALSE(timed->activeSelf());
}

}  // namespace
