// Throughput of the text readers and the JSON writer on realistic inputs: the tokenizer and
// tree builder on a 1 MiB reply of dataset sections (against nlohmann::json's parser on the
// same text), the JSON writer on a typical request, the CSV reader on a 10,000-row table.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "foundation/Json.h"
#include "foundation/Parse.h"
#include "foundation/ParseCsv.h"

namespace
{
std::string MakeReply(std::size_t targetBytes)
{
    Kv4::Json j;
    j.BeginObject().Name("index").Value(42).Name("ts").Value(std::int64_t{1700000000123});
    j.Name("payload").BeginObject().Name("sections").BeginObject();
    for (int s = 0; j.ToString().size() < targetBytes; ++s)
    {
        j.Name("section_" + std::to_string(s)).BeginObject();
        j.Name("cash").Value(1500 + s).Name("xp").Value(12.75 * s).Name("name").Value(
            "Player \xC3\xA9 name " + std::to_string(s));
        j.Name("chapters").BeginArray();
        for (int k = 0; k < 8; ++k)
        {
            j.BeginObject().Name("id").Value(k).Name("stars").Value(k % 4).Name("done").Value(
                k % 2 == 0);
            j.EndObject();
        }
        j.EndArray().EndObject();
    }
    j.EndObject().EndObject().EndObject();
    return j.ToString();
}

std::string MakeTable(int rows)
{
    std::string t = "id,name,damage,clip,rate,available,description\n";
    for (int r = 0; r < rows; ++r)
    {
        t += "rifle_" + std::to_string(r) + ",\"Rifle " + std::to_string(r) + "\"," +
             std::to_string(10 + r % 50) + "." + std::to_string(r % 10) + "," +
             std::to_string(r % 40) + ",-1.5,1,some plain text with spaces\n";
    }
    return t;
}

const std::string& Reply()
{
    static const std::string reply = MakeReply(1u << 20);
    return reply;
}

void BM_TreeOfReply(benchmark::State& state)
{
    const std::string& reply = Reply();
    for (auto _ : state)
    {
        auto tree = Kv4::Parse::Tree(reply);
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_TreeOfReply);

void BM_NlohmannParseOfReply(benchmark::State& state)
{
    const std::string& reply = Reply();
    for (auto _ : state)
    {
        auto doc = nlohmann::json::parse(reply);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_NlohmannParseOfReply);

void BM_JsonWriterRequest(benchmark::State& state)
{
    Kv4::Json j;
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        j.Clear();
        j.BeginObject().Name("index").Value(17).Name("id").Value("kv4sync").Name("payload");
        j.BeginObject().Name("_custom").BeginObject().Name("chapter").Value(3).Name("score").Value(
            1234.5);
        j.EndObject().Name("user").Value("a1b2c3d4e5f6").Name("sections").BeginObject();
        for (int s = 0; s < 4; ++s)
        {
            j.Name("inventory").BeginArray();
            for (int k = 0; k < 16; ++k)
            {
                j.Value("item_name_" + std::to_string(k)).Value(k * 3);
            }
            j.EndArray();
        }
        j.EndObject().EndObject().EndObject();
        bytes += j.ToString().size();
        benchmark::DoNotOptimize(j.ToString().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_JsonWriterRequest);

void BM_CsvTable(benchmark::State& state)
{
    const std::string table = MakeTable(10000);
    for (auto _ : state)
    {
        double sum = 0;
        Kv4::Parse::CsvText(table, nullptr,
                            [&](Kv4::ParseCsv& csv)
                            {
                                while (!csv.done())
                                {
                                    csv.ReadAll(
                                        [&](const std::string& column)
                                        {
                                            if (column == "damage" || column == "rate")
                                            {
                                                sum += csv.ReadFloat(0);
                                            }
                                            else if (column == "clip" || column == "available")
                                            {
                                                sum += csv.ReadInt(0);
                                            }
                                            else
                                            {
                                                sum += static_cast<double>(csv.ReadString().size());
                                            }
                                        });
                                }
                            });
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * table.size()));
}
BENCHMARK(BM_CsvTable);
}  // namespace
