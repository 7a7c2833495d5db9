#include "foundation/Json.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/Debug.h"
#include "foundation/ParseUtf8.h"

namespace Kv4
{
namespace
{
// Bytes copied as they are: printable ASCII other than the quote and the backslash.
constexpr std::array<bool, 256> MakePlainTable()
{
    std::array<bool, 256> t{};
    for (int c = 32; c <= 126; ++c)
    {
        t[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    }
    return t;
}
constexpr std::array<bool, 256> kPlain = MakePlainTable();

// The first byte at or after p that is not plain, or e. Eight bytes are tested at once: a
// byte below 32, with its top bit set, 127, the quote or the backslash stops the run.
const unsigned char* SkipPlain(const unsigned char* p, const unsigned char* e)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    const auto hasZero = [](std::uint64_t x) { return (x - kOnes) & ~x & kHigh; };
    while (e - p >= 8)
    {
        std::uint64_t x;
        std::memcpy(&x, p, 8);
        const std::uint64_t stop = ((x - kOnes * 32) & ~x & kHigh) | (x & kHigh) |
                                   hasZero(x ^ (kOnes * 127)) | hasZero(x ^ (kOnes * '"')) |
                                   hasZero(x ^ (kOnes * '\\'));
        if (stop != 0)
        {
            if constexpr (std::endian::native == std::endian::little)
            {
                // Each test flags its lowest matching byte exactly, so the lowest flag is the
                // first byte to stop at.
                return p + (std::countr_zero(stop) >> 3);
            }
            break;
        }
        p += 8;
    }
    while (p < e && kPlain[*p])
    {
        ++p;
    }
    return p;
}

// Writes the escape of one UTF-16 code unit at w (at most six bytes) and answers its end.
char* PutUnit(char* w, std::uint32_t unit)
{
    static constexpr char kHex[] = "0123456789abcdef";
    char letter = 0;
    switch (unit)
    {
        case 8:
            letter = 'b';
            break;
        case 9:
            letter = 't';
            break;
        case 10:
            letter = 'n';
            break;
        case 12:
            letter = 'f';
            break;
        case 13:
            letter = 'r';
            break;
        case '"':
        case '\\':
            letter = static_cast<char>(unit);
            break;
        default:
            break;
    }
    if (letter != 0)
    {
        w[0] = '\\';
        w[1] = letter;
        return w + 2;
    }
    if (unit >= 32 && unit <= 126)
    {
        *w = static_cast<char>(unit);
        return w + 1;
    }
    w[0] = '\\';
    w[1] = 'u';
    w[2] = kHex[(unit >> 12) & 0xF];
    w[3] = kHex[(unit >> 8) & 0xF];
    w[4] = kHex[(unit >> 4) & 0xF];
    w[5] = kHex[unit & 0xF];
    return w + 6;
}

// Significant digits (no trailing zeros) and the decimal exponent of the first digit.
struct Sci
{
    char digits[24];
    int count = 0;
    int exponent = 0;
};

Sci ParseSci(const char* p, const char* e)
{
    Sci sci;
    for (; p < e && *p != 'e'; ++p)
    {
        if (*p >= '0' && *p <= '9')
        {
            sci.digits[sci.count++] = *p;
        }
    }
    if (p < e)
    {
        ++p;
        const bool neg = *p == '-';
        ++p;
        int x = 0;
        for (; p < e; ++p)
        {
            x = x * 10 + (*p - '0');
        }
        sci.exponent = neg ? -x : x;
    }
    while (sci.count > 1 && sci.digits[sci.count - 1] == '0')
    {
        --sci.count;
    }
    return sci;
}

Sci ToSci(double v, int precision)
{
    char buf[48];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, precision - 1);
    return ParseSci(buf, res.ptr);
}

// The shortest digits that read back to `v` (finite).
Sci Shortest(double v)
{
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    return ParseSci(buf, res.ptr);
}

void AppendLayout(std::string& out, double v, const Sci& sci, int precision)
{
    if (std::signbit(v))
    {
        out.push_back('-');
    }
    if (sci.count == 1 && sci.digits[0] == '0')
    {
        out.push_back('0');
        return;
    }
    const int x = sci.exponent;
    if (x >= precision || x <= -5)
    {
        out.push_back(sci.digits[0]);
        if (sci.count > 1)
        {
            out.push_back('.');
            out.append(sci.digits + 1, static_cast<std::size_t>(sci.count - 1));
        }
        out.push_back('E');
        out.push_back(x < 0 ? '-' : '+');
        const int ax = x < 0 ? -x : x;
        if (ax < 10)
        {
            out.push_back('0');
        }
        char eb[8];
        const auto r = std::to_chars(eb, eb + sizeof eb, ax);
        out.append(eb, static_cast<std::size_t>(r.ptr - eb));
        return;
    }
    if (x < 0)
    {
        out.append("0.");
        out.append(static_cast<std::size_t>(-x - 1), '0');
        out.append(sci.digits, static_cast<std::size_t>(sci.count));
        return;
    }
    const int intDigits = x + 1;
    if (sci.count <= intDigits)
    {
        out.append(sci.digits, static_cast<std::size_t>(sci.count));
        out.append(static_cast<std::size_t>(intDigits - sci.count), '0');
        return;
    }
    out.append(sci.digits, static_cast<std::size_t>(intDigits));
    out.push_back('.');
    out.append(sci.digits + intDigits, static_cast<std::size_t>(sci.count - intDigits));
}

bool AppendSpecial(std::string& out, double v)
{
    if (std::isnan(v))
    {
        out.append("NaN");
        return true;
    }
    if (std::isinf(v))
    {
        out.append(v < 0 ? "-Infinity" : "Infinity");
        return true;
    }
    return false;
}

}  // namespace

void Json::AppendEscaped(std::string& out, std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* e = p + text.size();
    const auto* run = SkipPlain(p, e);
    out.append(text.data(), static_cast<std::size_t>(run - p));
    if (run == e)
    {
        return;  // names, ids and most texts
    }
    // The rest is written in place: every byte takes at most six (a control byte as \u00XX; a
    // sequence of two to four bytes takes at most twelve), so one resize covers it.
    const std::size_t start = out.size();
    out.resize(start + 6 * static_cast<std::size_t>(e - run));
    char* w = out.data() + start;
    p = run;
    while (p < e)
    {
        run = p;
        p = SkipPlain(p, e);
        std::memcpy(w, run, static_cast<std::size_t>(p - run));
        w += p - run;
        if (p >= e)
        {
            break;
        }
        if (*p < 0x80)
        {
            // A quote, a backslash or a control byte: its own escape, no decoding needed.
            w = PutUnit(w, *p++);
            continue;
        }
        const char32_t cp = Utf8::Decode(p, e);
        if (cp >= 0x10000)
        {
            const std::uint32_t u = static_cast<std::uint32_t>(cp) - 0x10000;
            w = PutUnit(w, 0xD800 + (u >> 10));
            w = PutUnit(w, 0xDC00 + (u & 0x3FF));
        }
        else
        {
            w = PutUnit(w, static_cast<std::uint32_t>(cp));
        }
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
}

std::string Json::Escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 8);
    AppendEscaped(out, text);
    return out;
}

void Json::AppendGeneral(std::string& out, double v, int precision)
{
    if (AppendSpecial(out, v))
    {
        return;
    }
    precision = precision < 1 ? 1 : (precision > 17 ? 17 : precision);
    AppendLayout(out, v, ToSci(v, precision), precision);
}

void Json::AppendRoundTrip(std::string& out, double v)
{
    if (AppendSpecial(out, v))
    {
        return;
    }
    // For a normal double the shortest form that reads back has at most 15 digits exactly when
    // the 15-digit form reads back, and then both have the same digits, so one conversion
    // decides. Subnormals carry fewer digits than that and take the two-step test.
    Sci sci;
    bool longForm = false;
    if (v == 0 || std::fabs(v) >= std::numeric_limits<double>::min())
    {
        sci = Shortest(v);
        longForm = sci.count > 15;
    }
    else
    {
        sci = ToSci(v, 15);
        char buf[48];
        const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
        double back = 0;
        std::from_chars(buf, res.ptr, back);
        longForm = back != v;
    }
    int precision = 15;
    if (longForm)
    {
        sci = ToSci(v, 17);
        precision = 17;
    }
    AppendLayout(out, v, sci, precision);
}

Json& Json::Name(std::string_view name)
{
    Separate();
    _buf.push_back('"');
    AppendEscaped(_buf, name);
    _buf.append("\":");
    _mask &= ~std::uint64_t{1};
    return *this;
}

Json& Json::Value(std::int64_t v)
{
    Separate();
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    _buf.append(buf, static_cast<std::size_t>(r.ptr - buf));
    return Wrote();
}

Json& Json::Value(double v)
{
    Separate();
    if (!std::isfinite(v))
    {
        // JSON has no text for these and a server refuses the whole frame over one.
        Debug::LogErrorf("Json: {0} is not a JSON number; 0 is written instead",
                         std::isnan(v) ? "NaN" : (v < 0 ? "-Infinity" : "Infinity"));
        v = 0;
    }
    AppendRoundTrip(_buf, v);
    return Wrote();
}

Json& Json::Value(std::string_view v)
{
    Separate();
    _buf.push_back('"');
    AppendEscaped(_buf, v);
    _buf.push_back('"');
    return Wrote();
}

Json& Json::ValueObject(const std::any& v)
{
    const std::type_info& t = v.type();
    if (t == typeid(float))
    {
        return Value(static_cast<double>(std::any_cast<float>(v)));
    }
    if (t == typeid(double))
    {
        return Value(std::any_cast<double>(v));
    }
    if (t == typeid(std::int32_t))
    {
        return Value(static_cast<std::int64_t>(std::any_cast<std::int32_t>(v)));
    }
    if (t == typeid(long))
    {
        return Value(static_cast<std::int64_t>(std::any_cast<long>(v)));
    }
    if (t == typeid(long long))
    {
        return Value(static_cast<std::int64_t>(std::any_cast<long long>(v)));
    }
    if (t == typeid(bool))
    {
        return Value(std::any_cast<bool>(v));
    }
    if (t == typeid(std::string))
    {
        return Value(std::any_cast<const std::string&>(v));
    }
    if (t == typeid(std::string_view))
    {
        return Value(std::any_cast<std::string_view>(v));
    }
    if (t == typeid(const char*))
    {
        return Value(std::any_cast<const char*>(v));
    }
    return Null();
}

Json& Json::ArrayValue(const std::vector<std::any>& list)
{
    BeginArray();
    for (const auto& v : list)
    {
        ValueObject(v);
    }
    return EndArray();
}

}  // namespace Kv4
