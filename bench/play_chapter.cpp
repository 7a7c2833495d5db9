// The first chapter of the built-in content played to its result by the shipped program,
// `holdout play`, on a fresh data folder and the embedded stand-in server: the scripted player
// plays it on the virtual clock. Target: at least 200x faster than real time (counter
// "x_real_time": the game seconds the run printed over the wall seconds it took).
// `holdout play --through 4`, every chapter in order on one player, the same way: at least
// 300x faster than real time ("won_through" is 1 when it won chapter 4, 0 when it stopped
// earlier; the game time counts either way), with a peak memory under 64 MiB ("peak_MiB": the
// program's largest resident size as the system counted it when the program exited).
// The anchors of the first chapter, in the same run: the program's start-up and exit alone
// (`holdout --stay 0`, what the chapter's wall time holds before its first frame), and the
// chapter's frames on its level with nothing in play: the Docks loaded as a chapter loads it,
// brought into play and stepped as many frames as the chapter's game time, with no zombie and
// no player. A chapter cannot be played without a player (its screens wait for a press), so
// the bare level is the frame loop's floor for the same frames; "over_bare_level" is what the
// zombies, the player, the menus and the server add to it. bench_play_frame has the same
// level's frame with and without the scripted player.
#include "HoldoutPaths.h"
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine/Console.h"
#include "platform/engine/Paths.h"
#include "platform/engine/World.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LevelInPlay.h"

namespace
{
namespace fs = std::filesystem;

struct ChapterRun
{
    bool finished = false;   // the program printed its result and exited with 0
    bool ended = false;      // the program exited by itself, with any code
    double gameSeconds = 0;  // the last game time a wave line printed
    int waves = 0;
    double wallSeconds = 0;
    double peakMiB = 0;  // the largest resident size it reached
    std::string lastLine;
};

// Runs `holdout` with `args` on a fresh data folder and reads its lines as they come.
ChapterRun PlayChapter(const std::vector<std::string>& args)
{
    const fs::path binary = fs::read_symlink("/proc/self/exe").parent_path() / "holdout";
    const fs::path dataDir =
        fs::temp_directory_path() / ("holdout-bench-chapter-" + std::to_string(::getpid()));
    fs::remove_all(dataDir);
    fs::create_directories(dataDir);

    ChapterRun run;
    const auto start = std::chrono::steady_clock::now();
    const TestSupport::ChildProcess child = TestSupport::StartChild(binary, args, dataDir);
    if (child.pid <= 0)
    {
        run.lastLine = "the program could not be started";
        return run;
    }
    ::close(child.console);
    char line[4096];
    while (std::fgets(line, sizeof line, child.output) != nullptr)
    {
        const std::string text = line;
        if (text.rfind("holdout: ", 0) == 0)
        {
            run.lastLine = text.substr(0, text.find_last_not_of('\n') + 1);
        }
        const std::size_t at = text.find("game time ");
        if (text.rfind("holdout: stage ", 0) == 0 && at != std::string::npos)
        {
            run.gameSeconds = std::atof(text.c_str() + at + 10);
            ++run.waves;
        }
    }
    std::fclose(child.output);
    int status = 0;
    rusage usage{};
    ::wait4(child.pid, &status, 0, &usage);
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // reported in KiB
    run.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ended = WIFEXITED(status);
    run.finished = run.ended && WEXITSTATUS(status) == 0;
    fs::remove_all(dataDir);
    return run;
}

ChapterRun TimeChapter(benchmark::State& state, const std::vector<std::string>& args,
                       bool mustWin = true)
{
    ChapterRun run;
    for (auto _ : state)
    {
        run = PlayChapter(args);
    }
    if (mustWin ? !run.finished : !run.ended || run.waves == 0)
    {
        state.SkipWithError(("the chapter did not reach its result: " + run.lastLine).c_str());
        return run;
    }
    state.counters["game_seconds"] = run.gameSeconds;
    state.counters["waves"] = run.waves;
    state.counters["x_real_time"] = run.wallSeconds > 0 ? run.gameSeconds / run.wallSeconds : 0;
    state.counters["peak_MiB"] = run.peakMiB;
    return run;
}

// Wall seconds of `frames` frames of `map` in play with nothing in it; negative when the
// level did not come into play.
double BareLevelSeconds(const std::string& map, int frames)
{
    Engine::Console::SetQuiet(true);
    Engine::World::Reset();
    Engine::SetAssetsFolder(HOLDOUT_DEFAULT_ASSETS_DIR);
    TestSupport::LevelInPlay level;
    if (!TestSupport::LevelInPlay::Enter(map))
    {
        return -1;
    }
    const auto start = std::chrono::steady_clock::now();
    Engine::World::RunFrames(frames);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Engine::World::Reset();
    return seconds;
}

void BM_FirstChapterByTheScriptedPlayer(benchmark::State& state)
{
    const ChapterRun run = TimeChapter(state, {"play", "--chapter", "0", "--seed", "1"});
    if (!run.finished)
    {
        return;
    }
    const ChapterRun startUp = PlayChapter({"--stay", "0"});
    const double bare = BareLevelSeconds("Docks", static_cast<int>(run.gameSeconds * 30.0));
    if (!startUp.finished || bare <= 0)
    {
        state.SkipWithError("an anchor did not run");
        return;
    }
    state.counters["start_up_seconds"] = startUp.wallSeconds;
    state.counters["start_up_peak_MiB"] = startUp.peakMiB;
    state.counters["bare_level_seconds"] = bare;
    state.counters["over_bare_level"] = (run.wallSeconds - startUp.wallSeconds) / bare;
}
BENCHMARK(BM_FirstChapterByTheScriptedPlayer)->Unit(benchmark::kSecond)->Iterations(1);

void BM_ThroughChapter4ByTheScriptedPlayer(benchmark::State& state)
{
    const ChapterRun run = TimeChapter(state, {"play", "--through", "4", "--seed", "1"}, false);
    state.counters["won_through"] = run.finished ? 1 : 0;
}
BENCHMARK(BM_ThroughChapter4ByTheScriptedPlayer)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
