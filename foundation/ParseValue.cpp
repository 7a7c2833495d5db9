/*
 * Turns the value of one token into the type a caller asks for. Each conversion switches on the
 * token kind, which decides the union member to read, so the kind passed in must be the one the
 * value was read with. Text goes on to the static parse functions, while Int and Float values are
 * converted directly. The caller's default covers empty text and tokens without a value, but text
 * that fails to parse as a number gives -1 or NaN instead. No state is kept between calls.
 */
#include "foundation/ParseValue.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "foundation/Debug.h"
#include "foundation/Json.h"
#include "foundation/ParseDecimal.h"
#include "foundation/ParseUtf8.h"
#include "platform/engine/Invariant.h"

namespace Kv4
{
namespace
{
using Engine::Invariant::Trim;

// Compares with the ASCII range directly, so neither the locale nor a negative char matters.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Saturating truncation toward zero; NaN has no integer and gives `dv`.
template <class I>
I TruncateDouble(double v, I dv)
{
    if (std::isnan(v))
    {
        return dv;
    }
    constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
    // For 64 bits the maximum, 2^63 - 1, rounds up to 2^63 as a double. Testing with >= therefore
    // catches 2^63 itself, whose cast would be undefined, and a double below it fits.
    constexpr double hi = static_cast<double>(std::numeric_limits<I>::max());
    if (v <= lo)
    {
        return std::numeric_limits<I>::min();
    }
    if (v >= hi)
    {
        return std::numeric_limits<I>::max();
    }
    return static_cast<I>(v);
}

// The exception object is only handed to the log, not thrown here; the caller sees just the -1.
std::int64_t NotALong(std::string_view s, const char* why)
{
    Debug::LogException(
        std::invalid_argument(Engine::Format("ParseLong: {0}: '{1}'", why, std::string(s))));
    return -1;
}

double NotADouble(std::string_view s, const char* why)
{
    Debug::LogException(
        std::invalid_argument(Engine::Format("ParseDouble: {0}: '{1}'", why, std::string(s))));
    return std::numeric_limits<double>::quiet_NaN();
}

// Digits, optionally a point and more digits: text whose value needs no exponent or sign.
bool IsPlainDecimal(std::string_view t)
{
    std::size_t k = 0;
    while (k < t.size() && IsDigit(t[k]))
    {
        ++k;
    }
    // Stopping at once means there is no leading digit, as in ".5" or empty text, and gives false.
    // Reaching the end means digits only, as in "12".
    if (k == 0 || k == t.size())
    {
        return k != 0;
    }
    // "1.5" goes on, while "12." and "12e3" give false and are left to from_chars in ParseDouble.
    if (t[k] != '.' || k + 1 == t.size())
    {
        return false;
    }
    for (++k; k < t.size(); ++k)
    {
        if (!IsDigit(t[k]))
        {
            return false;
        }
    }
    return true;
}

// Decimal digits after an optional sign, the whole text; false when it is not that or out of
// the 64-bit range (`overflow` tells which).
bool ReadInteger(std::string_view s, std::int64_t& out, bool& overflow)
{
    overflow = false;
    bool neg = false;
    std::size_t k = 0;
    if (k < s.size() && (s[k] == '-' || s[k] == '+'))
    {
        neg = s[k] == '-';
        ++k;
    }
    if (k == s.size())
    {
        return false;
    }
    std::uint64_t acc = 0;
    // 2^63 is the magnitude of the smallest 64-bit integer, one more than the largest positive
    // value, so the digits are summed unsigned and the sign is applied at the end.
    constexpr std::uint64_t kMaxMagnitude = std::uint64_t{1} << 63;
    for (; k < s.size(); ++k)
    {
        if (!IsDigit(s[k]))
        {
            return false;
        }
        const auto d = static_cast<std::uint64_t>(s[k] - '0');
        // Tests before multiplying whether acc * 10 + d would pass 2^63. With acc at
        // 922337203685477580 the digit 8 gives exactly 2^63 and is taken, while 9 sets the flag.
        if (acc > (kMaxMagnitude - d) / 10)
        {
            overflow = true;
        }
        else
        {
            acc = acc * 10 + d;
        }
    }
    if (overflow || (!neg && acc == kMaxMagnitude))
    {
        overflow = true;
        return false;
    }
    // Negating as unsigned avoids signed overflow for 2^63; the cast then gives the minimum value.
    out = neg ? static_cast<std::int64_t>(0 - acc) : static_cast<std::int64_t>(acc);
    return true;
}

}  // namespace

std::int64_t ParseValue::ParseLong(std::string_view s)
{
    // A lone "-" is the plain form with no digits.
    if (s == "-")
    {
        return 0;
    }
    std::int64_t v = 0;
    bool overflow = false;
    if (ReadInteger(Trim(s), v, overflow))
    {
        return v;
    }
    return NotALong(s, overflow ? "out of the 64-bit range" : "not an integer");
}

double ParseValue::ParseDouble(std::string_view s)
{
    // Compared before trimming, so only the bare "-" gives negative zero; " -" loses its sign
    // below, is left empty and gives NaN.
    if (s == "-")
    {
        return -0.0;
    }
    std::string_view t = Trim(s);
    bool neg = false;
    // The sign is taken off here because from_chars does not accept a plus. It is put back on the
    // result, so "-0" gives -0.0.
    if (!t.empty() && (t[0] == '-' || t[0] == '+'))
    {
        neg = t[0] == '-';
        t.remove_prefix(1);
    }
    if (t == "NaN")
    {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (t == "Infinity")
    {
        return neg ? -std::numeric_limits<double>::infinity()
                   : std::numeric_limits<double>::infinity();
    }
    // Thousands separators belong to the integer part only.
    std::string cleaned;
    // Without a point or exponent this is npos, larger than any index, so "1,234" passes the
    // position test below and becomes "1234".
    const std::size_t point = t.find_first_of(".eE");
    if (t.find(',') != std::string_view::npos)
    {
        if (t.find(',') > point || t.front() == ',')
        {
            return NotADouble(s, "not a number");
        }
        cleaned.reserve(t.size());
        for (const char c : t)
        {
            if (c != ',')
            {
                cleaned.push_back(c);
            }
        }
        // The view now points into `cleaned`, which is declared outside this block so that it
        // outlives the parsing below.
        t = cleaned;
    }
    // from_chars would itself accept a minus, "inf" and "nan". Demanding a digit, or a point and a
    // digit, keeps out "--5" and those words.
    if (t.empty() || !(IsDigit(t[0]) || (t[0] == '.' && t.size() > 1 && IsDigit(t[1]))))
    {
        return NotADouble(s, "not a number");
    }
    double v = 0;
    if (IsPlainDecimal(t) && ParseDecimal::Exact(t.data(), t.data() + t.size(), v))
    {
        return neg ? -v : v;
    }
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    // from_chars stops at the first character it cannot use, so "12abc" and "5e" leave a rest. A
    // number such as "1e400" is consumed to its end and reaches the range test instead.
    if (r.ptr != t.data() + t.size())
    {
        return NotADouble(s, "not a number");
    }
    if (r.ec == std::errc::result_out_of_range)
    {
        return NotADouble(s, "out of the double range");
    }
    return neg ? -v : v;
}

bool ParseValue::ParseBool(std::string_view s, bool dv)
{
    if (s == "true")
    {
        return true;
    }
    if (s == "false")
    {
        return false;
    }
    return dv;
}

std::string ParseValue::CreateString(std::string_view s)
{
    return Utf8::Clean(s);
}

std::string ParseValue::ToString(ParseToken pt, const std::string& dv) const
{
    switch (pt)
    {
        case ParseToken::Let:
        case ParseToken::Sym:
        case ParseToken::Str:
            return n == 0 ? dv : CreateString(std::string_view(s, n));
        case ParseToken::Int:
        {
            // The longest 64-bit integer, -9223372036854775808, has 20 characters, so to_chars
            // cannot run out of room and its error code needs no test.
            char buf[24];
            const auto r = std::to_chars(buf, buf + sizeof buf, i);
            return std::string(buf, r.ptr);
        }
        case ParseToken::Float:
        {
            std::string out;
            Json::AppendGeneral(out, f, 15);
            return out;
        }
        default:
            return dv;
    }
}

std::int64_t ParseValue::ToLong(ParseToken pt, std::int64_t dv) const
{
    switch (pt)
    {
        case ParseToken::Let:
        case ParseToken::Sym:
        case ParseToken::Str:
            return n == 0 ? dv : ParseLong(std::string_view(s, n));
        case ParseToken::Int:
            return i;
        case ParseToken::Float:
            return TruncateDouble<std::int64_t>(f, dv);
        default:
            return dv;
    }
}

// Text and Int values keep their low 32 bits, so 4294967301 gives 5, while a Float saturates at
// the limits of the type. Text that is not an integer gives -1, not `dv`.
std::int32_t ParseValue::ToInt(ParseToken pt, std::int32_t dv) const
{
    switch (pt)
    {
        case ParseToken::Let:
        case ParseToken::Sym:
        case ParseToken::Str:
            return n == 0 ? dv : static_cast<std::int32_t>(ParseLong(std::string_view(s, n)));
        case ParseToken::Int:
            return static_cast<std::int32_t>(i);
        case ParseToken::Float:
            return TruncateDouble<std::int32_t>(f, dv);
        default:
            return dv;
    }
}

// Narrows the result of ToInt to its low 16 bits, whatever the token kind: 65537 gives 1.
std::int16_t ParseValue::ToShort(ParseToken pt, std::int16_t dv) const
{
    return static_cast<std::int16_t>(ToInt(pt, dv));
}

// Narrows the result of ToInt to its low 8 bits: 300 gives 44, and the -1 of text that fails to
// parse becomes 255.
std::uint8_t ParseValue::ToByte(ParseToken pt, std::uint8_t dv) const
{
    return static_cast<std::uint8_t>(ToInt(pt, dv));
}

double ParseValue::ToDouble(ParseToken pt, double dv) const
{
    switch (pt)
    {
        case ParseToken::Let:
        case ParseToken::Sym:
        case ParseToken::Str:
            return n == 0 ? dv : ParseDouble(std::string_view(s, n));
        case ParseToken::Int:
            return static_cast<double>(i);
        case ParseToken::Float:
            return f;
        default:
            return dv;
    }
}

float ParseValue::ToFloat(ParseToken pt, float dv) const
{
    switch (pt)
    {
        case ParseToken::Let:
        case ParseToken::Sym:
        case ParseToken::Str:
            return n == 0 ? dv : static_cast<float>(ParseDouble(std::string_view(s, n)));
        case ParseToken::Int:
            return static_cast<float>(i);
        case ParseToken::Float:
            return static_cast<float>(f);
        default:
            return dv;
    }
}

bool ParseValue::ToBool(ParseToken pt, bool dv) const
{
    switch (pt)
    {
        case ParseToken::Let:
        case ParseToken::Sym:
        case ParseToken::Str:
            return n == 0 ? dv : ParseBool(std::string_view(s, n), dv);
        case ParseToken::Int:
            return i != 0;
        case ParseToken::Float:
            return f != 0.0;  // NaN counts as true
        default:
            return dv;
    }
}

bool operator==(const ParsePair& pair, std::string_view s)
{
    // The kind is tested first because `s` shares its storage with the numbers and is a pointer
    // only for text. Equal lengths then keep the loop inside both runs.
    if (!IsTextToken(pair.pt) || pair.pv.s == nullptr || pair.pv.n != s.size())
    {
        return false;
    }
    for (std::size_t k = 0; k < s.size(); ++k)
    {
        const auto b = static_cast<unsigned char>(pair.pv.s[k]);
        // A byte beyond ASCII makes the two unequal even when both sides hold the same byte.
        if (b >= 0x80 || b != static_cast<unsigned char>(s[k]))
        {
            return false;
        }
    }
    return true;
}

}  // namespace Kv4
