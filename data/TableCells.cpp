/*
 * Converts the text of table cells into typed values: numbers, lists, dates, colours, hashes and
 * whole rows. The cell readers pull from the CSV cursor and so advance it, while the parsers work
 * on text alone. Lists go through Split, dates through MatchDate once per known format, and
 * colours through the hex or the named branch. Malformed lists, dates and ConvertRGBString colours
 * are logged and replaced by a default, whereas TryParseHtmlColour and the ConvertText overloads
 * just return false and leave the report to the caller.
 */
#include "data/TableCells.h"

#include <array>
#include <cctype>

#include "foundation/ParseCsv.h"
#include "platform/engine/Invariant.h"

namespace Constants
{
namespace
{
using Engine::Invariant::Trim;

// A bad piece is logged and kept as zero instead of being dropped, so later elements hold their
// positions: "1,x,3" gives 1, 0, 3. Empty text gives an empty list, but a trailing delimiter still
// adds one last, empty piece to parse.
template <class Piece, class Parse>
std::vector<Piece> Split(std::string_view text, char delimiter, Parse parse)
{
    std::vector<Piece> out;
    if (text.empty())
    {
        return out;
    }
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t at = text.find(delimiter, start);
        const std::string_view piece =
            text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        Piece v{};
        if (!parse(piece, v))
        {
            Kv4::Debug::LogErrorf("Invalid number '{0}' in list '{1}'", std::string(piece),
                                  std::string(text));
            // Clears anything the failed parse may have written to `v`.
            v = Piece{};
        }
        out.push_back(v);
        if (at == std::string_view::npos)
        {
            break;
        }
        start = at + 1;
    }
    return out;
}

bool ParseIntPiece(std::string_view piece, std::int32_t& v)
{
    return Engine::Invariant::TryParseInt32(Trim(piece), v);
}

// Reads `count` digits of `text` at `pos` as a number.
bool Digits(std::string_view text, std::size_t& pos, int count, int& out)
{
    // Checking the full width first lets the loop index without a bounds test.
    if (pos + static_cast<std::size_t>(count) > text.size())
    {
        return false;
    }
    out = 0;
    for (int k = 0; k < count; ++k)
    {
        const char c = text[pos++];
        if (c < '0' || c > '9')
        {
            return false;
        }
        out = out * 10 + (c - '0');
    }
    return true;
}

bool IsLeap(int y)
{
    // 2024 and 2000 are leap years, 1900 is not.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m)
{
    static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // `m` must be 1 to 12, as it indexes the table; MatchDate checks that before calling.
    return m == 2 && IsLeap(y) ? 29 : kDays[static_cast<std::size_t>(m - 1)];
}

// Matches `text` against a pattern of yyyy, MM, dd, HH, mm and literal characters.
bool MatchDate(std::string_view text, std::string_view pattern, Kv4::DateTime& date)
{
    // A field the pattern lacks stays 0, so a pattern without a time gives midnight, while one
    // without year, month or day can never pass the range check below.
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    std::size_t pos = 0;
    std::size_t p = 0;
    while (p < pattern.size())
    {
        const std::string_view rest = pattern.substr(p);
        bool ok = true;
        // Matching is case-sensitive, which is what separates MM (month) from mm (minutes).
        if (rest.starts_with("yyyy"))
        {
            ok = Digits(text, pos, 4, y);
            p += 4;
        }
        else if (rest.starts_with("MM"))
        {
            ok = Digits(text, pos, 2, mo);
            p += 2;
        }
        else if (rest.starts_with("dd"))
        {
            ok = Digits(text, pos, 2, d);
            p += 2;
        }
        else if (rest.starts_with("HH"))
        {
            ok = Digits(text, pos, 2, h);
            p += 2;
        }
        else if (rest.starts_with("mm"))
        {
            ok = Digits(text, pos, 2, mi);
            p += 2;
        }
        else
        {
            // The bound is tested before the character is read, so text shorter than the pattern
            // fails here.
            ok = pos < text.size() && text[pos] == pattern[p];
            ++pos;
            ++p;
        }
        if (!ok)
        {
            return false;
        }
    }
    // The first test rejects text left over after the pattern. The month range must stay ahead of
    // DaysInMonth, since short-circuiting keeps a bad month out of its table. 29 February 2023 and
    // 24:00 are both refused.
    if (pos != text.size() || y < 1 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) ||
        h > 23 || mi > 59)
    {
        return false;
    }
    date = Kv4::DateTime::FromCivil(y, mo, d, h, mi);
    return true;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
    {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f')
    {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F')
    {
        return c - 'A' + 10;
    }
    return -1;
}

struct NamedColour
{
    std::string_view name;
    Colour colour;
};

constexpr float k1 = 1.0f;
// Names must be in lower case, because the lookup lowers the input before comparing. "green" is
// the half-strength 128/255 shade; full green is "lime".
const NamedColour kNamedColours[] = {
    {"red", {k1, 0, 0, k1}},
    {"cyan", {0, k1, k1, k1}},
    {"blue", {0, 0, k1, k1}},
    {"darkblue", {0, 0, 160 / 255.0f, k1}},
    {"lightblue", {173 / 255.0f, 216 / 255.0f, 230 / 255.0f, k1}},
    {"purple", {128 / 255.0f, 0, 128 / 255.0f, k1}},
    {"yellow", {k1, k1, 0, k1}},
    {"lime", {0, k1, 0, k1}},
    {"fuchsia", {k1, 0, k1, k1}},
    {"white", {k1, k1, k1, k1}},
    {"silver", {192 / 255.0f, 192 / 255.0f, 192 / 255.0f, k1}},
    {"grey", {128 / 255.0f, 128 / 255.0f, 128 / 255.0f, k1}},
    {"black", {0, 0, 0, k1}},
    {"orange", {k1, 165 / 255.0f, 0, k1}},
    {"brown", {165 / 255.0f, 42 / 255.0f, 42 / 255.0f, k1}},
    {"maroon", {128 / 255.0f, 0, 0, k1}},
    {"green", {0, 128 / 255.0f, 0, k1}},
    {"olive", {128 / 255.0f, 128 / 255.0f, 0, k1}},
    {"navy", {0, 0, 128 / 255.0f, k1}},
    {"teal", {0, 128 / 255.0f, 128 / 255.0f, k1}},
    {"aqua", {0, k1, k1, k1}},
    {"magenta", {k1, 0, k1, k1}},
};

}  // namespace

float ReadFloat(Kv4::ParseCsv& csv)
{
    return csv.ReadFloat(0.0f);
}

std::int32_t ReadInt(Kv4::ParseCsv& csv)
{
    return csv.ReadInt(0);
}

std::string ReadString(Kv4::ParseCsv& csv)
{
    return csv.ReadString();
}

bool ReadBool(Kv4::ParseCsv& csv)
{
    const std::string text = csv.ReadString();
    // Only "1", with surrounding blanks allowed, counts as true; "true" reads as false here,
    // unlike in ConvertText.
    return !text.empty() && Trim(text) == "1";
}

std::vector<std::int32_t> ReadIntArray(Kv4::ParseCsv& csv, char delimiter)
{
    // Split takes a view of the temporary string, which lives until the end of this full
    // expression; the returned numbers keep no reference to it.
    return Split<std::int32_t>(csv.ReadString(), delimiter, ParseIntPiece);
}

std::vector<float> ParseFloatArray(std::string_view text)
{
    return Split<float>(
        text, ',',
        [](std::string_view piece, float& v)
        { return Engine::Invariant::TryParseFloat(piece, v, Engine::Invariant::Style::Lenient); });
}

std::vector<std::int32_t> ParseIntArray(std::string_view text)
{
    return Split<std::int32_t>(text, ',', ParseIntPiece);
}

bool TryReadDate(std::string_view text, Kv4::DateTime& date)
{
    date = Kv4::DateTime(Kv4::DateTime::kMinMs, Kv4::DateTimeKind::Utc);
    if (text.empty())
    {
        Kv4::Debug::LogError("Invalid Date format: empty string");
        return false;
    }
    // Formats are tried in order and the first match wins; MatchDate writes `date` only on
    // success.
    for (const std::string_view pattern : kTimeStampFormats)
    {
        if (MatchDate(text, pattern, date))
        {
            return true;
        }
    }
    date = Kv4::DateTime(Kv4::DateTime::kMinMs, Kv4::DateTimeKind::Utc);
    Kv4::Debug::LogErrorf("Invalid Date format: '{0}'", std::string(text));
    return false;
}

bool TryParseHtmlColour(std::string_view text, Colour& colour)
{
    if (!text.empty() && text.front() == '#')
    {
        const std::string_view hex = text.substr(1);
        const std::size_t n = hex.size();
        // Three or six digits give RGB, four or eight add alpha.
        if (n != 3 && n != 4 && n != 6 && n != 8)
        {
            return false;
        }
        const bool shortForm = n <= 4;
        const std::size_t channels = shortForm ? n : n / 2;
        // Channels start at 1, so a colour without alpha digits is opaque.
        std::array<float, 4> out{1, 1, 1, 1};
        for (std::size_t c = 0; c < channels; ++c)
        {
            int v = 0;
            if (shortForm)
            {
                const int d = HexDigit(hex[c]);
                if (d < 0)
                {
                    return false;
                }
                // Multiplying by 17 doubles the digit: 8 becomes 136 (0x88) and f becomes 255.
                v = d * 17;
            }
            else
            {
                const int hi = HexDigit(hex[2 * c]);
                const int lo = HexDigit(hex[2 * c + 1]);
                if (hi < 0 || lo < 0)
                {
                    return false;
                }
                v = hi * 16 + lo;
            }
            out[c] = static_cast<float>(v) / 255.0f;
        }
        colour = Colour(out[0], out[1], out[2], out[3]);
        return true;
    }
    std::string lower(text);
    for (char& ch : lower)
    {
        // The unsigned char cast is needed because std::tolower is undefined for negative values
        // other than EOF.
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    for (const auto& named : kNamedColours)
    {
        if (named.name == lower)
        {
            colour = named.colour;
            return true;
        }
    }
    return false;
}

Colour ConvertRGBString(std::string_view text)
{
    Colour c(1, 1, 1, 1);
    if (!TryParseHtmlColour(text, c))
    {
        Kv4::Debug::LogErrorf("Invalid colour '{0}'", std::string(text));
        return Colour(1, 1, 1, 1);
    }
    return c;
}

// This is 32-bit FNV-1a: xor the byte, then multiply, with unsigned wraparound. Swapping the two
// steps would change every hash. The final cast can make the result negative; empty text gives
// -2128831035.
std::int32_t StableHash(std::string_view name)
{
    std::uint32_t h = 2166136261u;
    for (const char c : name)
    {
        // Going through unsigned char gives bytes above 127 the same hash whether plain char is
        // signed or not.
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return static_cast<std::int32_t>(h);
}

// Integers and floats are both stored as float. If a column name repeats, the later cell replaces
// the earlier one.
ValueMap ReadRowValues(Kv4::ParseCsv& csv, bool emptyAsNothing)
{
    ValueMap values;
    values.reserve(csv.header.size());
    csv.ReadAll(
        [&](const std::string& column)
        {
            csv.Read();
            switch (csv.token)
            {
                case Kv4::ParseToken::Int:
                case Kv4::ParseToken::Float:
                    values.insert_or_assign(column, CellValue(csv.GetFloat(0.0f)));
                    break;
                case Kv4::ParseToken::Str:
                case Kv4::ParseToken::Let:
                case Kv4::ParseToken::Sym:
                {
                    std::string text = csv.GetString();
                    if (text.empty() && emptyAsNothing)
                    {
                        // The key stays in the map with an empty value, so the column can still be
                        // told from one that got no entry.
                        values.insert_or_assign(column, CellValue());
                    }
                    else
                    {
                        values.insert_or_assign(column, CellValue(std::move(text)));
                    }
                    break;
                }
                default:
                    // Still shown to the overlay so it stays in step with the columns.
                    csv.GetString();
                    break;
            }
        });
    return values;
}

namespace detail
{
// Accepts true or false in any letter case, otherwise any number, where nonzero means true: "0.5"
// is true, "0" is false. On failure `out` keeps its old value.
bool ConvertText(std::string_view text, bool& out)
{
    std::string lower(Trim(text));
    for (char& ch : lower)
    {
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    if (lower == "true" || lower == "false")
    {
        out = lower == "true";
        return true;
    }
    double d = 0;
    if (Engine::Invariant::TryParseDouble(lower, d, Engine::Invariant::Style::Lenient))
    {
        out = d != 0.0;
        return true;
    }
    return false;
}

bool ConvertText(std::string_view text, std::int32_t& out)
{
    return Engine::Invariant::TryParseInt32(text, out, Engine::Invariant::Style::Lenient);
}

bool ConvertText(std::string_view text, float& out)
{
    return Engine::Invariant::TryParseFloat(text, out, Engine::Invariant::Style::Lenient);
}

bool ConvertText(std::string_view text, double& out)
{
    return Engine::Invariant::TryParseDouble(text, out, Engine::Invariant::Style::Lenient);
}

void LogBadValue(std::string_view key, std::string_view text)
{
    Kv4::Debug::LogErrorf("Invalid value '{0}' for '{1}'", std::string(text), std::string(key));
}
}  // namespace detail

}  // namespace Constants
