// One play frame of the built-in level "Suburbs" with N zombies (the argument), the level loaded
// as a chapter loads it (splash, HUD, in-run screens, map) and brought into play by the game
// states: the scripted player looks and touches, then the world steps (states, sniper, zombies,
// van, HUD, physics, navigation). Half the zombies stand in the sniper's view, half at the far
// spawn points; none dies, so every frame carries all of them. Targets: 50 under 1 ms a frame;
// the cost grows linearly, 100 at most 2.3x of 50 and 200 at most 2.3x of 100.
// The anchors in the same run: the same frame without the player (the level with its zombies
// standing, at the same counts, held to the same growth targets), and the player's look alone.
#include "HoldoutPaths.h"
#include <benchmark/benchmark.h>

#include "app/ScriptedPlayer.h"
#include "enemies/Thief.h"
#include "game/SniperPlayer.h"
#include "platform/engine/Console.h"
#include "platform/engine/Paths.h"
#include "platform/engine/World.h"
#include "tests/support/LevelInPlay.h"

namespace
{
constexpr int kWarmUpFrames = 60;

// The level in play with its 50 zombies; false when it could not be brought there.
bool EnterWithZombies(int count)
{
    if (!TestSupport::LevelInPlay::Enter("Suburbs"))
    {
        return false;
    }
    for (int i = 0; i < count; ++i)
    {
        glm::vec3 at;
        if (i % 2 == 0)
        {
            // In view: a fan of rows of 5 places 6 degrees apart, the rows 2.5 m apart from
            // 12 m ahead (5 rows at 50 zombies).
            const int k = i / 2;
            at = TestSupport::LevelInPlay::Ahead(12.0f + 2.5f * static_cast<float>(k / 5),
                                                 -12.0f + 6.0f * static_cast<float>(k % 5));
        }
        else
        {
            at = {-40.0f + 3.0f * static_cast<float>(i % 27), 0.0f,
                  80.0f + 2.0f * static_cast<float>(i % 7)};
        }
        // Shots hit them but never kill: every frame carries all of them.
        if (TestSupport::LevelInPlay::SpawnWalker(at, 1000000000) == nullptr)
        {
            return false;
        }
    }
    Engine::World::RunFrames(kWarmUpFrames);
    return true;
}

int LivingZombies()
{
    int alive = 0;
    for (const Thief* t : Thief::thieves())
    {
        alive += t->IsAlive() ? 1 : 0;
    }
    return alive;
}

template <class Frame>
void PlayFrames(benchmark::State& state, Frame frame)
{
    Engine::Console::SetQuiet(true);
    Engine::World::Reset();
    Engine::SetAssetsFolder(HOLDOUT_DEFAULT_ASSETS_DIR);
    TestSupport::LevelInPlay level;
    if (!EnterWithZombies(static_cast<int>(state.range(0))))
    {
        state.SkipWithError("the level did not come into play");
        return;
    }
    ScriptedPlayer player(1);
    for (auto _ : state)
    {
        frame(player);
    }
    state.counters["zombies"] = LivingZombies();
    state.counters["shots"] =
        SniperPlayer::instance() != nullptr ? SniperPlayer::instance()->shotCount() : 0;
}

void BM_PlayFrame(benchmark::State& state)
{
    PlayFrames(state,
               [](ScriptedPlayer& player)
               {
                   player.Step();
                   Engine::World::Step();
               });
}
BENCHMARK(BM_PlayFrame)->Arg(10)->Arg(25)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond)->Iterations(900);

void BM_PlayFrameWithoutThePlayer(benchmark::State& state)
{
    PlayFrames(state, [](ScriptedPlayer&) { Engine::World::Step(); });
}
BENCHMARK(BM_PlayFrameWithoutThePlayer)->Arg(10)->Arg(25)->Arg(50)->Arg(100)->Arg(200)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(900);

// The player's look and touches alone, on a frame that does not move.
void BM_ScriptedPlayerLook(benchmark::State& state)
{
    PlayFrames(state, [](ScriptedPlayer& player) { player.Step(); });
}
BENCHMARK(BM_ScriptedPlayerLook)->Arg(50)->Unit(benchmark::kMicrosecond)->Iterations(900);
}  // namespace
