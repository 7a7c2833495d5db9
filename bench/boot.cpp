// The boot from a fresh world to the menu scene "start" on the virtual clock, off Android (the
// road a headless run takes): the first scene loads, its boot object starts and loads the menu
// scene. Beside it, the anchor: the engine loading "start" directly, with no boot scene. The
// target is under 200 ms of wall time per boot; "under_target" reads 1 when it is met.
#include <benchmark/benchmark.h>

#include <chrono>

#include "game/AndroidBoot.h"
#include "game/GameFlowComponents.h"
#include "platform/engine/Console.h"
#include "platform/engine/Scene.h"
#include "platform/engine/World.h"

namespace
{
constexpr double kTargetSeconds = 0.2;

bool InMenu()
{
    return Engine::SceneManager::GetActiveScene().name() == FE::AndroidBoot::kNextScene;
}

void RunToMenu(benchmark::State& state, std::string_view firstScene)
{
    Engine::Console::SetQuiet(true);
    GameFlow::RegisterComponentTypes();
    double worst = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        Engine::World::Reset();
        Engine::SceneManager::LoadScene(firstScene);
        if (!Engine::World::RunUntil(&InMenu, 300))
        {
            state.SkipWithError("the menu scene was not reached");
            break;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        worst = seconds > worst ? seconds : worst;
    }
    state.counters["worst_ms"] = worst * 1000.0;
    state.counters["under_target"] = worst < kTargetSeconds ? 1 : 0;
    Engine::World::Reset();
}

void BM_BootToMenu(benchmark::State& state)
{
    RunToMenu(state, FE::AndroidBoot::kBootScene);
}
BENCHMARK(BM_BootToMenu)->Unit(benchmark::kMillisecond);

void BM_LoadMenuDirectly(benchmark::State& state)
{
    RunToMenu(state, FE::AndroidBoot::kNextScene);
}
BENCHMARK(BM_LoadMenuDirectly)->Unit(benchmark::kMillisecond);
}  // namespace
