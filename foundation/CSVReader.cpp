/*
 * Parses comma-separated text held in memory, one row at a time, with a single cursor moving over
 * it. Loading reads the header into the column list and then the first row, so values can be asked
 * for before any further NextLine call. Each row's fields are stored by column name, after passing
 * through the tuner if there is one. They are kept in escaped form; the text lookup undoes the
 * escapes, and the number and bool lookups parse what it returns.
 */
#include "foundation/CSVReader.h"

#include <fstream>
#include <system_error>

#include "foundation/CsvTuner.h"
#include "foundation/Debug.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/Resources.h"

namespace Kv4
{
namespace
{
using Engine::Invariant::Trim;

// True when the character at `at` follows an odd run of backslashes (which escape it); an
// even run is escaped backslashes, so a quote after "\\\\" still closes the field.
bool EscapedAt(const std::string& data, std::size_t start, std::size_t at)
{
    // The count stops at the field's start, so backslashes of an earlier field have no influence.
    // One or three backslashes before the quote escape it; two do not.
    std::size_t run = 0;
    while (at > start + run && data[at - run - 1] == '\\')
    {
        ++run;
    }
    return run % 2 == 1;
}

// One pass from the left, so that an escaped backslash before "n" or a quote stays a
// backslash: two double quotes, a backslash and a double quote, a backslash and a backslash
// become the one character; a backslash and n a line feed.
std::string Unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '"' && next == '"')
        {
            out.push_back('"');
            ++i;
        }
        else if (c == '\\' && (next == '"' || next == '\\'))
        {
            out.push_back(next);
            ++i;
        }
        else if (c == '\\' && next == 'n')
        {
            out.push_back('\n');
            ++i;
        }
        else
        {
            out.push_back(c);
        }
    }
    return out;
}

// The standard 32-bit integer parse: surrounding white space and a leading sign allowed.
bool ParseInt(std::string_view text, int& out)
{
    return Engine::Invariant::TryParseInt32(text, out, Engine::Invariant::Style::Lenient);
}

// The float parse that allows every number style in the invariant culture: besides the lenient
// form (white space, group separators, exponent, NaN and the infinities) a trailing sign and
// parentheses for a negative.
bool ParseFloat(std::string_view text, float& out)
{
    std::string_view s = Trim(text);
    bool negative = false;
    if (s.size() >= 2 && s.front() == '(' && s.back() == ')')
    {
        negative = true;
        s = Trim(s.substr(1, s.size() - 2));
    }
    // A trailing sign counts only if there is no leading one: "5-" becomes 5 with the negative
    // flag set, giving -5.
    if (s.size() >= 2 && (s.back() == '+' || s.back() == '-') && s.front() != '+' &&
        s.front() != '-')
    {
        negative = negative != (s.back() == '-');
        s = Trim(s.substr(0, s.size() - 1));
    }
    // Parentheses already mean negative, so "(5)" is -5 but "(-5)" is refused.
    if (negative && !s.empty() && (s.front() == '+' || s.front() == '-'))
    {
        return false;
    }
    float value = 0;
    if (!Engine::Invariant::TryParseFloat(s, value, Engine::Invariant::Style::Lenient))
    {
        return false;
    }
    out = negative ? -value : value;
    return true;
}

// Accepts true and false in any letter case with white space around them. Just A to Z are folded,
// independent of the locale, so the words compared with must be lower case. `out` is untouched
// when neither matches.
bool ParseBoolWord(std::string_view text, bool& out)
{
    const std::string_view s = Trim(text);
    auto same = [](std::string_view a, std::string_view word)
    {
        if (a.size() != word.size())
        {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); ++i)
        {
            const char c = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
            if (c != word[i])
            {
                return false;
            }
        }
        return true;
    };
    if (same(s, "true"))
    {
        out = true;
        return true;
    }
    if (same(s, "false"))
    {
        out = false;
        return true;
    }
    return false;
}

bool ReadWholeFile(const std::filesystem::path& path, std::string& out)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
    {
        return false;
    }
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > CSVReader::kMaxTextLength)
    {
        Debug::LogErrorf("CSVReader: cannot read '{0}'", path.string());
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        return false;
    }
    out.assign(static_cast<std::size_t>(size), '\0');
    in.read(out.data(), static_cast<std::streamsize>(size));
    // Cut down to what was really read, in case the file became shorter after its size was taken.
    out.resize(static_cast<std::size_t>(in.gcount()));
    return true;
}

}  // namespace

CSVReader CSVReader::LoadFromString(std::string data, CsvTuner* tuner)
{
    CSVReader reader;
    reader.tuner = tuner;
    if (!data.empty())
    {
        reader.FromString(std::move(data));
    }
    return reader;
}

CSVReader CSVReader::LoadFromFile(const std::string& fileName, CsvTuner* tuner)
{
    // A name that passes the check is looked up among the resources first; the file system is the
    // fallback. If neither has it, the caller gets a reader with its tuner but no columns.
    if (Engine::Resources::IsSafeName(fileName))
    {
        if (auto resource = Engine::Resources::LoadText(fileName))
        {
            return LoadFromString(std::move(*resource), tuner);
        }
    }
    std::string text;
    if (!ReadWholeFile(fileName, text))
    {
        CSVReader reader;
        reader.tuner = tuner;
        return reader;
    }
    return LoadFromString(std::move(text), tuner);
}

void CSVReader::FromString(std::string s)
{
    if (s.size() > kMaxTextLength)
    {
        Debug::LogErrorf("CSVReader: table of {0} bytes is too long", s.size());
        s.clear();
    }
    data = std::move(s);
    pos = 0;
    len = data.size();
    columns.clear();
    columnsr.clear();
    line.clear();
    while (!IsEOL())
    {
        std::string name = NextField();
        const auto found = columnsr.find(name);
        if (found != columnsr.end())
        {
            Debug::LogErrorf("({0}): Duplicate column: {1}", "Kv4::CSVReader", name);
            // The later of two equal names takes over the index. This agrees with the rows, where
            // both fields are stored under one name and the later one overwrites the earlier.
            found->second = columns.size();
        }
        else
        {
            columnsr.emplace(name, columns.size());
        }
        columns.push_back(std::move(name));
    }
    SkipLineEnds();
    // Loads the first data row. A table with nothing but a header leaves the row empty, and
    // lookups then give their defaults.
    NextLine();
}

bool CSVReader::IsEOL() const
{
    return pos >= len || data[pos] == '\r' || data[pos] == '\n';
}

void CSVReader::SkipLineEnds()
{
    // Takes the whole run, so a CR LF pair is one line end and blank lines are skipped; the cursor
    // then stands on a field or at the end.
    while (pos < len && (data[pos] == '\r' || data[pos] == '\n'))
    {
        ++pos;
    }
}

// Commas and line breaks inside quotes belong to the field: from "a,b",c the scan stops at the
// second comma and the field is a,b. A doubled quote closes and reopens the quoting, so it needs
// no case of its own. The comma after the field is consumed but a line end is not, which is how
// IsEOL can tell that the row is over.
std::string CSVReader::NextField()
{
    const std::size_t start = pos;
    bool quoted = false;
    while (pos < len)
    {
        const char c = data[pos];
        if (c == '"')
        {
            if (!quoted)
            {
                quoted = true;
            }
            else if (!EscapedAt(data, start, pos))
            {
                quoted = false;
            }
        }
        else if (!quoted && (c == ',' || c == '\r' || c == '\n'))
        {
            break;
        }
        ++pos;
    }
    std::string field = data.substr(start, pos - start);
    if (!field.empty() && field.front() == '"')
    {
        field = field.size() >= 2 ? field.substr(1, field.size() - 2) : std::string();
    }
    if (pos < len && data[pos] == ',')
    {
        ++pos;
    }
    return field;
}

bool CSVReader::NextLine()
{
    if (IsEOF())
    {
        return false;
    }
    if (tuner != nullptr)
    {
        tuner->OnRow();
    }
    std::size_t index = 0;
    bool reportedExtra = false;
    do
    {
        std::string value = NextField();
        if (index < columns.size())
        {
            const std::string& column = columns[index];
            if (tuner != nullptr)
            {
                value = tuner->OnValue(column, std::move(value));
            }
            line[column] = std::move(value);
        }
        else if (!reportedExtra)
        {
            // A row wider than its header has nowhere to keep the rest.
            Debug::LogErrorf("CSVReader: row has more fields than the {0} columns", columns.size());
            reportedExtra = true;
        }
        ++index;
    } while (!IsEOL());
    // A final empty field is not seen by the loop: with three columns, the row "1,2," ends right
    // after its last comma with index at 2, so the last column is set to empty here.
    if (!columns.empty() && index + 1 == columns.size())
    {
        line[columns.back()] = std::string();
    }
    SkipLineEnds();
    return true;
}

bool CSVReader::ContainsColumn(std::string_view column) const
{
    return columnsr.find(column) != columnsr.end();
}

// The default stands in for an unknown column, for a column without a stored value and for an
// empty text alike. An unknown column is also logged unless ignoreMissingColumns is set.
std::string CSVReader::Get(std::string_view column, std::string_view def) const
{
    if (!ContainsColumn(column))
    {
        if (!ignoreMissingColumns)
        {
            Debug::LogError(std::string("CSVReader: invalid column: ") + std::string(column));
        }
        return std::string(def);
    }
    const auto found = line.find(column);
    if (found == line.end())
    {
        return std::string(def);
    }
    const std::string text = Unescape(found->second);
    return text.empty() ? std::string(def) : text;
}

bool CSVReader::Get(std::string_view column, int& out, int def) const
{
    if (ParseInt(Get(column), out))
    {
        return true;
    }
    out = def;
    return false;
}

bool CSVReader::Get(std::string_view column, float& out, float def) const
{
    const std::string text = Get(column);
    if (text.empty())
    {
        out = def;
        return false;
    }
    // A text that is present but is no number leaves 0 here, not the default, and the answer is
    // false.
    out = 0;
    return ParseFloat(text, out);
}

bool CSVReader::Get(std::string_view column, bool& out, bool def) const
{
    const std::string text = Get(column);
    int number = 0;
    // Numbers are tried before words, and any nonzero integer means true, so "2" and "-1" are both
    // true.
    if (ParseInt(text, number))
    {
        out = number != 0;
        return true;
    }
    if (ParseBoolWord(text, out))
    {
        return true;
    }
    out = def;
    return def;
}

}  // namespace Kv4
