// The menu front end. BM_HoldoutToPlayScreen: the shipped `holdout` on the embedded default,
// from its start to the line that shows the Play screen (target under 150 ms of wall time,
// "under_target" reads 1 when the worst run meets it), beside the anchor BM_HoldoutHelp, the
// same program started and ended without a boot. BM_PlayScreenFrame: one frame of the menu
// scene resting on its Play screen, booted in-process as `holdout` boots it (target under
// 0.2 ms and no allocation in a still frame: "allocating_frames" counts only the frames of the
// energy refresh sent every 30 s of "frame_seconds" and of its reply, while "allocs_per_frame"
// averages them over all frames), beside the anchor BM_EmptyWorldFrame, a frame of the engine
// with nothing in it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "app/GameSides.h"
#include "app/HeadlessBoot.h"
#include "app/MenuPlayer.h"
#include "bench/AllocationCount.h"
#include "frontend/Core.h"
#include "frontend/UIController.h"
#include "platform/engine/Console.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "tests/support/ChildProcess.h"

namespace
{
namespace fs = std::filesystem;

constexpr double kTargetStartSeconds = 0.15;

fs::path FreshDataFolder(const char* name)
{
    const fs::path dir =
        fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Seconds from the program's start to its first output line holding `until` (to its exit
// when `until` is empty); negative when that never came.
double TimeProgram(const std::vector<std::string>& args, const fs::path& data,
                   const std::string& until)
{
    const fs::path binary = fs::read_symlink("/proc/self/exe").parent_path() / "holdout";
    const auto start = std::chrono::steady_clock::now();
    const TestSupport::ChildProcess child = TestSupport::StartChild(binary, args, data);
    if (child.pid <= 0)
    {
        return -1;
    }
    ::close(child.console);
    double seconds = until.empty() ? 0 : -1;
    char line[4096];
    while (std::fgets(line, sizeof line, child.output) != nullptr)
    {
        if (seconds < 0 && std::string(line).find(until) != std::string::npos)
        {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                          .count();
        }
    }
    std::fclose(child.output);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    if (until.empty())
    {
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return seconds;
}

void Measure(benchmark::State& state, const std::vector<std::string>& args,
             const std::string& until)
{
    const fs::path data = FreshDataFolder("holdout-bench-menu");
    double worst = 0;
    for (auto _ : state)
    {
        const double seconds = TimeProgram(args, data, until);
        if (seconds < 0)
        {
            state.SkipWithError("the program did not show what was waited for");
            break;
        }
        worst = seconds > worst ? seconds : worst;
        state.SetIterationTime(seconds);
    }
    state.counters["worst_ms"] = worst * 1000.0;
    state.counters["under_target"] = worst < kTargetStartSeconds ? 1 : 0;
    fs::remove_all(data);
}

void BM_HoldoutToPlayScreen(benchmark::State& state)
{
    Measure(state, {}, "holdout: screen Play");
}
BENCHMARK(BM_HoldoutToPlayScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_HoldoutHelp(benchmark::State& state)
{
    Measure(state, {"--help"}, "");
}
BENCHMARK(BM_HoldoutHelp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The menu scene booted in-process on the embedded server, as `holdout` boots it, resting on
// its Play screen.
struct MenuScene
{
    Headless::Host host;
    std::optional<Headless::ServicesRun> run;
    fs::path data;

    bool Open()
    {
        data = FreshDataFolder("holdout-bench-menu-frame");
        ::setenv("HOLDOUT_DATA_DIR", data.c_str(), 1);
        Engine::Console::SetQuiet(true);
        std::optional<Input::TouchScript> touches;
        int code = 0;
        if (!Headless::StartRun({}, Engine::Random::kDefaultSeed, touches, host, code))
        {
            return false;
        }
        FE::Core::startFirstTimeTutorial = false;
        run.emplace(host.connection);
        InstallRunSides();
        if (!Headless::BootToMenu(host.maxStartSeconds))
        {
            return false;
        }
        MenuPlayer hands(0);
        return Engine::World::RunUntil(
            [&]
            {
                hands.Step(false);
                const auto* menu = Ostrel::UIComponent::UIController::instance();
                const auto* screen = menu != nullptr ? menu->activeScreen.get() : nullptr;
                return screen != nullptr && screen->isShowing() && !screen->inTransition();
            },
            60 * Headless::kFrameRate);
    }
    ~MenuScene()
    {
        run.reset();
        Headless::EndRun(0);
        host.connection.reset();
        fs::remove_all(data);
    }
};

void BM_PlayScreenFrame(benchmark::State& state)
{
    // Booted once for every run of this benchmark: a player's identity outlives its world.
    static MenuScene menu;
    static const bool open = menu.Open();
    if (!open)
    {
        state.SkipWithError("the menu did not reach its Play screen");
        return;
    }
    // A few frames to settle what the first frames of a screen do once.
    Engine::World::RunUntil([] { return false; }, 30);
    const long before = BenchAllocations::count.load();
    const float startTime = Engine::Time::time();
    long allocatingFrames = 0;
    for (auto _ : state)
    {
        const long frameStart = BenchAllocations::count.load();
        Engine::World::Step();
        allocatingFrames += BenchAllocations::count.load() != frameStart ? 1 : 0;
    }
    BenchAllocations::Report(state, before);
    // The energy refresh every 30 s of frame time (and its reply) allocates; a still frame
    // does not, so these stay a handful however long the run.
    state.counters["allocating_frames"] = static_cast<double>(allocatingFrames);
    state.counters["frame_seconds"] = static_cast<double>(Engine::Time::time() - startTime);
}
BENCHMARK(BM_PlayScreenFrame)->Unit(benchmark::kMicrosecond);

void BM_EmptyWorldFrame(benchmark::State& state)
{
    Engine::World::Reset();
    const long before = BenchAllocations::count.load();
    for (auto _ : state)
    {
        Engine::World::Step();
    }
    BenchAllocations::Report(state, before);
}
BENCHMARK(BM_EmptyWorldFrame)->Unit(benchmark::kMicrosecond);
}  // namespace
