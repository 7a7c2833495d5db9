#pragma once
// Builds a CSV table from rows of column-to-value cells and writes it with a header of every
// column any row set, in order of first appearance.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Kv4
{
class CSVWriter
{
public:
    using Row = std::vector<std::pair<std::string, std::string>>;

    void NewLine();

    // A Set before any row starts one. Setting a column again in a row replaces its value.
    void Set(std::string_view column, std::string_view text);
    void Set(std::string_view column, const char* text)
    {
        Set(column, text == nullptr ? std::string_view() : std::string_view(text));
    }
    void Set(std::string_view column, const std::string& text)
    {
        Set(column, std::string_view(text));
    }
    void Set(std::string_view column, int value);
    void Set(std::string_view column, float value);
    void Set(std::string_view column, bool value);

    std::string ToString() const;

    std::vector<Row> lines;

private:
    // The row being filled is always the last one.
    void Store(std::string_view column, std::string text);
};

}  // namespace Kv4
