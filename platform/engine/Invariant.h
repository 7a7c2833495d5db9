#pragma once
// Invariant-culture number parsing and formatting: never locale-dependent, never throwing.
//
// Strict parses take exactly the number: an optional sign, digits, and for floating point an
// optional "." fraction and exponent ("-12", "+3.5", ".5", "1e-3"); nothing around it.
// Lenient parses also allow surrounding white space, and for floating point "," group
// separators in the integral part and the symbols "NaN", "Infinity" and "-Infinity".
// A value outside the type's range fails (a floating-point value too small to represent
// reads as zero). On failure `out` is left unchanged.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Engine::Invariant
{
// ASCII white space (space, tab, line feed, vertical tab, form feed, carriage return).
constexpr bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// `text` without leading and trailing ASCII white space.
constexpr std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsSpace(text.front()))
    {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsSpace(text.back()))
    {
        text.remove_suffix(1);
    }
    return text;
}

// The pieces of `text` between separators; n separators give n + 1 pieces (empty ones kept).
inline std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != std::string_view::npos;
         at = text.find(separator, start))
    {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

// The runs of non-space characters of `text`, in order.
inline std::vector<std::string_view> SplitWords(std::string_view text)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size())
    {
        while (i < text.size() && IsSpace(text[i]))
        {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && !IsSpace(text[i]))
        {
            ++i;
        }
        if (i > start)
        {
            words.push_back(text.substr(start, i - start));
        }
    }
    return words;
}

enum class Style : std::uint8_t
{
    Strict,
    Lenient,
};

bool TryParseInt32(std::string_view text, std::int32_t& out, Style style = Style::Strict);
bool TryParseInt64(std::string_view text, std::int64_t& out, Style style = Style::Strict);
bool TryParseFloat(std::string_view text, float& out, Style style = Style::Strict);
bool TryParseDouble(std::string_view text, double& out, Style style = Style::Strict);

// The parsed value, or `fallback` when the text does not parse.
std::int32_t ParseInt32Or(std::string_view text, std::int32_t fallback,
                          Style style = Style::Strict);
std::int64_t ParseInt64Or(std::string_view text, std::int64_t fallback,
                          Style style = Style::Strict);
float ParseFloatOr(std::string_view text, float fallback, Style style = Style::Strict);
double ParseDoubleOr(std::string_view text, double fallback, Style style = Style::Strict);

// The fewest significant digits that read back to the same value, in the general layout:
// 0.1, 0.3333333333333333, 1E+16, 1.5E-05, -0, "NaN", "Infinity", "-Infinity". Scientific
// notation from a decimal exponent of 15 (7 for a float) or more, or -5 or less.
std::string ShortestText(double value);
std::string ShortestText(float value);

// The reversible ("R") form: 15 significant digits when that reads back to the same double,
// else 17 (1/3 gives 0.33333333333333331, 0.1 gives 0.1, 1e16 gives 1E+16).
std::string RoundTripText(double value);

// The general format with `digits` significant digits ("G15" of a double, "G7" of a float).
std::string GeneralText(double value, int digits);

std::string ToText(std::int64_t value);

}  // namespace Engine::Invariant
