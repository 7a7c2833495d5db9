// Dataset merge and section access. Targets: a full sync of 1,000 sections with 20 values each
// merged in under 5 ms; a typed get under 50 ns.

#include <benchmark/benchmark.h>

#include <string>

#include "foundation/Parse.h"
#include "services/Dataset.h"

namespace
{
// {"fullSync":true,"sect_0":{"k0":0,"k1":1.5,"k2":"text 2",...},...}
std::string SyncText(int sections, int values, bool full)
{
    std::string text = full ? "{\"fullSync\":true" : "{\"ts\":1";
    for (int s = 0; s < sections; ++s)
    {
        text += ",\"sect_" + std::to_string(s) + "\":{";
        for (int v = 0; v < values; ++v)
        {
            if (v > 0)
            {
                text += ",";
            }
            text += "\"k" + std::to_string(v) + "\":";
            switch (v % 4)
            {
                case 0:
                    text += std::to_string(s * 100 + v);
                    break;
                case 1:
                    text += std::to_string(v) + ".5";
                    break;
                case 2:
                    text += "\"text " + std::to_string(v) + "\"";
                    break;
                default:
                    text += "[1,2,3]";
                    break;
            }
        }
        text += "}";
    }
    return text + "}";
}

Kv4::ParseNode::List Payload(const std::string& text)
{
    Kv4::ParseNode::List tree = Kv4::Parse::Tree(text);
    return tree.front().Children();
}

void BM_FullSync1000x20IntoEmpty(benchmark::State& state)
{
    const Kv4::ParseNode::List payload = Payload(SyncText(1000, 20, true));
    for (auto _ : state)
    {
        state.PauseTiming();
        auto data = std::make_unique<Kv4::Dataset>();
        state.ResumeTiming();
        data->SyncReply(payload, nullptr, nullptr);
        benchmark::DoNotOptimize(data->sectionCount());
        state.PauseTiming();
        data.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FullSync1000x20IntoEmpty)->Unit(benchmark::kMillisecond);

void BM_FullSync1000x20IntoExisting(benchmark::State& state)
{
    const Kv4::ParseNode::List payload = Payload(SyncText(1000, 20, true));
    Kv4::Dataset data;
    data.SyncReply(payload, nullptr, nullptr);
    for (auto _ : state)
    {
        data.SyncReply(payload, nullptr, nullptr);
        benchmark::DoNotOptimize(data.sectionCount());
    }
}
BENCHMARK(BM_FullSync1000x20IntoExisting)->Unit(benchmark::kMillisecond);

void BM_PartialSync10WithChanges(benchmark::State& state)
{
    Kv4::Dataset data;
    data.SyncReply(Payload(SyncText(1000, 20, true)), nullptr, nullptr);
    const Kv4::ParseNode::List payload = Payload(SyncText(10, 20, false));
    for (auto _ : state)
    {
        std::vector<Kv4::Dataset::DataChange> changes;
        Kv4::Dataset::ResultMap result;
        data.SyncReply(payload, &result, &changes);
        benchmark::DoNotOptimize(changes.size());
    }
}
BENCHMARK(BM_PartialSync10WithChanges)->Unit(benchmark::kMicrosecond);

void BM_SectionTypedGet(benchmark::State& state)
{
    Kv4::Dataset data;
    data.SyncReply(Payload(SyncText(1, 20, true)), nullptr, nullptr);
    const Kv4::DataSection& section = *data.GetSection("sect_0");
    std::int64_t v = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(section.Get("k12", v, 0));
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_SectionTypedGet);

void BM_SectionTypedSet(benchmark::State& state)
{
    Kv4::Dataset data;
    data.SyncReply(Payload(SyncText(1, 20, true)), nullptr, nullptr);
    Kv4::DataSection& section = *data.GetSection("sect_0");
    std::int64_t n = 0;
    for (auto _ : state)
    {
        section.Set("k12", ++n);
    }
    benchmark::DoNotOptimize(section.modified);
}
BENCHMARK(BM_SectionTypedSet);

}  // namespace
