#pragma once
// Reads a whole CSV table from a string and walks it row by row, each row addressed by column
// name. Cells may pass through optional tuning hooks.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Kv4
{
class CsvTuner;

class CSVReader
{
public:
    // Tables are outside input: longer texts are refused.
    static constexpr std::size_t kMaxTextLength = 64u * 1024u * 1024u;

    CSVReader() = default;

    // A reader over `data`, positioned on its first row. The tuner is borrowed and must outlive
    // the reader's reads.
    static CSVReader LoadFromString(std::string data, CsvTuner* tuner = nullptr);
    // The same over the text resource of that name, or when there is none over the file at
    // that path; a reader with no text when neither exists.
    static CSVReader LoadFromFile(const std::string& fileName, CsvTuner* tuner = nullptr);

    // Takes `s` as the text, reads the header row and then the first data row.
    void FromString(std::string s);
    // Moves to the next row; false when the text is exhausted.
    bool NextLine();

    bool IsEOF() const { return pos >= len; }
    bool IsEOL() const;
    const std::string& rawData() const { return data; }

    // The current row's cell with escapes undone; `def` for an empty cell or unknown column.
    std::string Get(std::string_view column, std::string_view def = {}) const;
    bool Get(std::string_view column, int& out, int def) const;
    bool Get(std::string_view column, float& out, float def) const;
    bool Get(std::string_view column, bool& out, bool def) const;

    bool ContainsColumn(std::string_view column) const;

    bool ignoreMissingColumns = false;
    std::vector<std::string> columns;

private:
    struct Hash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const
        {
            return std::hash<std::string_view>{}(s);
        }
    };
    using Map = std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>>;
    using Row = std::unordered_map<std::string, std::string, Hash, std::equal_to<>>;

    std::string NextField();
    void SkipLineEnds();

    std::string data;
    std::size_t pos = 0;
    std::size_t len = 0;
    Map columnsr;
    // Not emptied between rows: a column missing from a row keeps the previous row's text.
    Row line;
    CsvTuner* tuner = nullptr;
};

}  // namespace Kv4
