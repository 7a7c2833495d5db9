// The tutorial manager's gates, mask and event gate as the game reaches them: the level's
// tutorial side, the sniper's named events, the promo setting's question, the profile's mask.

#include <gtest/gtest.h>

#include "data/GameGlobals.h"
#include "frontend/TutorialManager.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"
#include "support/FreshWorld.h"

namespace
{
using Tutorial::TutorialEvent;
using Tutorial::TutorialGate;
using Tutorial::TutorialManager;

// The mask and the profile's started flag are static and outlive a case, so they are set before
// each one and put back after it.
class TutorialManagerTest : public TestSupport::FreshWorld
{
protected:
    TutorialManagerTest()
    {
        TutorialManager::clearedTutorialGates = 0;
        // Events are dropped until the profile has started, so the cases begin with it started and
        // turn the flag off where that matters.
        PlayerProfile::initialized = true;
    }
    ~TutorialManagerTest() override
    {
        PlayerProfile::initialized = false;
        TutorialManager::clearedTutorialGates = 0;
    }
    // The name can be chosen so that a case can make a second manager and tell the two objects
    // apart.
    TutorialManager* Make(const char* name = "TutorialManager")
    {
        return Engine::GameObject::Create(name)->AddComponent<TutorialManager>();
    }
};

TEST_F(TutorialManagerTest, GatesReadFromTheMask)
{
    // The mask is 0 here, which means "in the tutorial" once a manager exists; without one the
    // static call answers false.
    EXPECT_FALSE(TutorialManager::inTutorial());  // no manager
    TutorialManager* manager = Make();
    EXPECT_TRUE(TutorialManager::inTutorial());

    struct Case
    {
        std::int32_t mask;
        bool skip, completed, basics, rage, airstrike, inTutorial;
    };
    // Each gate is one bit: 1 skip, 2 completed, 4 basics, 8 rage, 16 airstrike. Only the first
    // two end the tutorial. So 2 | 8 is out of it with rage cleared, while 4 | 16 has two gates
    // cleared and is still in it.
    const Case cases[] = {
        {0, false, false, false, false, false, true},
        {1, true, true, true, true, true, false},       // Skip counts as every positive gate
        {2, false, true, false, false, false, false},   // completed: out, but gates stay
        {2 | 8, false, true, false, true, false, false},
        {4 | 16, false, false, true, false, true, true},
    };
    for (const Case& c : cases)
    {
        // Names the mask in the output of a failing row, as the expectations below are shared by
        // all rows.
        SCOPED_TRACE(c.mask);
        TutorialManager::clearedTutorialGates = c.mask;
        EXPECT_EQ(manager->skipTutorial(), c.skip);
        EXPECT_EQ(manager->IsGateCleared(TutorialGate::TutorialCompleted), c.completed);
        EXPECT_EQ(manager->IsGateCleared(TutorialGate::BasicsGameUI), c.basics);
        EXPECT_EQ(manager->IsGateCleared(TutorialGate::RageModeTriggered), c.rage);
        EXPECT_EQ(manager->IsGateCleared(TutorialGate::IntroAirstrikeReady), c.airstrike);
        EXPECT_EQ(TutorialManager::inTutorial(), c.inTutorial);
        EXPECT_EQ(Constants::GameGlobals::isInTutorial(), c.inTutorial);
        // These two are not positive gates, so even the skip bit in the second row does not make
        // them count as cleared.
        EXPECT_FALSE(manager->IsGateCleared(TutorialGate::None));
        EXPECT_FALSE(manager->IsGateCleared(TutorialGate::AlwaysTrigger));
    }
    // -1 has every bit set, so a false answer here cannot come from a bit that happens to be
    // empty.
    TutorialManager::clearedTutorialGates = -1;
    EXPECT_FALSE(manager->IsGateCleared(TutorialGate::None));
}

TEST_F(TutorialManagerTest, EventsReachItFromTheLevelAndTheSniperUntilSkipped)
{
    TutorialManager* manager = Make();
    // Creating the component is enough to make it the level's tutorial source; no call registers
    // it here.
    ASSERT_EQ(LevelTutorial::Source(), manager);
    LevelTutorial::Source()->OnTutorialEvent(LevelTutorial::START_PLAYING);
    LevelTutorial::Source()->OnTutorialEventNamed("SNIPER_SHOOT");
    LevelTutorial::Source()->OnTutorialEventNamed("NOT_AN_EVENT");
    // Three events were sent and two counted: the name that matches no event is dropped without
    // being dispatched.
    EXPECT_EQ(manager->dispatchedEvents(), 2);
    EXPECT_TRUE(LevelTutorial::Source()->playerInTutorial());
    EXPECT_EQ(Tutorial::EventFromName("GADGET_ACTIVATED"), TutorialEvent::GADGET_ACTIVATED);
    // Names must match exactly, case included; anything else gives an empty optional.
    EXPECT_EQ(Tutorial::EventFromName("gadget_activated"), std::nullopt);

    // Before the profile has started, events are dropped.
    PlayerProfile::initialized = false;
    manager->OnTutorialEvent(TutorialEvent::SNIPER_DRAG);
    EXPECT_EQ(manager->dispatchedEvents(), 2);
    // Started again before the skip is tested, so that the event ignored below is ignored because
    // of the mask and not because of the profile.
    PlayerProfile::initialized = true;

    // The server's mask arrives through the profile; a skip ignores every event.
    ASSERT_TRUE(PlayerProfile::hooks.clearedTutorialGates);
    // 1 is the skip bit. The hook writes the mask directly, and the count below stays at 2.
    PlayerProfile::hooks.clearedTutorialGates(1);
    EXPECT_EQ(TutorialManager::clearedTutorialGates, 1);
    manager->OnTutorialEvent(TutorialEvent::SNIPER_DRAG);
    EXPECT_EQ(manager->dispatchedEvents(), 2);
    EXPECT_FALSE(LevelTutorial::Source()->playerInTutorial());
}

TEST_F(TutorialManagerTest, OneManagerSurvivesAndASkippedOneStepsAside)
{
    // While the profile has not started, a manager does not retire on account of the mask, which
    // lets the first half look at duplicates alone.
    PlayerProfile::initialized = false;
    TutorialManager* manager = Make();
    // Held through a handle because the object is about to be destroyed: the handle then tests
    // false, where a raw pointer would dangle.
    Engine::Handle<Engine::GameObject> second(Make("Second")->gameObject());
    Engine::World::Step();
    EXPECT_FALSE(second);
    EXPECT_EQ(TutorialManager::instance(), manager);

    // Once the profile has started with the tutorial skipped, the manager's object goes.
    TutorialManager::clearedTutorialGates = 1;
    Engine::World::RunFrames(2);
    // The skip bit alone is not enough; the object stays until the profile has started too.
    EXPECT_TRUE(manager->gameObject()->activeSelf());
    PlayerProfile::initialized = true;
    Engine::World::RunFrames(2);
    // The object is deactivated, not destroyed, so manager can still be used up to the Destroy
    // below.
    EXPECT_FALSE(manager->gameObject()->activeSelf());
    EXPECT_FALSE(TutorialManager::inTutorial());  // the static face still answers

    Engine::Destroy(manager->gameObject());
    // The checks for a cleared instance and source come after a step, in which the destruction is
    // carried out.
    Engine::World::Step();
    EXPECT_EQ(TutorialManager::instance(), nullptr);
    EXPECT_EQ(LevelTutorial::Source(), nullptr);
    // Tested without calling it: the hook itself must be empty once the manager is gone, so
    // nothing can call into a destroyed object.
    EXPECT_FALSE(Constants::GameGlobals::isInTutorial);
}
}  // namespace
