/*
 * Collects table cells row by row and joins them into CSV text at the end. Each Set turns its
 * value into finished cell text and hands it to Store, which puts it in the last row. ToString
 * then works out the header from the rows and writes the cells as they stand, so quoting has to
 * happen before storing.
 */
#include "foundation/CSVWriter.h"

#include <algorithm>

#include "foundation/Csv.h"
#include "platform/engine/Format.h"

namespace Kv4
{
void CSVWriter::NewLine()
{
    lines.emplace_back();
}

void CSVWriter::Store(std::string_view column, std::string text)
{
    if (lines.empty())
    {
        NewLine();
    }
    Row& cline = lines.back();
    for (auto& [name, value] : cline)
    {
        if (name == column)
        {
            value = std::move(text);
            return;
        }
    }
    cline.emplace_back(std::string(column), std::move(text));
}

void CSVWriter::Set(std::string_view column, std::string_view text)
{
    std::string cell;
    // Empty text stays an unquoted empty cell, the same output as for a column the row never set.
    if (!text.empty())
    {
        CsvText::AppendQuoted(cell, text);
    }
    Store(column, std::move(cell));
}

void CSVWriter::Set(std::string_view column, int value)
{
    Store(column, std::to_string(value));
}

void CSVWriter::Set(std::string_view column, float value)
{
    Store(column, Engine::ToText(value));
}

void CSVWriter::Set(std::string_view column, bool value)
{
    Store(column, value ? "1" : "0");
}

std::string CSVWriter::ToString() const
{
    std::vector<std::string_view> header;
    for (const auto& row : lines)
    {
        for (const auto& cell : row)
        {
            if (std::find(header.begin(), header.end(), cell.first) == header.end())
            {
                header.push_back(cell.first);
            }
        }
    }
    std::string out;
    for (std::size_t i = 0; i < header.size(); ++i)
    {
        out += i == 0 ? "" : ",";
        out += header[i];
    }
    for (const auto& row : lines)
    {
        out.push_back('\n');
        for (std::size_t i = 0; i < header.size(); ++i)
        {
            if (i > 0)
            {
                out.push_back(',');
            }
            // Rows {a=1} and {b=2} give "a,b", "1," and ",2": a column the row lacks still gets
            // its comma, which keeps the later cells aligned with the header.
            const auto found = std::find_if(
                row.begin(), row.end(), [&](const auto& cell) { return cell.first == header[i]; });
            if (found != row.end())
            {
                out += found->second;
            }
        }
    }
    return out;
}

}  // namespace Kv4
