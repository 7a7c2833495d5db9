// The CSV reader on every shipped table (assets/tables), the widest first (the argument is the
// table's place in that order, the label its file), read as the table readers read: one field
// per header column by name, numbers converted for the numeric columns, an owned string for the
// others. The anchor, libcsv, splits the same table and converts the same fields in the same
// run, its parser set up and freed in every read as ours is, and BM_CsvAgainstLibcsv times the
// two in alternating rounds for a ratio that holds under load. Target: ours at least libcsv on
// every table. Built only where libcsv is installed.
#include "HoldoutPaths.h"
#include <benchmark/benchmark.h>

#ifdef HOLDOUT_HAVE_LIBCSV

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <csv.h>

#include "foundation/Parse.h"
#include "foundation/ParseCsv.h"

namespace
{
namespace fs = std::filesystem;

enum class Kind : std::uint8_t
{
    Int,
    Float,
    Text
};

struct Table
{
    std::string name;
    std::string text;
    std::vector<Kind> kinds;  // per column, from every row's field
};

template <class T>
bool Whole(const std::string& field, T& v)
{
    const char* end = field.data() + field.size();
    const auto r = std::from_chars(field.data(), end, v);
    return r.ec == std::errc() && r.ptr == end;
}

// The table split by libcsv, one vector of fields per row.
std::vector<std::vector<std::string>> Split(const std::string& text)
{
    struct Rows
    {
        std::vector<std::vector<std::string>> rows{1};
    } rows;
    csv_parser parser;
    csv_init(&parser, 0);
    const auto field = [](void* p, std::size_t n, void* data)
    { static_cast<Rows*>(data)->rows.back().emplace_back(static_cast<const char*>(p), n); };
    const auto row = [](int, void* data) { static_cast<Rows*>(data)->rows.emplace_back(); };
    csv_parse(&parser, text.data(), text.size(), field, row, &rows);
    csv_fini(&parser, field, row, &rows);
    csv_free(&parser);
    rows.rows.pop_back();
    return rows.rows;
}

// A column is numeric when every non-empty field below the header is a whole number.
std::vector<Kind> Kinds(const std::vector<std::vector<std::string>>& rows)
{
    std::vector<Kind> kinds(rows.empty() ? 0 : rows[0].size(), Kind::Int);
    for (std::size_t r = 1; r < rows.size(); ++r)
    {
        for (std::size_t c = 0; c < rows[r].size() && c < kinds.size(); ++c)
        {
            const std::string& f = rows[r][c];
            std::int32_t i = 0;
            double d = 0;
            if (f.empty() || kinds[c] == Kind::Text || (kinds[c] == Kind::Int && Whole(f, i)))
            {
                continue;
            }
            kinds[c] = Whole(f, d) ? Kind::Float : Kind::Text;
        }
    }
    return kinds;
}

const std::vector<Table>& Tables()
{
    static const std::vector<Table> tables = []
    {
        std::vector<Table> out;
        for (const auto& entry :
             fs::directory_iterator(fs::path(HOLDOUT_DEFAULT_ASSETS_DIR) / "tables"))
        {
            if (entry.path().extension() != ".csv")
            {
                continue;
            }
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            Table t{entry.path().filename().string(), text.str(), {}};
            t.kinds = Kinds(Split(t.text));
            out.push_back(std::move(t));
        }
        std::sort(out.begin(), out.end(),
                  [](const Table& a, const Table& b)
                  {
                      return a.kinds.size() != b.kinds.size() ? a.kinds.size() > b.kinds.size()
                                                              : a.name < b.name;
                  });
        return out;
    }();
    return tables;
}

void AllTables(benchmark::internal::Benchmark* b)
{
    // Read here, as the benchmarks are registered, so that no timing holds the files' reading.
    for (std::size_t i = 0; i < Tables().size(); ++i)
    {
        b->Arg(static_cast<std::int64_t>(i));
    }
}

const Table& TableOf(benchmark::State& state)
{
    const Table& t = Tables()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(t.name + " (" + std::to_string(t.kinds.size()) + " columns)");
    return t;
}

// One read of the table as the table readers do; answers a sum of what was read.
double ReadOurs(const Table& t)
{
    double sum = 0;
    Kv4::Parse::CsvText(t.text, nullptr,
                        [&](Kv4::ParseCsv& csv)
                        {
                            while (!csv.done())
                            {
                                std::size_t k = 0;
                                csv.ReadAll(
                                    [&](const std::string&)
                                    {
                                        switch (t.kinds[k++])
                                        {
                                        case Kind::Int:
                                            sum += csv.ReadInt(0);
                                            break;
                                        case Kind::Float:
                                            sum += csv.ReadFloat(0);
                                            break;
                                        case Kind::Text:
                                            sum += static_cast<double>(csv.ReadString().size());
                                            break;
                                        }
                                    });
                            }
                        });
    return sum;
}

void BM_CsvShippedTable(benchmark::State& state)
{
    const Table& t = TableOf(state);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ReadOurs(t));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.text.size()));
}
BENCHMARK(BM_CsvShippedTable)->Apply(AllTables);

struct Converted
{
    const std::vector<Kind>* kinds = nullptr;
    std::size_t column = 0;
    bool header = true;
    double sum = 0;
};

void OnField(void* p, std::size_t n, void* data)
{
    auto& rows = *static_cast<Converted*>(data);
    const char* s = static_cast<const char*>(p);
    const std::size_t column = rows.column++;
    if (rows.header || column >= rows.kinds->size())
    {
        return;
    }
    switch ((*rows.kinds)[column])
    {
    case Kind::Int:
    {
        std::int32_t v = 0;
        std::from_chars(s, s + n, v);
        rows.sum += v;
        break;
    }
    case Kind::Float:
    {
        float v = 0;
        std::from_chars(s, s + n, v);
        rows.sum += v;
        break;
    }
    case Kind::Text:
        rows.sum += static_cast<double>(std::string(s, n).size());
        break;
    }
}

void OnRow(int, void* data)
{
    auto& rows = *static_cast<Converted*>(data);
    rows.column = 0;
    rows.header = false;
}

// One read as ours is read: the parser is set up and freed inside the read, as our reader
// sets up its buffers and header for every table it reads.
double ReadLibcsv(const Table& t)
{
    csv_parser parser;
    if (csv_init(&parser, CSV_APPEND_NULL) != 0)
    {
        return -1;
    }
    Converted rows;
    rows.kinds = &t.kinds;
    csv_parse(&parser, t.text.data(), t.text.size(), OnField, OnRow, &rows);
    csv_fini(&parser, OnField, OnRow, &rows);
    csv_free(&parser);
    return rows.sum;
}

void BM_LibcsvShippedTable(benchmark::State& state)
{
    const Table& t = TableOf(state);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ReadLibcsv(t));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.text.size()));
}
BENCHMARK(BM_LibcsvShippedTable)->Apply(AllTables);

// The two readers one after the other in every round, the order swapped each round, so that
// a load on the machine falls on both alike; the counters are the medians of the rounds'
// times in microseconds and the median of the rounds' ratios (libcsv's time over ours: at
// least 1 meets the target). The reported time is the two reads together.
void BM_CsvAgainstLibcsv(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const Table& t = TableOf(state);
    // Each sample covers enough reads to stand well above the clock's resolution.
    const int reads = std::max<int>(1, static_cast<int>(200000 / (t.text.size() + 1)));
    std::vector<double> ours;
    std::vector<double> theirs;
    std::vector<double> ratios;
    const auto time = [&](auto read)
    {
        const auto start = Clock::now();
        for (int k = 0; k < reads; ++k)
        {
            benchmark::DoNotOptimize(read());
        }
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / reads;
    };
    const auto readOurs = [&] { return ReadOurs(t); };
    const auto readTheirs = [&] { return ReadLibcsv(t); };
    for (auto _ : state)
    {
        double a = 0;
        double b = 0;
        if (ours.size() % 2 == 0)
        {
            a = time(readOurs);
            b = time(readTheirs);
        }
        else
        {
            b = time(readTheirs);
            a = time(readOurs);
        }
        ours.push_back(a);
        theirs.push_back(b);
        ratios.push_back(b / a);
    }
    const auto median = [](std::vector<double> v)
    {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    state.counters["ours_us"] = median(ours);
    state.counters["libcsv_us"] = median(theirs);
    state.counters["libcsv_over_ours"] = median(ratios);
    state.counters["rounds"] = static_cast<double>(ratios.size());
}
BENCHMARK(BM_CsvAgainstLibcsv)->Apply(AllTables)->MinTime(0.3);
}  // namespace
#endif
