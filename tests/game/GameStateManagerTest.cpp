#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/GameStateManager.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/tween/Tweener.h"
#include "platform/tween/Tweens.h"
#include "support/FreshWorld.h"

namespace
{
using State = GameStateManager::State;

// Declared ahead because Action takes a Walker and Walker stores an Action.
struct Walker;
using Action = void (*)(Walker& self, std::vector<std::unique_ptr<Walker>>& all);

// A play-updateable that records its calls and may run one action during its first call.
struct Walker final : GameStateManager::IPlayUpdateable
{
    int id = 0;
    int calls = 0;
    Action action = nullptr;
    std::vector<std::unique_ptr<Walker>>* all = nullptr;
    std::vector<int>* order = nullptr;

    void PlayUpdate(float) override
    {
        ++calls;
        order->push_back(id);
        // The call count is raised first, so the action runs in the first walk only and the second
        // walk shows nothing but its lasting effect.
        if (action != nullptr && calls == 1)
        {
            action(*this, *all);
        }
    }
};

// Keeps the two arguments of each Pause call as a pair, in call order.
struct Sleeper final : GameStateManager::IPauseable
{
    std::vector<std::pair<bool, bool>> calls;
    void Pause(bool pause, bool toggle) override { calls.emplace_back(pause, toggle); }
};

class GameStateManagerTest : public TestSupport::FreshWorld
{
protected:
    // Initialized after the FreshWorld base is constructed, so the manager is obtained in the new
    // world.
    GameStateManager* gsm = GameStateManager::instance();
    std::vector<std::unique_ptr<Walker>> walkers;
    std::vector<int> order;

    // Ids match vector indices only when walkers starts empty.
    void MakeWalkers(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            auto w = std::make_unique<Walker>();
            w->id = i;
            w->all = &walkers;
            w->order = &order;
            // Moving the unique_ptr afterwards, or growing the vector, leaves the registered
            // address unchanged.
            GameStateManager::RegisterPlayUpdateable(w.get());
            walkers.push_back(std::move(w));
        }
    }
};

struct WalkCase
{
    const char* name;
    int actor;  // the entry (registration index) whose first call acts
    Action action;
    std::vector<int> firstWalk;  // ids called in the walk, in order
    // The next walk shows what the registry holds once the changes have settled.
    std::vector<int> secondWalk;
};

TEST_F(GameStateManagerTest, WalkSurvivesRemovalsAndAdditions)
{
    // Walks run from the newest entry to the oldest, so five walkers give 4, 3, 2, 1, 0. When 2
    // removes itself and 4, the current walk still goes on to 1 and 0, and the next is 3, 1, 0.
    // Registering 2 again gives it a second, newest entry, hence 2, 4, 3, 2, 1, 0.
    const WalkCase cases[] = {
        {"self",
         2,
         [](Walker& s, auto&) { GameStateManager::UnRegisterPlayUpdateable(&s); },
         {4, 3, 2, 1, 0},
         {4, 3, 1, 0}},
        {"a passed entry",
         1,
         [](Walker&, auto& all) { GameStateManager::UnRegisterPlayUpdateable(all[3].get()); },
         {4, 3, 2, 1, 0},
         {4, 2, 1, 0}},
        {"self and a passed one",
         2,
         [](Walker& s, auto& all)
         {
             GameStateManager::UnRegisterPlayUpdateable(&s);
             GameStateManager::UnRegisterPlayUpdateable(all[4].get());
         },
         {4, 3, 2, 1, 0},
         {3, 1, 0}},
        // Removed at once, the list would shift under the walk and entry 3 be called twice.
        {"one not yet visited",
         3,
         [](Walker&, auto& all) { GameStateManager::UnRegisterPlayUpdateable(all[1].get()); },
         {4, 3, 2, 0},
         {4, 3, 2, 0}},
        {"an added one waits a frame",
         0,
         [](Walker&, auto& all) { GameStateManager::RegisterPlayUpdateable(all[2].get()); },
         {4, 3, 2, 1, 0},
         {2, 4, 3, 2, 1, 0}},
    };
    for (const WalkCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Empties the registries before the walkers are destroyed, so no registered pointer
        // outlives its object.
        gsm->Initialize();
        walkers.clear();
        order.clear();
        MakeWalkers(5);
        walkers[c.actor]->action = c.action;
        gsm->UpdatePlayUpdateables(0.1f);
        EXPECT_EQ(order, c.firstWalk);
        order.clear();
        gsm->UpdatePlayUpdateables(0.1f);
        EXPECT_EQ(order, c.secondWalk);
    }
}

TEST_F(GameStateManagerTest, RegistriesWorkBeforeInitializeAndInitializeEmptiesThem)
{
    MakeWalkers(2);
    Sleeper sleeper;
    GameStateManager::RegisterPauseable(&sleeper);
    gsm->UpdatePlayUpdateables(0.1f);
    EXPECT_EQ(order, (std::vector<int>{1, 0}));

    // Values differ from the defaults so that the reset below is visible.
    gsm->numRestarts = 2;
    gsm->Pause(true, false);
    gsm->Initialize();
    EXPECT_EQ(gsm->playUpdateableCount(), 0u);
    EXPECT_EQ(gsm->pauseableCount(), 0u);
    EXPECT_EQ(gsm->numRestarts, 0);
    EXPECT_FALSE(gsm->isPaused);
    EXPECT_EQ(gsm->DebugState(), State::Setup);
    // Unregistering what is no longer there is harmless.
    GameStateManager::UnRegisterPauseable(&sleeper);
}

TEST_F(GameStateManagerTest, UnregisteringWithoutAManagerCreatesNone)
{
    // The fixture has already asked for the manager, so the world is reset to leave none; gsm must
    // not be used after this.
    Engine::World::Reset();
    Walker w;
    GameStateManager::UnRegisterPlayUpdateable(&w);
    EXPECT_FALSE(GameStateManager::HasInstance());
}

TEST_F(GameStateManagerTest, PauseTellsPauseablesAndTogglesOnlyTaggedTweensOnRequest)
{
    Sleeper a, b;
    GameStateManager::RegisterPauseable(&a);
    GameStateManager::RegisterPauseable(&b);
    // Both tweens start alike and differ only in the tag, so any later gap comes from the pause.
    float tagged = 0, plain = 0;
    Tween::To<float>([&] { return tagged; }, [&](const float& v) { tagged = v; }, 10, 10)
        .SetId(std::string(GameStateManager::PAUSE_TWEEN_TAG));
    Tween::To<float>([&] { return plain; }, [&](const float& v) { plain = v; }, 10, 10);

    gsm->Pause(true, false);
    EXPECT_TRUE(gsm->isPaused);
    Engine::World::RunFrames(3);
    EXPECT_GT(tagged, 0.0f);  // left running

    // Pausing again while paused still notifies the pauseables, and the second argument now stops
    // the tagged tween.
    gsm->Pause(true, true);
    const float stopped = tagged;
    Engine::World::RunFrames(3);
    EXPECT_EQ(tagged, stopped);
    EXPECT_GT(plain, stopped);

    gsm->Pause(false, true);
    EXPECT_FALSE(gsm->isPaused);
    Engine::World::RunFrames(2);
    EXPECT_GT(tagged, stopped);

    const std::vector<std::pair<bool, bool>> expected = {
        {true, false}, {true, true}, {false, true}};
    EXPECT_EQ(a.calls, expected);
    EXPECT_EQ(b.calls, expected);
}

TEST_F(GameStateManagerTest, ThirteenFastFramesMarkTheDeviceAndThenEveryFrameSleeps)
{
    Engine::Time::SetTargetFrameRate(30);
    auto fastClock = std::make_unique<Engine::VirtualClock>(1.0 / 60.0);
    // Ownership moves to Time below, so a raw pointer is kept for reading the sleep counters.
    Engine::VirtualClock* clock = fastClock.get();
    Engine::Time::SetClock(std::move(fastClock));

    Engine::World::RunFrames(12);
    EXPECT_FALSE(gsm->fastDevice());
    EXPECT_EQ(clock->sleepCount(), 0u);

    // A frame slower than the target rate is not fast and restarts the count.
    auto slowClock = std::make_unique<Engine::VirtualClock>(1.0 / 25.0);
    // 1/25 s is 40 ms, longer than the 33.3 ms of the 30 fps target. Without this reset, the 12
    // frames before and the 12 after would together pass the threshold of 13.
    Engine::Time::SetClock(std::move(slowClock));
    Engine::World::Step();
    EXPECT_EQ(gsm->fastConsecutiveFrames(), 0);

    fastClock = std::make_unique<Engine::VirtualClock>(1.0 / 60.0);
    clock = fastClock.get();
    Engine::Time::SetClock(std::move(fastClock));
    Engine::World::RunFrames(12);
    EXPECT_FALSE(gsm->fastDevice());
    // The thirteenth fast frame in a row sets the mark and already sleeps 2 ms itself.
    Engine::World::Step();
    EXPECT_TRUE(gsm->fastDevice());
    EXPECT_EQ(clock->sleepCount(), 1u);
    EXPECT_DOUBLE_EQ(clock->totalSlept(), 0.002);

    // Slow frames keep the mark, and each one sleeps.
    auto slowAgain = std::make_unique<Engine::VirtualClock>(1.0 / 20.0);
    // The new clock counts from zero, so three frames of 50 ms must give exactly three sleeps.
    clock = slowAgain.get();
    Engine::Time::SetClock(std::move(slowAgain));
    Engine::World::RunFrames(3);
    EXPECT_TRUE(gsm->fastDevice());
    EXPECT_EQ(clock->sleepCount(), 3u);
}

}  // namespace
