// Player-text checks on hostile 100,000-character inputs; each must return within 1 ms.

#include <benchmark/benchmark.h>

#include <string>

#include "foundation/RegexHelper.h"
#include "platform/engine/Console.h"

namespace
{
// The texts are built on the first call and kept, and callers fetch theirs before the timed loop,
// so building them is not measured. Kinds 0 to 2 have their own case; 3 falls to the default.
const std::string& Hostile(int kind)
{
    static const std::string letters(100000, 'a');
    // The differing character comes last, so a matcher accepts 99,999 letters before it can fail,
    // the position where backtracking costs most.
    static const std::string lettersThenBad = std::string(99999, 'a') + "~";
    static const std::string spaced = []
    {
        std::string s;
        // Two characters a turn: 50,000 turns end at exactly 100,000.
        while (s.size() < 100000)
        {
            s += "a ";
        }
        return s;
    }();
    // No '<' here is ever closed, so a search that scans for '>' from each one could run to the
    // end every time, quadratic in the length.
    static const std::string opens(100000, '<');
    switch (kind)
    {
        case 0:
            return letters;
        case 1:
            return lettersThenBad;
        case 2:
            return spaced;
        default:
            return opens;
    }
}

void Quiet()
{
    Engine::Console::SetQuiet(true);
}

void BM_NickName(benchmark::State& state)
{
    Quiet();
    const std::string& text = Hostile(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(RegexHelper::IsValidNickName(text, false));
    }
}
BENCHMARK(BM_NickName)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_ClanTexts(benchmark::State& state)
{
    Quiet();
    const std::string& text = Hostile(static_cast<int>(state.range(0)));
    // One iteration runs all three checks, so the reported time is their sum.
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(RegexHelper::IsValidClanTag(text));
        benchmark::DoNotOptimize(RegexHelper::IsValidDescription(text));
        benchmark::DoNotOptimize(RegexHelper::IsValidMOTD(text));
    }
}
BENCHMARK(BM_ClanTexts)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// The longest text that is matched at all: the worst case the bound lets through.
void BM_NickNameAtTheLengthBound(benchmark::State& state)
{
    Quiet();
    std::string nick;
    // Adds a pair only while it still fits, so the text never passes the bound; an odd bound such
    // as 101 would leave it at 100.
    while (nick.size() + 2 <= RegexHelper::kMaxCheckedLength)
    {
        nick += "a ";
    }
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(RegexHelper::IsValidNickName(nick, false));
    }
}
BENCHMARK(BM_NickNameAtTheLengthBound)->Unit(benchmark::kMicrosecond);

void BM_ReplaceTags(benchmark::State& state)
{
    Quiet();
    const std::string& text = Hostile(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        // The result is a use the optimiser must respect, so the call cannot be dropped from the
        // loop.
        benchmark::DoNotOptimize(RegexHelper::ReplaceTags(text, ""));
    }
}
BENCHMARK(BM_ReplaceTags)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
}  // namespace
