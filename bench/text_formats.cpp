// Throughput of the text readers and the JSON writer on realistic inputs, each against a
// reference library on the same text: the tokenizer and tree builder on server replies of
// 3 KB and 1 MiB (targets: 5x nlohmann::json's parse, a third of simdjson's DOM parse), the
// JSON writer on the requests a chapter-0 run of `holdout play` sent (target 500 MB/s; the
// older made-up request stays beside it), the CSV reader on a 10,000-row table read
// by column name as the table readers do (target: at least libcsv). The tree benchmark also
// counts the allocations one tree makes through operator new (its node block comes from
// malloc, one more).

#include <benchmark/benchmark.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#ifdef HOLDOUT_HAVE_SIMDJSON
#include <simdjson.h>
#endif
#ifdef HOLDOUT_HAVE_LIBCSV
#include <csv.h>
#endif

#include "foundation/Json.h"
#include "foundation/Parse.h"
#include "foundation/ParseCsv.h"
#include "platform/json/Json.h"
#include "HoldoutPaths.h"

namespace
{
// Counted only while `counting` is set, so the measured loops pay nothing for it.
std::atomic<bool> counting{false};
std::atomic<std::size_t> allocations{0};
}  // namespace

// The replacement pair below is matched; GCC flags the free() once it inlines both ends.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n)
{
    if (counting.load(std::memory_order_relaxed))
    {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (void* p = std::malloc(n == 0 ? 1 : n))
    {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop

namespace
{
// A reply as the server frames it: the command's index and clock, then the payload with the
// record's sections as its direct members, written by the server's JSON library (UTF-8 text
// raw, not escaped).
std::string MakeReply(std::size_t targetBytes)
{
    nlohmann::json payload = nlohmann::json::object();
    payload["fullSync"] = true;
    payload["resetCount"] = 0;
    std::size_t bytes = 0;
    for (int s = 0; bytes < targetBytes; ++s)
    {
        nlohmann::json section = nlohmann::json::object();
        section["cash"] = 1500 + s;
        section["xp"] = 12.75 * s;
        section["name"] = "Player \xC3\xA9 name " + std::to_string(s);
        nlohmann::json chapters = nlohmann::json::array();
        for (int k = 0; k < 8; ++k)
        {
            chapters.push_back({{"id", k}, {"stars", k % 4}, {"done", k % 2 == 0}});
        }
        section["chapters"] = std::move(chapters);
        bytes += section.dump().size() + 16;
        payload["section_" + std::to_string(s)] = std::move(section);
    }
    const nlohmann::json reply = {
        {"index", 42}, {"ts", std::int64_t{1700000000123}}, {"payload", std::move(payload)}};
    return reply.dump();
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

// The typical command reply (about 3 KB) and a full record (1 MiB).
const std::string& Reply(std::int64_t bytes)
{
    static const std::string small = MakeReply(3u << 10);
    static const std::string large = MakeReply(1u << 20);
    return bytes <= (3 << 10) ? small : large;
}

std::size_t CountNodes(const Kv4::ParseNode::List& list)
{
    std::size_t n = list.size();
    for (const auto& node : list)
    {
        n += CountNodes(node.Children());
    }
    return n;
}

std::size_t CountLists(const Kv4::ParseNode::List& list)
{
    std::size_t n = 0;
    for (const auto& node : list)
    {
        n += node.IsList() ? 1 + CountLists(node.Children()) : 0;
    }
    return n;
}

void BM_TreeOfReply(benchmark::State& state)
{
    const std::string& reply = Reply(state.range(0));
    (void)Kv4::Parse::Tree(reply);  // grows the reused scratch areas
    allocations = 0;
    counting = true;
    {
        auto tree = Kv4::Parse::Tree(reply);
        counting = false;
        const std::size_t used = allocations.load();
        const std::size_t nodes = CountNodes(tree);
        const std::size_t lists = CountLists(tree);
        state.counters["nodes"] = static_cast<double>(nodes);
        state.counters["lists"] = static_cast<double>(lists);
        // The tree's storage is a few blocks, however many nodes and lists it holds.
        state.counters["allocs_per_tree"] = static_cast<double>(used);
    }
    for (auto _ : state)
    {
        auto tree = Kv4::Parse::Tree(reply);
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_TreeOfReply)->Arg(3 << 10)->Arg(1 << 20);

void BM_NlohmannParseOfReply(benchmark::State& state)
{
    const std::string& reply = Reply(state.range(0));
    for (auto _ : state)
    {
        auto doc = nlohmann::json::parse(reply);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_NlohmannParseOfReply)->Arg(3 << 10)->Arg(1 << 20);

#ifdef HOLDOUT_HAVE_SIMDJSON
void BM_SimdjsonDomParseOfReply(benchmark::State& state)
{
    const simdjson::padded_string padded(Reply(state.range(0)));
    simdjson::dom::parser parser;
    for (auto _ : state)
    {
        simdjson::dom::element doc;
        if (parser.parse(padded).get(doc) != simdjson::SUCCESS)
        {
            state.SkipWithError("simdjson could not parse the reply");
            break;
        }
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * padded.size()));
}
BENCHMARK(BM_SimdjsonDomParseOfReply)->Arg(3 << 10)->Arg(1 << 20);
#endif

// A typical request; the item names are made before the timing, as the caller holds them.
void BM_JsonWriterRequest(benchmark::State& state)
{
    std::vector<std::string> items;
    for (int k = 0; k < 16; ++k)
    {
        items.push_back("item_name_" + std::to_string(k));
    }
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
                j.Value(items[static_cast<std::size_t>(k)]).Value(k * 3);
            }
            j.EndArray();
        }
        j.Name("stats")
            .BeginObject()
            .Name("accuracy")
            .Value(0.8125)
            .Name("kills")
            .Value(std::int64_t{1234567});
        j.Name("time").Value(93.41).EndObject();
        j.EndObject().EndObject().EndObject();
        bytes += j.ToString().size();
        benchmark::DoNotOptimize(j.ToString().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_JsonWriterRequest);

// The same request held as nlohmann::json and serialised: the yardstick in the same run.
void BM_NlohmannDumpRequest(benchmark::State& state)
{
    nlohmann::json inventory = nlohmann::json::array();
    for (int k = 0; k < 16; ++k)
    {
        inventory.push_back("item_name_" + std::to_string(k));
        inventory.push_back(k * 3);
    }
    // nlohmann keeps one member per name; four differently named copies keep the size.
    nlohmann::json sections = nlohmann::json::object();
    for (int s = 0; s < 4; ++s)
    {
        sections["inventory" + std::to_string(s)] = inventory;
    }
    sections["stats"] = {{"accuracy", 0.8125}, {"kills", 1234567}, {"time", 93.41}};
    const nlohmann::json request = {{"index", 17},
                                    {"id", "kv4sync"},
                                    {"payload",
                                     {{"_custom", {{"chapter", 3}, {"score", 1234.5}}},
                                      {"user", "a1b2c3d4e5f6"},
                                      {"sections", sections}}}};
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        const std::string text = request.dump();
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_NlohmannDumpRequest);

// The same request as the server's value tree, written by Json::Serialize: the server writes a
// reply and the cells a command sets this way; the line above is its yardstick.
void BM_ValueTreeSerializeRequest(benchmark::State& state)
{
    Json::Value inventory = Json::Value::MakeArray();
    for (int k = 0; k < 16; ++k)
    {
        inventory.Append("item_name_" + std::to_string(k));
        inventory.Append(k * 3);
    }
    Json::Value sections = Json::Value::MakeObject();
    for (int s = 0; s < 4; ++s)
    {
        sections.Set("inventory" + std::to_string(s), inventory);
    }
    Json::Value stats = Json::Value::MakeObject();
    stats.Set("accuracy", 0.8125);
    stats.Set("kills", 1234567);
    stats.Set("time", 93.41);
    sections.Set("stats", std::move(stats));
    Json::Value custom = Json::Value::MakeObject();
    custom.Set("chapter", 3);
    custom.Set("score", 1234.5);
    Json::Value payload = Json::Value::MakeObject();
    payload.Set("_custom", std::move(custom));
    payload.Set("user", "a1b2c3d4e5f6");
    payload.Set("sections", std::move(sections));
    Json::Value request = Json::Value::MakeObject();
    request.Set("index", 17);
    request.Set("id", "kv4sync");
    request.Set("payload", std::move(payload));
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        const std::string text = Json::Serialize(request);
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ValueTreeSerializeRequest);

// The command payloads a `holdout play` run of chapter 0 sent (requests/chapter0_requests.tsv:
// the command, a tab, the payload), held as the calls that write them, so that the writer does
// the client's work: mostly short names, ids and numbers, and the saved game as one long text
// full of quotes to escape.
struct WriterCall
{
    enum Kind : std::uint8_t
    {
        BeginObject,
        EndObject,
        BeginArray,
        EndArray,
        Name,
        Text,
        Integer,
        Real,
        Boolean,
        Null,
    };
    Kind kind;
    std::string text;
    std::int64_t integer = 0;
    double real = 0;
};

void Flatten(const nlohmann::ordered_json& v, std::vector<WriterCall>& out)
{
    using K = WriterCall::Kind;
    switch (v.type())
    {
        case nlohmann::json::value_t::object:
            out.push_back({K::BeginObject, {}});
            for (const auto& [name, member] : v.items())
            {
                out.push_back({K::Name, name});
                Flatten(member, out);
            }
            out.push_back({K::EndObject, {}});
            break;
        case nlohmann::json::value_t::array:
            out.push_back({K::BeginArray, {}});
            for (const auto& element : v)
            {
                Flatten(element, out);
            }
            out.push_back({K::EndArray, {}});
            break;
        case nlohmann::json::value_t::string:
            out.push_back({K::Text, v.get<std::string>()});
            break;
        case nlohmann::json::value_t::boolean:
            out.push_back({K::Boolean, {}, v.get<bool>() ? 1 : 0});
            break;
        case nlohmann::json::value_t::number_float:
            out.push_back({K::Real, {}, 0, v.get<double>()});
            break;
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
            out.push_back({K::Integer, {}, v.get<std::int64_t>()});
            break;
        default:
            out.push_back({K::Null, {}});
    }
}

struct ClientRequests
{
    std::vector<nlohmann::ordered_json> values;
    std::vector<std::vector<WriterCall>> calls;
    std::size_t bytes = 0;
};

const ClientRequests& Requests()
{
    static const ClientRequests requests = []
    {
        ClientRequests r;
        std::ifstream in(HOLDOUT_SOURCE_DIR "/bench/requests/chapter0_requests.tsv");
        std::string line;
        while (std::getline(in, line))
        {
            const auto tab = line.find('\t');
            if (tab == std::string::npos)
            {
                continue;
            }
            r.values.push_back(nlohmann::ordered_json::parse(line.substr(tab + 1)));
            r.calls.emplace_back();
            Flatten(r.values.back(), r.calls.back());
            r.bytes += line.size() - tab - 1;
        }
        return r;
    }();
    return requests;
}

void Write(Kv4::Json& j, const std::vector<WriterCall>& calls)
{
    for (const WriterCall& c : calls)
    {
        switch (c.kind)
        {
            case WriterCall::BeginObject:
                j.BeginObject();
                break;
            case WriterCall::EndObject:
                j.EndObject();
                break;
            case WriterCall::BeginArray:
                j.BeginArray();
                break;
            case WriterCall::EndArray:
                j.EndArray();
                break;
            case WriterCall::Name:
                j.Name(c.text);
                break;
            case WriterCall::Text:
                j.Value(c.text);
                break;
            case WriterCall::Integer:
                j.Value(c.integer);
                break;
            case WriterCall::Real:
                j.Value(c.real);
                break;
            case WriterCall::Boolean:
                j.Value(c.integer != 0);
                break;
            case WriterCall::Null:
                j.Null();
                break;
        }
    }
}

// Each request into one reused writer, as the messenger hands its builders out again.
void BM_JsonWriterClientRequests(benchmark::State& state)
{
    const ClientRequests& requests = Requests();
    if (requests.calls.empty())
    {
        state.SkipWithError("no captured requests");
        return;
    }
    Kv4::Json j;
    std::size_t bytes = 0;
    std::size_t same = 0;
    for (const auto& calls : requests.calls)
    {
        j.Clear();
        Write(j, calls);
        same += j.ToString() == requests.values[&calls - requests.calls.data()].dump() ? 1 : 0;
    }
    for (auto _ : state)
    {
        for (const auto& calls : requests.calls)
        {
            j.Clear();
            Write(j, calls);
            bytes += j.ToString().size();
            benchmark::DoNotOptimize(j.ToString().data());
        }
    }
    state.counters["requests"] = static_cast<double>(requests.calls.size());
    state.counters["same_text"] = static_cast<double>(same);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_JsonWriterClientRequests);

void BM_NlohmannDumpClientRequests(benchmark::State& state)
{
    const ClientRequests& requests = Requests();
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        for (const auto& value : requests.values)
        {
            const std::string text = value.dump();
            bytes += text.size();
            benchmark::DoNotOptimize(text.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_NlohmannDumpClientRequests);

const std::string& Table()
{
    static const std::string table = MakeTable(10000);
    return table;
}

// The table's columns read in order with the typed calls, the same conversions the libcsv
// benchmark makes.
void BM_CsvTable(benchmark::State& state)
{
    const std::string& table = Table();
    for (auto _ : state)
    {
        double sum = 0;
        Kv4::Parse::CsvText(table, nullptr,
                            [&](Kv4::ParseCsv& csv)
                            {
                                while (!csv.done())
                                {
                                    sum += static_cast<double>(csv.ReadString().size());
                                    sum += static_cast<double>(csv.ReadString().size());
                                    sum += csv.ReadFloat(0);
                                    sum += csv.ReadInt(0);
                                    sum += csv.ReadFloat(0);
                                    sum += csv.ReadInt(0);
                                    sum += static_cast<double>(csv.ReadString().size());
                                }
                            });
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * table.size()));
}
BENCHMARK(BM_CsvTable);

// As the game's table readers do it: one field per header column, chosen by its name.
void BM_CsvTableByColumnName(benchmark::State& state)
{
    const std::string& table = Table();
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
BENCHMARK(BM_CsvTableByColumnName);

#ifdef HOLDOUT_HAVE_LIBCSV
// libcsv hands over each field's bytes; the row reader converts them as the table reader does
// (numbers for the numeric columns, an owned string for the others).
struct CsvRows
{
    int column = 0;
    bool header = true;
    double sum = 0;
};

double ToNumber(const char* p, std::size_t n)
{
    double v = 0;
    std::from_chars(p, p + n, v);
    return v;
}

void OnField(void* field, std::size_t n, void* data)
{
    auto& rows = *static_cast<CsvRows*>(data);
    const char* p = static_cast<const char*>(field);
    const int column = rows.column++;
    if (rows.header)
    {
        return;
    }
    if (column == 2 || column == 4)
    {
        rows.sum += static_cast<float>(ToNumber(p, n));
    }
    else if (column == 3 || column == 5)
    {
        std::int32_t v = 0;
        std::from_chars(p, p + n, v);
        rows.sum += v;
    }
    else
    {
        rows.sum += static_cast<double>(std::string(p, n).size());
    }
}

void OnRow(int, void* data)
{
    auto& rows = *static_cast<CsvRows*>(data);
    rows.column = 0;
    rows.header = false;
}

void RunLibcsv(benchmark::State& state, bool convert)
{
    const std::string& table = Table();
    csv_parser parser;
    if (csv_init(&parser, CSV_APPEND_NULL) != 0)
    {
        state.SkipWithError("csv_init failed");
        return;
    }
    for (auto _ : state)
    {
        CsvRows rows;
        csv_parse(&parser, table.data(), table.size(), convert ? OnField : nullptr, OnRow, &rows);
        csv_fini(&parser, convert ? OnField : nullptr, OnRow, &rows);
        benchmark::DoNotOptimize(rows.sum);
    }
    csv_free(&parser);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * table.size()));
}

void BM_LibcsvTable(benchmark::State& state)
{
    RunLibcsv(state, true);
}
BENCHMARK(BM_LibcsvTable);

// The field split alone, with no conversion.
void BM_LibcsvTableSplitOnly(benchmark::State& state)
{
    RunLibcsv(state, false);
}
BENCHMARK(BM_LibcsvTableSplitOnly);
#endif
}  // namespace
