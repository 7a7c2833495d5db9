/*
 * Lays the server's replacement cells over a table while it is being read. The constructor
 * flattens the matching "tun" sections into a map from row key to column name to text. During the
 * read, the first indexCount cells of a row are joined into the row key, and each later cell is
 * looked up under that key. The typed overloads then parse the replacement, or fall back to the
 * cell the reader holds. The row position is shared state, so cells must be asked for once each
 * and in file order, with NextRecord or OnRow between rows.
 */
#include "services/MetaCsvTuner.h"

#include <algorithm>
#include <limits>
#include <type_traits>

#include "foundation/Debug.h"
#include "platform/engine/Invariant.h"
#include "services/Dataset.h"

namespace Kv4
{
namespace
{
using Engine::Invariant::Style;

// The elements of a stored list without the separator nodes the parse tree keeps.
std::vector<const ParseNode*> Elements(const ParseNode::List& list)
{
    // The result points into the list, so the list must outlive it. With the commas gone, names
    // and values alternate, which the loops of the constructor count on.
    std::vector<const ParseNode*> out;
    out.reserve(list.size());
    for (const ParseNode& n : list)
    {
        if (n.token != ParseToken::Comma)
        {
            out.push_back(&n);
        }
    }
    return out;
}

bool IsText(const ParseNode& n)
{
    return n.IsText();
}

// Names used in the log line of ParseTuning. The general template has no body, so a new type there
// needs its own specialisation here.
template <class T>
const char* TypeName();
template <>
const char* TypeName<float>()
{
    return "float";
}
template <>
const char* TypeName<double>()
{
    return "double";
}
template <>
const char* TypeName<std::uint8_t>()
{
    return "byte";
}
template <>
const char* TypeName<std::int16_t>()
{
    return "short";
}
template <>
const char* TypeName<std::int32_t>()
{
    return "int";
}
template <>
const char* TypeName<std::int64_t>()
{
    return "long";
}
template <>
const char* TypeName<bool>()
{
    return "bool";
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) {
                                                  // Only ASCII letters are folded: adding 32 turns 'A'
                                                  // (65) into 'a' (97), and other bytes must match
                                                  // exactly.
                                                  return (x >= 'A' && x <= 'Z' ? x + 32 : x) ==
                                                         (y >= 'A' && y <= 'Z' ? y + 32 : y);
                                              });
}

// On failure the caller must not use `out`. A bool accepts just the words true and false here;
// numbers for a bool are handled by the bool overload of GetModifiedRecordValue.
template <class T>
bool TryParse(const std::string& text, T& out)
{
    if constexpr (std::is_same_v<T, bool>)
    {
        const std::string_view t(text);
        if (EqualsNoCase(t, "true") || EqualsNoCase(t, "false"))
        {
            out = EqualsNoCase(t, "true");
            return true;
        }
        return false;
    }
    else if constexpr (std::is_same_v<T, float>)
    {
        return Engine::Invariant::TryParseFloat(text, out, Style::Lenient);
    }
    else if constexpr (std::is_same_v<T, double>)
    {
        return Engine::Invariant::TryParseDouble(text, out, Style::Lenient);
    }
    else if constexpr (std::is_same_v<T, std::int64_t>)
    {
        return Engine::Invariant::TryParseInt64(text, out, Style::Lenient);
    }
    else
    {
        // Narrow integers are parsed at 64 bits and then checked against their range, so "300" for
        // a byte is refused instead of wrapping round to 44.
        std::int64_t v = 0;
        if (!Engine::Invariant::TryParseInt64(text, v, Style::Lenient) ||
            v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            v > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
        {
            return false;
        }
        out = static_cast<T>(v);
        return true;
    }
}
}  // namespace

MetaCsvTuner::MetaCsvTuner(const Dataset* tuning, std::string_view file)
{
    if (tuning == nullptr)
    {
        return;
    }
    tuning->EnumSections(
        std::string("tun"),
        [&](DataSection& section)
        {
            std::string name;
            // Several sections may name the same table. Their rows are merged and a later cell
            // replaces an earlier one, while one indexCount serves them all.
            if (!section.Get("file", name) || name != file)
            {
                return;
            }
            section.Get("index", index);
            // The index lists the key columns with '|' between them: "id|level" gives 2, and a
            // single column without a separator gives 1.
            indexCount = static_cast<std::int32_t>(std::count(index.begin(), index.end(), '|')) + 1;
            const DataValue* rows = section.Get("rows");
            const auto* nodes =
                rows != nullptr ? std::get_if<std::shared_ptr<DataValue::NodeList>>(&rows->value)
                                : nullptr;
            if (nodes == nullptr || !*nodes)
            {
                return;
            }
            const std::vector<const ParseNode*> pairs = Elements(**nodes);
            // Steps over pairs of row key and cell list; a last element without a partner is
            // ignored.
            for (std::size_t k = 0; k + 1 < pairs.size(); k += 2)
            {
                if (!IsText(*pairs[k]))
                {
                    continue;
                }
                auto& cells = data[std::string(pairs[k]->Text())];
                const std::vector<const ParseNode*> cellPairs = Elements(pairs[k + 1]->Children());
                for (std::size_t c = 0; c + 1 < cellPairs.size(); c += 2)
                {
                    // Only a text name with a text value is taken, so a nested value never becomes
                    // a replacement.
                    if (IsText(*cellPairs[c]) && IsText(*cellPairs[c + 1]))
                    {
                        cells[std::string(cellPairs[c]->Text())] = cellPairs[c + 1]->Text();
                    }
                }
            }
        });
    // Without a single row the overlay is switched off, and each cell passes straight through.
    enabled = !data.empty();
}

// Joins cells the way the server writes its row keys: "7" and then "3" give "7|3". The count goes
// up for an empty cell as well, since it tracks columns and not text.
void MetaCsvTuner::AppendKey(std::string_view cell)
{
    if (currentIndex.empty())
    {
        currentIndex = cell;
    }
    else
    {
        currentIndex += '|';
        currentIndex += cell;
    }
    ++currentIndexCount;
}

void MetaCsvTuner::OnRow()
{
    currentIndex.clear();
    currentIndexCount = 0;
}

std::string MetaCsvTuner::OnValue(std::string_view column, std::string value)
{
    if (!enabled)
    {
        return value;
    }
    // Key cells are returned as they stand in the file. They identify the row and are never
    // replaced.
    if (currentIndexCount < indexCount)
    {
        AppendKey(value);
        return value;
    }
    // This interface is given the column name, so unlike the table reader's it does not go on
    // counting once the key is complete.
    const auto row = data.find(currentIndex);
    if (row != data.end())
    {
        const auto cell = row->second.find(std::string(column));
        if (cell != row->second.end())
        {
            return cell->second;
        }
    }
    return value;
}

void MetaCsvTuner::NextRecord()
{
    currentIndex.clear();
    currentIndexCount = 0;
    // Before the first call the reader is still in the header, whose cells must neither build a
    // key nor be replaced.
    isHeaderComplete = true;
}

std::optional<std::string> MetaCsvTuner::GetModifiedRecordValue(ParseCsv& p)
{
    if (!enabled || !isHeaderComplete)
    {
        return std::nullopt;
    }
    // The position of the cell just read, counted from 0. With the header id,level,hp and two key
    // columns, the row 7,3,50 builds "7|3" from cells 0 and 1; the 50 is cell 2 and is looked up
    // as "hp".
    const std::int32_t n = currentIndexCount;
    if (n < indexCount)
    {
        AppendKey(p.value.ToString(p.token, {}));
        return std::nullopt;
    }
    // Advanced before the lookup can give up, so a cell without a replacement still moves the
    // position. Otherwise later cells would be matched to the wrong column names.
    ++currentIndexCount;
    const auto row = data.find(currentIndex);
    // The upper bound covers rows longer than the header: their extra cells have no column name
    // and read as in the file.
    if (row == data.end() || n < 0 || static_cast<std::size_t>(n) >= p.header.size())
    {
        return std::nullopt;
    }
    const auto cell = row->second.find(p.header[static_cast<std::size_t>(n)]);
    if (cell == row->second.end())
    {
        return std::nullopt;
    }
    return cell->second;
}

// Text that does not parse gives the caller's default and not the cell of the file, which is no
// longer consulted once a replacement exists.
template <class T>
T MetaCsvTuner::ParseTuning(const std::string& text, T dv)
{
    T v{};
    if (TryParse(text, v))
    {
        return v;
    }
    Debug::LogErrorf("Unexpected {0} tuning value '{1}'", TypeName<T>(), text);
    return dv;
}

// The template's body is visible only here, so these instantiations are what other sources link
// against. A new type needs a line here too.
template float MetaCsvTuner::ParseTuning<float>(const std::string&, float);
template double MetaCsvTuner::ParseTuning<double>(const std::string&, double);
template std::uint8_t MetaCsvTuner::ParseTuning<std::uint8_t>(const std::string&, std::uint8_t);
template std::int16_t MetaCsvTuner::ParseTuning<std::int16_t>(const std::string&, std::int16_t);
template std::int32_t MetaCsvTuner::ParseTuning<std::int32_t>(const std::string&, std::int32_t);
template std::int64_t MetaCsvTuner::ParseTuning<std::int64_t>(const std::string&, std::int64_t);
template bool MetaCsvTuner::ParseTuning<bool>(const std::string&, bool);

void MetaCsvTuner::GetModifiedRecordValue(ParseCsv& p, float& value, float dv)
{
    // Asked first even where no replacement is likely, because this call also advances the row
    // position. The other typed overloads follow the same pattern.
    const auto r = GetModifiedRecordValue(p);
    value = r ? ParseTuning<float>(*r, dv) : p.value.ToFloat(p.token, dv);
}

void MetaCsvTuner::GetModifiedRecordValue(ParseCsv& p, double& value, double dv)
{
    const auto r = GetModifiedRecordValue(p);
    value = r ? ParseTuning<double>(*r, dv) : p.value.ToDouble(p.token, dv);
}

void MetaCsvTuner::GetModifiedRecordValue(ParseCsv& p, std::uint8_t& value, std::uint8_t dv)
{
    const auto r = GetModifiedRecordValue(p);
    value = r ? ParseTuning<std::uint8_t>(*r, dv) : p.value.ToByte(p.token, dv);
}

void MetaCsvTuner::GetModifiedRecordValue(ParseCsv& p, std::int16_t& value, std::int16_t dv)
{
    const auto r = GetModifiedRecordValue(p);
    value = r ? ParseTuning<std::int16_t>(*r, dv) : p.value.ToShort(p.token, dv);
}

void MetaCsvTuner::GetModifiedRecordValue(ParseCsv& p, std::int32_t& value, std::int32_t dv)
{
    const auto r = GetModifiedRecordValue(p);
    value = r ? ParseTuning<std::int32_t>(*r, dv) : p.value.ToInt(p.token, dv);
}

void MetaCsvTuner::GetModifiedRecordValue(ParseCsv& p, std::int64_t& value, std::int64_t dv)
{
    const auto r = GetModifiedRecordValue(p);
    value = r ? ParseTuning<std::int64_t>(*r, dv) : p.value.ToLong(p.token, dv);
}

void MetaCsvTuner::GetModifiedRecordValue(ParseCsv& p, std::string& value, const std::string& dv)
{
    const auto r = GetModifiedRecordValue(p);
    // No parsing is needed, so a replacement that is empty text counts and empties the cell.
    value = r ? *r : p.value.ToString(p.token, dv);
}

void MetaCsvTuner::GetModifiedRecordValue(ParseCsv& p, bool& value, bool dv)
{
    const auto r = GetModifiedRecordValue(p);
    if (!r)
    {
        value = p.value.ToBool(p.token, dv);
        return;
    }
    std::int32_t i = 0;
    // Numbers come first: "0" is false and "2" is true. Other text must be true or false in any
    // letter case, or the default is used and logged.
    value = Engine::Invariant::TryParseInt32(*r, i, Style::Lenient) ? i != 0
                                                                    : ParseTuning<bool>(*r, dv);
}

// Saves the place within the row, so that a caller can read ahead and go back. Without restoring
// it, cells read a second time would be counted twice. isHeaderComplete is not part of the cookie
// and stays as it is.
void MetaCsvTuner::GetCookie(MetaCsvTunerCookie& cookie) const
{
    cookie.index = currentIndex;
    cookie.count = currentIndexCount;
}

void MetaCsvTuner::SetCookie(const MetaCsvTunerCookie& cookie)
{
    currentIndex = cookie.index;
    currentIndexCount = cookie.count;
}

}  // namespace Kv4
