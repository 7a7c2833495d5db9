// Dataset merge and section access. Targets: a full sync of 1,000 sections (every cell kind
// the protocol carries, lists and objects included, about 510 KB) read, merged, its change
// list built and everything freed in under 5 ms, and at least 4x nlohmann's parse of it; a typed get under 50 ns. nlohmann::json's parse of the same frame runs
// beside it as the yardstick for the parse share.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "foundation/Parse.h"
#include "services/Dataset.h"

namespace
{
// The reply's section names as the server writes them: a type word and an id, a few bare
// names, in the server's (sorted) order.
std::string SectionName(int s)
{
    static const char* const kTypes[] = {"chapter", "mission", "weapon", "upgrade", "reward"};
    return std::string(kTypes[s % 5]) + "_" + std::to_string(s / 5);
}

void AddCell(std::string& text, int s, int v)
{
    text += "\"c" + std::to_string(v) + "\":";
    switch (v % 9)
    {
        case 0:
            text += std::to_string(s * 1000 + v);
            break;
        case 1:
            text += std::to_string(-v) + "." + std::to_string(s % 100 + 1);
            break;
        case 2:
            text += "\"label " + std::to_string(s) + " caf\xC3\xA9\"";
            break;
        case 3:
            text += "[" + std::to_string(s) + ",2,3,5,8,13]";
            break;
        case 4:
            text += "[\"ak\",\"m4_" + std::to_string(v) + "\",\"sniper\"]";
            break;
        case 5:
            text += "{\"gold\":" + std::to_string(s) + ",\"gems\":12,\"keys\":3}";
            break;
        case 6:
            text += "{\"name\":\"slot " + std::to_string(v) + "\",\"lvl\":4}";
            break;
        case 7:
            text += std::to_string(std::int64_t{1700000000000} + s);
            break;
        default:
            text += v % 2 == 0 ? "true" : "null";
            break;
    }
}

std::string FullSyncFrame(int sections, int cells)
{
    std::string text =
        "{\"created\":1699999000123,\"dev\":0,\"devhash\":\"a1b2c3d\","
        "\"fullSync\":true,\"reset\":0,\"resetCount\":0";
    std::vector<std::string> names;
    for (int s = 0; s < sections; ++s)
    {
        names.push_back(SectionName(s));
    }
    std::sort(names.begin(), names.end());
    // The server lists a section's cells in key order too ("c10" before "c2").
    std::vector<int> order;
    for (int v = 0; v < cells; ++v)
    {
        order.push_back(v);
    }
    std::sort(order.begin(), order.end(),
              [](int a, int b) { return "c" + std::to_string(a) < "c" + std::to_string(b); });
    for (int s = 0; s < sections; ++s)
    {
        text += ",\"" + names[static_cast<std::size_t>(s)] + "\":{";
        for (int v : order)
        {
            if (text.back() != '{')
            {
                text += ",";
            }
            AddCell(text, s, v);
        }
        text += "}";
    }
    return text + "}";
}

const std::string& Frame()
{
    static const std::string frame = FullSyncFrame(1000, 23);
    return frame;
}

// Reads the frame and merges its payload with the result and change list a command's reply
// builds for its callback, then frees all three, as a reply is handled. Answers how many
// changes the merge listed.
std::size_t ReadAndMerge(Kv4::Dataset& data, const std::string& frame)
{
    const Kv4::ParseTree tree = Kv4::Parse::Tree(frame);
    Kv4::Dataset::ResultMap result;
    std::vector<Kv4::Dataset::DataChange> changes;
    data.SyncReply(tree.front().Children(), &result, &changes);
    benchmark::DoNotOptimize(result);
    return changes.size();
}

void CheckCount(benchmark::State& state, const Kv4::Dataset& data)
{
    if (data.sectionCount() != 1000)
    {
        state.SkipWithError("the merge kept the wrong number of sections");
    }
}

void BM_FullSyncReadMergeIntoEmpty(benchmark::State& state)
{
    const std::string& frame = Frame();
    std::size_t changes = 0;
    std::size_t sections = 0;
    for (auto _ : state)
    {
        // The record is freed inside the timing: a player switch or a reset drops it so.
        auto data = std::make_unique<Kv4::Dataset>();
        changes = ReadAndMerge(*data, frame);
        sections = data->sectionCount();
        data.reset();
    }
    if (sections != 1000 || changes == 0)
    {
        state.SkipWithError("the merge kept the wrong number of sections or listed no change");
    }
    state.counters["changes"] = static_cast<double>(changes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_FullSyncReadMergeIntoEmpty)->Unit(benchmark::kMillisecond);

// The sync after every reconnection: the same record over the one already held.
void BM_FullSyncReadMergeIntoExisting(benchmark::State& state)
{
    const std::string& frame = Frame();
    Kv4::Dataset data;
    ReadAndMerge(data, frame);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ReadAndMerge(data, frame));
    }
    CheckCount(state, data);
    state.counters["frame_bytes"] = static_cast<double>(frame.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_FullSyncReadMergeIntoExisting)->Unit(benchmark::kMillisecond);

// The read alone, the share of the first benchmarks that is not the merge.
void BM_FullSyncReadOnly(benchmark::State& state)
{
    const std::string& frame = Frame();
    for (auto _ : state)
    {
        const Kv4::ParseTree tree = Kv4::Parse::Tree(frame);
        benchmark::DoNotOptimize(tree.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_FullSyncReadOnly)->Unit(benchmark::kMillisecond);

void BM_NlohmannParseOfFrame(benchmark::State& state)
{
    const std::string& frame = Frame();
    for (auto _ : state)
    {
        auto doc = nlohmann::json::parse(frame);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_NlohmannParseOfFrame)->Unit(benchmark::kMillisecond);

Kv4::ParseTree Payload(const std::string& text)
{
    const Kv4::ParseTree tree = Kv4::Parse::Tree(text);
    return tree.Part(tree.front().Children());
}

void BM_PartialSync10WithChanges(benchmark::State& state)
{
    Kv4::Dataset data;
    data.SyncReply(Payload(Frame()).List(), nullptr, nullptr);
    const std::string partial = FullSyncFrame(10, 20);
    for (auto _ : state)
    {
        const Kv4::ParseTree tree = Kv4::Parse::Tree(partial);
        std::vector<Kv4::Dataset::DataChange> changes;
        Kv4::Dataset::ResultMap result;
        data.SyncReply(tree.front().Children(), &result, &changes);
        benchmark::DoNotOptimize(changes.size());
    }
}
BENCHMARK(BM_PartialSync10WithChanges)->Unit(benchmark::kMicrosecond);

void BM_SectionTypedGet(benchmark::State& state)
{
    Kv4::Dataset data;
    data.SyncReply(Payload(FullSyncFrame(1, 20)).List(), nullptr, nullptr);
    const Kv4::DataSection& section = *data.GetSection(SectionName(0));
    std::int64_t v = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(section.Get("c9", v, 0));
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_SectionTypedGet);

void BM_SectionTypedSet(benchmark::State& state)
{
    Kv4::Dataset data;
    data.SyncReply(Payload(FullSyncFrame(1, 20)).List(), nullptr, nullptr);
    Kv4::DataSection& section = *data.GetSection(SectionName(0));
    std::int64_t n = 0;
    for (auto _ : state)
    {
        section.Set("c9", ++n);
    }
    benchmark::DoNotOptimize(section.modified);
}
BENCHMARK(BM_SectionTypedSet);

}  // namespace
