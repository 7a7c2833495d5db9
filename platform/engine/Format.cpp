/*
 * Turns values into invariant text and fills composite format texts with them. FormatComposite
 * scans the text once, reads the index, alignment and item format of each item, gets the
 * argument's text from ToText and pads it. ToText chooses by the argument's kind: integers go to
 * FormatInteger, floats and doubles to FormatFloating, and both let ParseStandard tell a standard
 * format from a custom picture before NumberText lays out digits. A format that cannot be applied
 * ends in a FormatError. No state is kept between calls, and EscapeControls stands apart from this
 * path.
 */
#include "platform/engine/Format.h"

#include <charconv>
#include <cmath>

#include "platform/engine/NumberText.h"

namespace Engine
{
namespace
{
namespace NT = NumberText;

// Item sizes above these are taken for a damaged format text rather than honoured.
constexpr std::size_t kMaxIndex = 1000000;
// Also keeps the digit loop in FormatComposite from overflowing and lets the width fit a 32-bit
// long.
constexpr std::size_t kMaxAlignment = 1000000;

bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
char Upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// A standard format is one letter and at most two digits; anything else is a custom picture.
bool ParseStandard(std::string_view format, char& letter, int& precision)
{
    // The length limit keeps the precision at 99 or less: "X2" gives X and 2, while "D100" has
    // four characters and is treated as a picture.
    if (format.empty() || !IsLetter(format[0]) || format.size() > 3)
    {
        return false;
    }
    precision = -1;
    if (format.size() > 1)
    {
        precision = 0;
        for (std::size_t i = 1; i < format.size(); ++i)
        {
            if (!IsDigit(format[i]))
            {
                return false;
            }
            precision = precision * 10 + (format[i] - '0');
        }
    }
    // Written only on success, while precision may already have changed on a failure; callers use
    // neither after false.
    letter = format[0];
    return true;
}

// The noreturn matters in FormatFloating, where nothing else stops the D and X cases from running
// on into G.
[[noreturn]] void BadFormat(std::string_view format)
{
    throw FormatError("format: '" + std::string(format) + "' does not apply to this value");
}

std::string General(NT::Digits number, int digits)
{
    std::string out;
    NT::Round(number, digits);
    if (number.negative)
    {
        out += '-';
    }
    NT::AppendGeneral(out, number, digits, 'E');
    return out;
}

// minDigits counts digits without the sign, so -5 with 3 gives "-005". Zero or -1 adds no padding,
// and a longer number is written whole.
std::string Decimal(const FormatArg& arg, int minDigits)
{
    const bool negative = arg.kind() == FormatArg::Kind::Int && arg.AsInt() < 0;
    // The magnitude is taken in unsigned arithmetic because negating the smallest 64-bit integer
    // overflows a signed type; here it comes out as 2^63.
    const std::uint64_t magnitude = arg.kind() == FormatArg::Kind::UInt ? arg.AsUInt()
                                    : negative ? 0 - static_cast<std::uint64_t>(arg.AsInt())
                                               : static_cast<std::uint64_t>(arg.AsInt());
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, magnitude).ptr;
    const auto len = static_cast<std::size_t>(end - buf);
    std::string out = negative ? "-" : "";
    if (minDigits > 0 && static_cast<std::size_t>(minDigits) > len)
    {
        out.append(static_cast<std::size_t>(minDigits) - len, '0');
    }
    out.append(buf, end);
    return out;
}

// Negative values show their two's complement in the width of their own type, as FFFFFFFF
// for a 32-bit -1.
std::string Hex(const FormatArg& arg, int minDigits, bool upper)
{
    std::uint64_t bits = arg.kind() == FormatArg::Kind::UInt
                             ? arg.AsUInt()
                             : static_cast<std::uint64_t>(arg.AsInt());
    // Cuts a sign-extended value back to its own width. A signed byte of -1 has byteSize 1, so the
    // mask is (1 << 8) - 1 = 0xFF and the text is FF. Eight-byte values skip this, as shifting a
    // 64-bit value by 64 is undefined.
    if (arg.byteSize() < 8)
    {
        bits &= (std::uint64_t{1} << (arg.byteSize() * 8)) - 1;
    }
    char buf[24];
    auto end = std::to_chars(buf, buf + sizeof buf, bits, 16).ptr;
    // to_chars writes hexadecimal letters in lower case, so "x" needs no further pass.
    if (upper)
    {
        for (char* p = buf; p != end; ++p)
        {
            *p = Upper(*p);
        }
    }
    const auto len = static_cast<std::size_t>(end - buf);
    std::string out;
    if (minDigits > 0 && static_cast<std::size_t>(minDigits) > len)
    {
        out.append(static_cast<std::size_t>(minDigits) - len, '0');
    }
    out.append(buf, end);
    return out;
}

// Plain text, D, X and G without a precision are written from the integer itself, with every
// digit. The remaining formats work on the decimal digits prepared here.
std::string FormatInteger(const FormatArg& arg, std::string_view format)
{
    const NT::Digits digits =
        arg.kind() == FormatArg::Kind::UInt ? NT::FromUInt(arg.AsUInt()) : NT::FromInt(arg.AsInt());
    char letter = 0;
    int precision = -1;
    if (format.empty())
    {
        return Decimal(arg, 1);
    }
    if (!ParseStandard(format, letter, precision))
    {
        std::string out;
        NT::AppendCustom(out, digits, format);
        return out;
    }
    switch (Upper(letter))
    {
        case 'D':
            return Decimal(arg, precision);
        case 'X':
            return Hex(arg, precision, letter == 'X');
        case 'G':
            // "G" and "G0" both print the whole number; "G3" leaves the switch and reaches
            // AppendStandard with 3.
            if (precision < 1)
            {
                return Decimal(arg, 1);
            }
            break;
        default:
            break;
    }
    std::string out;
    if (!NT::AppendStandard(out, digits, letter, precision))
    {
        BadFormat(format);
    }
    return out;
}

// The round-trip format: `shortDigits` significant digits when that text reads back to the
// same value, else `longDigits`.
template <class T>
std::string RoundTrip(T value, int shortDigits, int longDigits)
{
    // For a double, 0.1 + 0.2 gives "0.3" at 15 digits, which reads back as a different value, so
    // 17 digits are used: 0.30000000000000004. A plain 0.1 keeps its short form.
    std::string text = General(NT::FromDouble(value, shortDigits), shortDigits);
    // Must be of type T: "0.1" read as a double differs from 0.1f, so a float would fail the
    // comparison and get its long form needlessly.
    T back{};
    const auto res = std::from_chars(text.data(), text.data() + text.size(), back);
    if (res.ec == std::errc() && back == value)
    {
        return text;
    }
    return General(NT::FromDouble(value, longDigits), longDigits);
}

// A float arrives widened to double. isFloat keeps it at the float precision, so the extra digits
// that widening exposes are not printed.
std::string FormatFloating(double value, bool isFloat, std::string_view format)
{
    const int basePrecision = isFloat ? NT::kFloatPrecision : NT::kDoublePrecision;
    // Settled before any digit work: NaN and infinities ignore precision and custom pictures, but
    // D and X are rejected as they are for finite values.
    if (std::isnan(value) || std::isinf(value))
    {
        char letter = 0;
        int precision = -1;
        if (ParseStandard(format, letter, precision) &&
            (Upper(letter) == 'D' || Upper(letter) == 'X'))
        {
            BadFormat(format);
        }
        return NT::SpecialText(NT::FromDouble(value, basePrecision));
    }
    // An empty format leaves these defaults in place, so the value takes the G path at its base
    // precision.
    char letter = 'G';
    int precision = -1;
    if (!format.empty() && !ParseStandard(format, letter, precision))
    {
        std::string out;
        NT::AppendCustom(out, NT::FromDouble(value, basePrecision), format);
        return out;
    }
    // More digits than the base precision are honoured only where the format asks for them.
    int digits = basePrecision;
    switch (Upper(letter))
    {
        case 'R':
            return isFloat ? RoundTrip(static_cast<float>(value), 7, 9) : RoundTrip(value, 15, 17);
        case 'D':
        case 'X':
            BadFormat(format);
        case 'G':
            if (precision < 1)
            {
                precision = basePrecision;
            }
            // With a double's 15 digits, "G16" is converted with 17, while AppendStandard still
            // receives 16 as the precision.
            if (precision > basePrecision)
            {
                digits = basePrecision + 2;
            }
            break;
        case 'E':
            // E counts digits after the point and has one more before it, so the limit is one
            // lower: for a double, E14 fits in 15 digits and E15 is converted with 17.
            if (precision > basePrecision - 1)
            {
                digits = basePrecision + 2;
            }
            break;
        default:
            break;
    }
    std::string out;
    if (!NT::AppendStandard(out, NT::FromDouble(value, digits), letter, precision))
    {
        BadFormat(format);
    }
    return out;
}

// A positive alignment pads on the left and a negative one on the right: "abc" with 5 gives two
// spaces then "abc", with -5 the reverse. Text at or over the width is never cut. The width is
// counted in bytes.
void AppendAligned(std::string& out, const std::string& text, long alignment)
{
    const std::size_t width = static_cast<std::size_t>(alignment < 0 ? -alignment : alignment);
    const std::size_t pad = width > text.size() ? width - text.size() : 0;
    if (alignment > 0)
    {
        out.append(pad, ' ');
    }
    out += text;
    if (alignment < 0)
    {
        out.append(pad, ' ');
    }
}

}  // namespace

std::string ToText(const FormatArg& arg)
{
    return ToText(arg, {});
}

// The format reaches only the numeric kinds. Float and Double share AsDouble and differ in the
// flag that sets their precision.
std::string ToText(const FormatArg& arg, std::string_view format)
{
    switch (arg.kind())
    {
        case FormatArg::Kind::Null:
            return {};
        case FormatArg::Kind::Bool:
            return arg.AsBool() ? "True" : "False";
        case FormatArg::Kind::Int:
        case FormatArg::Kind::UInt:
            return FormatInteger(arg, format);
        case FormatArg::Kind::Float:
            return FormatFloating(arg.AsDouble(), true, format);
        case FormatArg::Kind::Double:
            return FormatFloating(arg.AsDouble(), false, format);
        case FormatArg::Kind::Text:
            return std::string(arg.AsText());
    }
    return {};
}

// Example: "a{0,5:X2}b" with 10 copies "a", reads index 0, alignment 5 and item format "X2", gets
// "0A" from ToText, pads it to five characters and copies "b". Items may repeat an argument or
// take them in any order.
std::string FormatComposite(std::string_view format, std::span<const FormatArg> args)
{
    std::string out;
    out.reserve(format.size() + 16);
    const std::size_t len = format.size();
    std::size_t pos = 0;
    // Throws on each call, so the code after a check can rely on that check having passed.
    auto fail = [](const char* what) { throw FormatError(std::string("format: ") + what); };
    while (pos < len)
    {
        const char c = format[pos++];
        if (c == '}')
        {
            if (pos < len && format[pos] == '}')
            {
                out += '}';
                ++pos;
                continue;
            }
            fail("unmatched '}'");
        }
        if (c != '{')
        {
            out += c;
            continue;
        }
        if (pos < len && format[pos] == '{')
        {
            out += '{';
            ++pos;
            continue;
        }
        // Argument index: digits right after the brace, then optional spaces.
        if (pos == len || !IsDigit(format[pos]))
        {
            fail("missing argument index");
        }
        std::size_t index = 0;
        while (pos < len && IsDigit(format[pos]))
        {
            index = index * 10 + static_cast<std::size_t>(format[pos++] - '0');
            // Tested after each digit, so a long run of digits stops before it can overflow.
            if (index >= kMaxIndex)
            {
                fail("argument index too large");
            }
        }
        while (pos < len && format[pos] == ' ')
        {
            ++pos;
        }
        // Alignment: "," spaces ["-"] digits spaces.
        long alignment = 0;
        if (pos < len && format[pos] == ',')
        {
            ++pos;
            while (pos < len && format[pos] == ' ')
            {
                ++pos;
            }
            bool left = false;
            if (pos < len && format[pos] == '-')
            {
                left = true;
                ++pos;
            }
            if (pos == len || !IsDigit(format[pos]))
            {
                fail("bad alignment");
            }
            std::size_t width = 0;
            while (pos < len && IsDigit(format[pos]))
            {
                width = width * 10 + static_cast<std::size_t>(format[pos++] - '0');
                if (width >= kMaxAlignment)
                {
                    fail("alignment too large");
                }
            }
            alignment = left ? -static_cast<long>(width) : static_cast<long>(width);
            while (pos < len && format[pos] == ' ')
            {
                ++pos;
            }
        }
        // Item format: up to the closing brace, where "{{" and "}}" stand for braces.
        std::string itemFormat;
        if (pos < len && format[pos] == ':')
        {
            ++pos;
            for (;;)
            {
                if (pos == len)
                {
                    fail("unclosed '{'");
                }
                const char f = format[pos++];
                if (f == '{')
                {
                    if (pos < len && format[pos] == '{')
                    {
                        ++pos;
                    }
                    else
                    {
                        fail("'{' inside an item format");
                    }
                }
                else if (f == '}')
                {
                    // A doubled brace is taken as literal first: "{0:X2}}}" gives the item format
                    // "X2}" and the last brace closes the item.
                    if (pos < len && format[pos] == '}')
                    {
                        ++pos;
                    }
                    else
                    {
                        // Steps back onto the closing brace, which the check after the loop
                        // expects for items with and without a format.
                        --pos;
                        break;
                    }
                }
                itemFormat += f;
            }
        }
        // Also catches stray characters after the index or alignment, as in "{0x}".
        if (pos == len || format[pos] != '}')
        {
            fail("unclosed '{'");
        }
        ++pos;
        // Checked once the item has been read, so a syntax error within the item is reported
        // before a bad index.
        if (index >= args.size())
        {
            fail("argument index past the end of the arguments");
        }
        AppendAligned(out, ToText(args[index], itemFormat), alignment);
    }
    return out;
}

std::string EscapeControls(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // Unsigned, because with a signed char the bytes from 0x80 up would be negative and pass
        // the test for values below 0x20.
        auto c = static_cast<unsigned char>(text[i]);
        // C1 controls arrive UTF-8 encoded: 0xC2 then 0x80 to 0x9F.
        const bool c1 = c == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (c1)
        {
            // Both bytes become one escape: 0xC2 0x85 is written as \x85. Other UTF-8 sequences,
            // such as 0xC2 0xA9, are copied byte by byte.
            c = static_cast<unsigned char>(text[++i]);
        }
        if (c < 0x20 || c == 0x7F || c1)
        {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
        else
        {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace Engine
