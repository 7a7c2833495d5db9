/*
 * Turns text into numbers and numbers into text the same way under every locale. Integers are
 * accumulated digit by digit, while floating-point text is checked and cleaned by ShapeFloat
 * before std::from_chars converts it. A parse stores its result only on success, which the
 * functions taking a fallback rely on. Formatting passes shortest digits, or a format code, to the
 * shared number formatting.
 */
#include "platform/engine/Invariant.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "platform/engine/Format.h"
#include "platform/engine/NumberText.h"

namespace Engine::Invariant
{
namespace
{
namespace NT = NumberText;

// Longer texts are refused before any work: no number the system reads comes near it.
constexpr std::size_t kMaxNumberText = 512;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

template <class T>
bool ParseInteger(std::string_view text, T& out, Style style)
{
    if (text.size() > kMaxNumberText)
    {
        return false;
    }
    if (style == Style::Lenient)
    {
        text = Trim(text);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
    {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !IsDigit(text.front()))
    {
        return false;
    }
    // Accumulate the magnitude unsigned so the most negative value parses too.
    using U = std::make_unsigned_t<T>;
    // One more is allowed below zero: 2147483648 for a negative 32-bit value, 2147483647 for a
    // positive one.
    const U limit =
        negative ? U(std::numeric_limits<T>::max()) + 1 : U(std::numeric_limits<T>::max());
    U magnitude = 0;
    for (char c : text)
    {
        if (!IsDigit(c))
        {
            return false;
        }
        const U digit = static_cast<U>(c - '0');
        // Tests before multiplying, so the magnitude never wraps. For a positive 32-bit value at
        // 214748364, digit 7 gives (2147483647 - 7) / 10 = 214748364 and passes; digit 8 gives
        // 214748363 and is refused.
        if (magnitude > (limit - digit) / 10)
        {
            return false;
        }
        magnitude = magnitude * 10 + digit;
    }
    // Unsigned negation wraps, so 2147483648 becomes the lowest 32-bit value without signed
    // overflow.
    out = negative ? static_cast<T>(0 - magnitude) : static_cast<T>(magnitude);
    return true;
}

// Checks the shape of a floating-point text and copies it without sign, group separators
// and a leading "+" into `clean` for std::from_chars. `leadingZeroExp` receives the decimal
// exponent of the first non-zero digit (to tell underflow from overflow).
bool ShapeFloat(std::string_view text, bool groups, std::string& clean, bool& negative,
                long& magnitudeExp)
{
    std::size_t i = 0;
    negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
    {
        negative = text[i] == '-';
        ++i;
    }
    int intDigits = 0;
    int fracDigits = 0;
    long firstNonZero = 0;  // position of the first non-zero digit relative to the point
    bool seenNonZero = false;
    for (; i < text.size(); ++i)
    {
        const char c = text[i];
        if (IsDigit(c))
        {
            // For "0012.5" the first non-zero digit has position 2 of 4, so the exponent is 4 - 2
            // - 1 = 1, as in 1.25e1.
            if (c != '0' && !seenNonZero)
            {
                seenNonZero = true;
                firstNonZero = intDigits;
            }
            ++intDigits;
            clean += c;
        }
        else if (c == ',' && groups && intDigits > 0)
        {
            // Separators are dropped anywhere after the first digit, with no check of group size:
            // "1,234" and "12,34" both read as 1234.
            continue;
        }
        else
        {
            break;
        }
    }
    // intDigits counted every digit; firstNonZero counted from the left: exponent = count - pos.
    long exp10 = seenNonZero ? intDigits - firstNonZero - 1 : 0;
    if (i < text.size() && text[i] == '.')
    {
        clean += '.';
        ++i;
        for (; i < text.size() && IsDigit(text[i]); ++i)
        {
            ++fracDigits;
            if (text[i] != '0' && !seenNonZero)
            {
                seenNonZero = true;
                exp10 = -fracDigits;
            }
            clean += text[i];
        }
    }
    if (intDigits + fracDigits == 0)
    {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        clean += 'e';
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        {
            clean += text[i];
            ++i;
        }
        if (i == text.size() || !IsDigit(text[i]))
        {
            return false;
        }
        long e = 0;
        // Must be read before the loop appends digits, while the last character is still the sign
        // or the "e".
        bool eNegative = clean.back() == '-';
        for (; i < text.size() && IsDigit(text[i]); ++i)
        {
            clean += text[i];
            // Stops growing at six digits so a long exponent cannot overflow; every digit still
            // goes into `clean`.
            if (e < 100000)
            {
                e = e * 10 + (text[i] - '0');
            }
        }
        exp10 += eNegative ? -e : e;
    }
    // A text of zeros only gets the lowest exponent, so it can never count as too large.
    magnitudeExp = seenNonZero ? exp10 : std::numeric_limits<long>::min();
    return i == text.size();
}

template <class T>
bool ParseFloating(std::string_view text, T& out, Style style)
{
    if (text.size() > kMaxNumberText)
    {
        return false;
    }
    if (style == Style::Lenient)
    {
        text = Trim(text);
        if (text == "NaN")
        {
            out = std::numeric_limits<T>::quiet_NaN();
            return true;
        }
        if (text == "Infinity")
        {
            out = std::numeric_limits<T>::infinity();
            return true;
        }
        if (text == "-Infinity")
        {
            out = -std::numeric_limits<T>::infinity();
            return true;
        }
    }
    std::string clean;
    bool negative = false;
    long magnitudeExp = 0;
    if (!ShapeFloat(text, style == Style::Lenient, clean, negative, magnitudeExp))
    {
        return false;
    }
    T value{};
    const auto res = std::from_chars(clean.data(), clean.data() + clean.size(), value);
    if (res.ptr != clean.data() + clean.size())
    {
        return false;
    }
    if (res.ec == std::errc::result_out_of_range)
    {
        // from_chars reports the same error for both ends of the range, so the exponent decides:
        // "1e400" has 400 and fails, "1e-400" has -400 and becomes zero.
        if (magnitudeExp >= 0)
        {
            return false;  // too large for the type
        }
        value = 0;  // too small: reads as zero
    }
    else if (res.ec != std::errc() || std::isinf(value))
    {
        return false;
    }
    out = negative ? -value : value;
    return true;
}

}  // namespace

bool TryParseInt32(std::string_view text, std::int32_t& out, Style style)
{
    return ParseInteger(text, out, style);
}
bool TryParseInt64(std::string_view text, std::int64_t& out, Style style)
{
    return ParseInteger(text, out, style);
}
bool TryParseFloat(std::string_view text, float& out, Style style)
{
    return ParseFloating(text, out, style);
}
bool TryParseDouble(std::string_view text, double& out, Style style)
{
    return ParseFloating(text, out, style);
}

// The fallback itself is the output argument: a failed parse leaves it as it was, so returning it
// covers both outcomes. The three functions below do the same.
std::int32_t ParseInt32Or(std::string_view text, std::int32_t fallback, Style style)
{
    TryParseInt32(text, fallback, style);
    return fallback;
}
std::int64_t ParseInt64Or(std::string_view text, std::int64_t fallback, Style style)
{
    TryParseInt64(text, fallback, style);
    return fallback;
}
float ParseFloatOr(std::string_view text, float fallback, Style style)
{
    TryParseFloat(text, fallback, style);
    return fallback;
}
double ParseDoubleOr(std::string_view text, double fallback, Style style)
{
    TryParseDouble(text, fallback, style);
    return fallback;
}

namespace
{
std::string Shortest(const NT::Digits& number, int minMaxDigits)
{
    // Special texts return before the minus is added, so they must carry their own sign.
    if (const char* special = NT::SpecialText(number))
    {
        return special;
    }
    std::string out;
    if (number.negative)
    {
        out += '-';
    }
    const int count = static_cast<int>(std::char_traits<char>::length(number.digits));
    // The limit passed on is never below the number of digits at hand: with a minimum of 15, a
    // 16-digit number gets 16 and a single digit gets 15.
    NT::AppendGeneral(out, number, count > minMaxDigits ? count : minMaxDigits, 'E');
    return out;
}
}  // namespace

std::string ShortestText(double value)
{
    return Shortest(NT::ShortestDouble(value), NT::kDoublePrecision);
}

std::string ShortestText(float value)
{
    return Shortest(NT::ShortestFloat(value), NT::kFloatPrecision);
}

std::string RoundTripText(double value)
{
    return Engine::ToText(FormatArg(value), "R");
}

std::string GeneralText(double value, int digits)
{
    // Out-of-range requests are adjusted, not refused: 0 selects the default double precision and
    // 150 gives "G99".
    if (digits < 1)
    {
        digits = NT::kDoublePrecision;
    }
    if (digits > 99)
    {
        digits = 99;
    }
    return Engine::ToText(FormatArg(value), "G" + std::to_string(digits));
}

std::string ToText(std::int64_t value)
{
    // The longest value, -9223372036854775808, has 20 characters, so the buffer suffices and the
    // error code needs no check.
    char buf[24];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

}  // namespace Engine::Invariant
