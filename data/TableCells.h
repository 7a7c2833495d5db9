#pragma once
// The cell readers that every definition row reader shares (each reads the next cell through
// the tuning overlay when one is attached), the date and colour texts of the tables, and the
// column-to-value maps of the tables that are read a whole row at a time.

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <glm/vec4.hpp>

#include "foundation/DateTime.h"
#include "foundation/Debug.h"
#include "platform/engine/Invariant.h"

namespace Kv4
{
class ParseCsv;
}

namespace Constants
{
// Red, green, blue, alpha in 0..1.
using Colour = glm::vec4;

float ReadFloat(Kv4::ParseCsv& csv);
std::int32_t ReadInt(Kv4::ParseCsv& csv);
// Empty for an empty cell.
std::string ReadString(Kv4::ParseCsv& csv);
// True exactly when the trimmed text is "1".
bool ReadBool(Kv4::ParseCsv& csv);
// The cell split at `delimiter`, each trimmed piece a decimal integer; an empty cell gives none.
std::vector<std::int32_t> ReadIntArray(Kv4::ParseCsv& csv, char delimiter);

// `text` split at ",", each piece an invariant number; a piece that is not a number is logged
// and reads 0. An empty text gives an empty array.
std::vector<float> ParseFloatArray(std::string_view text);
std::vector<std::int32_t> ParseIntArray(std::string_view text);

// The two date patterns of the tables, tried in this order.
inline constexpr std::string_view kTimeStampFormats[] = {"yyyyMMddHHmm", "yyyy/MM/dd-HHmm"};
// True and the moment (seconds 0) on the first pattern that matches exactly; false and the
// minimum date otherwise, with a logged error.
bool TryReadDate(std::string_view text, Kv4::DateTime& date);

// An HTML colour: "#RRGGBB", "#RRGGBBAA", "#RGB", "#RGBA" or a colour name (red, cyan, blue,
// darkblue, lightblue, purple, yellow, lime, fuchsia, white, silver, grey, black, orange,
// brown, maroon, green, olive, navy, teal, aqua, magenta). False for any other text.
bool TryParseHtmlColour(std::string_view text, Colour& colour);
// The colour of `text`; any other text is logged and gives opaque white.
Colour ConvertRGBString(std::string_view text);

// A FNV-1a hash of the bytes of a name: the one stable 32-bit key under which named records
// (area effects) are registered and looked up.
std::int32_t StableHash(std::string_view name);

// One cell of a row read into a column map: nothing, a number (always a float) or a text.
using CellValue = std::variant<std::monostate, float, std::string>;
using ValueMap = std::unordered_map<std::string, CellValue>;

// Reads one cell per header column into a fresh map: numbers as floats, texts as texts. An
// empty cell is stored as nothing when `emptyAsNothing`, else as the empty text.
ValueMap ReadRowValues(Kv4::ParseCsv& csv, bool emptyAsNothing);

namespace detail
{
bool ConvertText(std::string_view text, bool& out);
bool ConvertText(std::string_view text, std::int32_t& out);
bool ConvertText(std::string_view text, float& out);
bool ConvertText(std::string_view text, double& out);
void LogBadValue(std::string_view key, std::string_view text);
}  // namespace detail

// The default when the key is absent; for a non-text T also when the value is nothing or an
// empty text; otherwise the value converted to T (a number to an integer rounds to the
// nearest, halves to even). A text that does not convert is logged and gives the default.
template <class T>
T GetValue(const ValueMap& values, const std::string& key, T dv)
{
    const auto it = values.find(key);
    if (it == values.end())
    {
        return dv;
    }
    const CellValue& v = it->second;
    if constexpr (std::is_same_v<T, std::string>)
    {
        if (const auto* f = std::get_if<float>(&v))
        {
            return Engine::Invariant::ShortestText(*f);
        }
        if (const auto* s = std::get_if<std::string>(&v))
        {
            return *s;
        }
        return T{};
    }
    else
    {
        if (const auto* f = std::get_if<float>(&v))
        {
            if constexpr (std::is_same_v<T, bool>)
            {
                return *f != 0.0f;
            }
            else if constexpr (std::is_integral_v<T>)
            {
                return static_cast<T>(std::nearbyint(*f));
            }
            else
            {
                return static_cast<T>(*f);
            }
        }
        const auto* s = std::get_if<std::string>(&v);
        if (s == nullptr || s->empty())
        {
            return dv;
        }
        T out{};
        if (!detail::ConvertText(*s, out))
        {
            detail::LogBadValue(key, *s);
            return dv;
        }
        return out;
    }
}

// Names of an enumeration's members, for the enumeration readers.
template <class E>
using EnumNames = std::span<const std::pair<std::string_view, E>>;

// Parses "A", or flag members joined by "," ("A,B"), by exact member name. False when some
// part names no member.
template <class E>
bool TryParseEnum(std::string_view text, EnumNames<E> names, E& out)
{
    using U = std::underlying_type_t<E>;
    U bits = 0;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t comma = text.find(',', start);
        std::string_view part = text.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        while (!part.empty() && part.front() == ' ')
        {
            part.remove_prefix(1);
        }
        while (!part.empty() && part.back() == ' ')
        {
            part.remove_suffix(1);
        }
        bool found = false;
        for (const auto& [name, value] : names)
        {
            if (name == part)
            {
                bits = static_cast<U>(bits | static_cast<U>(value));
                found = true;
                break;
            }
        }
        if (!found)
        {
            return false;
        }
        if (comma == std::string_view::npos)
        {
            break;
        }
        start = comma + 1;
    }
    out = static_cast<E>(bits);
    return true;
}

// The default when the key is absent or its text empty; otherwise the text with every "|"
// read as "," parsed as a member or a combination of flag members. A text naming no member
// is logged and gives the default.
template <class E>
E GetEnumValue(const ValueMap& values, const std::string& key, E dv, EnumNames<E> names)
{
    const auto it = values.find(key);
    if (it == values.end())
    {
        return dv;
    }
    const auto* s = std::get_if<std::string>(&it->second);
    if (s == nullptr || s->empty())
    {
        if (std::holds_alternative<float>(it->second))
        {
            detail::LogBadValue(key, Engine::Invariant::ShortestText(std::get<float>(it->second)));
        }
        return dv;
    }
    std::string text = *s;
    for (char& c : text)
    {
        if (c == '|')
        {
            c = ',';
        }
    }
    E out = dv;
    if (!TryParseEnum(text, names, out))
    {
        detail::LogBadValue(key, *s);
        return dv;
    }
    return out;
}

}  // namespace Constants
