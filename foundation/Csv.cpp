/*
 * Writes CSV text field by field into one buffer. Every Value overload reaches Separate before it
 * writes, directly or through another overload, and _num counts the fields of the current record,
 * which decides where commas and line breaks go. Values and Transpose are built from BeginRecord
 * and Value.
 */
#include "foundation/Csv.h"

#include <algorithm>
#include <charconv>

#include "platform/engine/Invariant.h"

namespace Kv4
{
namespace CsvText
{
void AppendQuoted(std::string& out, std::string_view text)
{
    out.push_back('"');
    for (char c : text)
    {
        if (c == '"' || c == '\\')
        {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    out.push_back('"');
}

void AppendDouble(std::string& out, double value)
{
    out += Engine::Invariant::RoundTripText(value);
}
}  // namespace CsvText

void Csv::Separate()
{
    if (_num > 0)
    {
        _buf.push_back(',');
    }
    ++_num;
}

Csv& Csv::BeginRecord()
{
    // The break goes in only after a record with fields, so the text does not start with a blank
    // line and a record without fields leaves no line.
    if (_num > 0)
    {
        _buf.push_back('\n');
    }
    _num = 0;
    return *this;
}

Csv& Csv::Value(long long v)
{
    Separate();
    // The longest value, the minimum of a 64-bit integer, takes 20 characters, so the conversion
    // always fits. to_chars writes no terminator, hence the append by range.
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, v);
    _buf.append(text, result.ptr);
    return *this;
}

Csv& Csv::Value(double v)
{
    Separate();
    CsvText::AppendDouble(_buf, v);
    return *this;
}

Csv& Csv::Value(bool v)
{
    Separate();
    _buf += v ? "True" : "False";
    return *this;
}

Csv& Csv::Value(std::string_view v)
{
    Separate();
    if (!v.empty())
    {
        CsvText::AppendQuoted(_buf, v);
    }
    return *this;
}

Csv& Csv::Value(const Cell& v)
{
    struct Visitor
    {
        Csv& csv;
        void operator()(std::monostate) const { csv.Value(std::string_view()); }
        void operator()(bool b) const { csv.Value(b); }
        void operator()(std::int64_t i) const { csv.Value(static_cast<long long>(i)); }
        void operator()(double d) const { csv.Value(d); }
        void operator()(const std::string& s) const { csv.Value(std::string_view(s)); }
    };
    std::visit(Visitor{*this}, v);
    return *this;
}

Csv& Csv::Values(const Grid& grid)
{
    for (const auto& row : grid)
    {
        BeginRecord();
        for (const auto& cell : row)
        {
            Value(cell);
        }
    }
    return *this;
}

Csv& Csv::Transpose(const Grid& grid)
{
    std::size_t width = 0;
    for (const auto& row : grid)
    {
        width = std::max(width, row.size());
    }
    for (std::size_t column = 0; column < width; ++column)
    {
        BeginRecord();
        for (const auto& row : grid)
        {
            // Rows {1, 2} and {3} give "1,3" and "2,": the null cell holds the place of the
            // missing one.
            Value(column < row.size() ? row[column] : Cell{});
        }
    }
    return *this;
}

Csv& Csv::Clear()
{
    _buf.clear();
    _num = 0;
    return *this;
}

}  // namespace Kv4
