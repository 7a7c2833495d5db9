/*
 * Turns numbers into decimal digits plus a scale, and lays those digits out as text in standard or
 * picture formats. The value held is 0.DIGITS times ten to the power of scale, so 123 is "123"
 * with scale 3. The From and Shortest functions produce that form, Round shortens it, and the
 * Append functions write it to the end of a string. NaN and the infinities carry a mark in place
 * of digits, so SpecialText has to be asked before laying a number out. Separators are fixed as
 * '.' and ',' whatever the locale.
 */
#include "platform/engine/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace Engine::NumberText
{
namespace
{
// Reads the digits and exponent of a to_chars scientific text ("d.ddde+XX") into `number`,
// keeping at most `keep` digits.
void ReadScientific(Digits& number, const char* first, const char* last, int keep)
{
    // The scale is one more than the exponent because the point sits before the first digit here,
    // not after it: "1.5e-03" gives digits "15" and scale -2, that is 0.15 * 10^-2.
    int count = 0;
    int exponent = 0;
    const char* p = first;
    for (; p != last && *p != 'e'; ++p)
    {
        if (*p >= '0' && *p <= '9' && count < keep)
        {
            number.digits[count++] = *p;
        }
    }
    if (p != last)
    {
        ++p;  // 'e'
        // The sign is taken by hand, because std::from_chars does not accept a leading '+'.
        const bool minus = (*p == '-');
        if (*p == '-' || *p == '+')
        {
            ++p;
        }
        std::from_chars(p, last, exponent);
        if (minus)
        {
            exponent = -exponent;
        }
    }
    number.digits[count] = '\0';
    number.scale = exponent + 1;
}

// Returns true when the value is not finite; the callers then return at once, as there are no
// digits to read.
bool TakeSpecial(Digits& number, double value)
{
    if (std::isnan(value))
    {
        number.special = Digits::Special::NaN;
        return true;
    }
    if (std::isinf(value))
    {
        number.special =
            value > 0 ? Digits::Special::PositiveInfinity : Digits::Special::NegativeInfinity;
        return true;
    }
    return false;
}

// The scale stays as it is, because dropping zeros at the end does not move the point: "1200" with
// scale 4 becomes "12" with scale 4. If nothing is left, the scale goes to 0, the form used for
// zero.
void StripTrailingZeros(Digits& number)
{
    int n = static_cast<int>(std::strlen(number.digits));
    while (n > 0 && number.digits[n - 1] == '0')
    {
        --n;
    }
    number.digits[n] = '\0';
    if (n == 0)
    {
        number.scale = 0;
    }
}

// Pads with zeros up to minDigits and never cuts: -5 with three digits gives "E-005". A plus sign
// appears on request.
void AppendExponent(std::string& out, int value, char expChar, int minDigits, bool positiveSign)
{
    out += expChar;
    if (value < 0)
    {
        out += '-';
        value = -value;
    }
    else if (positiveSign)
    {
        out += '+';
    }
    char buf[16];
    const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    const int len = static_cast<int>(end - buf);
    out.append(static_cast<std::size_t>(std::max(0, minDigits - len)), '0');
    out.append(buf, end);
}

// Fixed layout: the integral digits (grouped by three when asked), then `decimals` digits.
void AppendFixed(std::string& out, const Digits& number, int decimals, bool grouped)
{
    const char* dig = number.digits;
    int digPos = number.scale;
    if (digPos > 0)
    {
        std::string integral;
        do
        {
            // Once the digits run out, zeros fill the places up to the point: "12" with scale 4
            // gives "1200".
            integral += (*dig != '\0') ? *dig++ : '0';
        } while (--digPos > 0);
        if (grouped)
        {
            const std::size_t n = integral.size();
            for (std::size_t i = 0; i < n; ++i)
            {
                out += integral[i];
                // Counts the digits still to come, so groups line up with the point: in 12345 the
                // comma follows the 2, when three are left.
                const std::size_t left = n - 1 - i;
                if (left > 0 && left % 3 == 0)
                {
                    out += ',';
                }
            }
        }
        else
        {
            out += integral;
        }
    }
    else
    {
        out += '0';
    }
    if (decimals > 0)
    {
        out += '.';
        // A negative scale means zeros between the point and the first digit. For 0.005 (digits
        // "5", scale -2) two zeros come first, capped by the decimals asked for. After the
        // integral loop above digPos is 0 and this is passed over.
        if (digPos < 0)
        {
            const int zeroes = std::min(-digPos, decimals);
            out.append(static_cast<std::size_t>(zeroes), '0');
            decimals -= zeroes;
        }
        for (; decimals > 0; --decimals)
        {
            out += (*dig != '\0') ? *dig++ : '0';
        }
    }
}

// Here `digits` counts all significant digits, including the one before the point. 1234.5 rounded
// to three gives "1.23E+003". Zero is given exponent 0 explicitly, since its scale of 0 would
// otherwise yield -1.
void AppendScientific(std::string& out, const Digits& number, int digits, char expChar)
{
    const char* dig = number.digits;
    out += (*dig != '\0') ? *dig++ : '0';
    if (digits != 1)
    {
        out += '.';
    }
    while (--digits > 0)
    {
        out += (*dig != '\0') ? *dig++ : '0';
    }
    AppendExponent(out, number.IsZero() ? 0 : number.scale - 1, expChar, 3, true);
}

// Start of section `section` (0, 1 or 2) of a custom picture; 0 when it does not exist or is
// empty, so the first section serves.
std::size_t FindSection(std::string_view f, int section)
{
    if (section == 0)
    {
        return 0;
    }
    std::size_t src = 0;
    while (src < f.size())
    {
        const char ch = f[src++];
        switch (ch)
        {
            case '\'':
            // Quoted and escaped text is stepped over, so a ';' inside it does not end a section.
            case '"':
                while (src < f.size() && f[src++] != ch)
                {
                }
                break;
            case '\\':
                if (src < f.size())
                {
                    ++src;
                }
                break;
            case ';':
                // Counts separators down to the wanted section. In "0;-0;zero", section 1 starts
                // at index 2 and section 2 at index 5.
                if (--section != 0)
                {
                    break;
                }
                if (src < f.size() && f[src] != ';')
                {
                    return src;
                }
                return 0;
            default:
                break;
        }
    }
    return 0;
}

}  // namespace

Digits FromDouble(double value, int precision)
{
    Digits number;
    if (TakeSpecial(number, value))
    {
        return number;
    }
    precision = std::clamp(precision, 1, 40);
    // Returning before the sign is read means -0 comes out as plain zero here, unlike in
    // ShortestDouble.
    if (value == 0)
    {
        return number;
    }
    number.negative = std::signbit(value);
    // Extra digits so the final rounding below is half away from zero on (practically) the
    // exact value rather than on an already rounded one.
    const int extra = std::min(19, Digits::kCapacity - precision - 1);
    char buf[128];
    // The precision argument counts digits after the point, hence the -1. For 0.125 at precision 2
    // the extra digits keep the final 5 visible, so Round gives 0.13; asking std::to_chars for two
    // digits directly would settle the tie to even, as 0.12.
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value),
                                   std::chars_format::scientific, precision + extra - 1);
    ReadScientific(number, buf, res.ptr, precision + extra);
    // Saved because Round clears the sign when it rounds a number away.
    const bool negative = number.negative;
    Round(number, precision);
    number.negative = negative && !number.IsZero();
    return number;
}

Digits ShortestDouble(double value)
{
    Digits number;
    if (TakeSpecial(number, value))
    {
        return number;
    }
    number.negative = std::signbit(value);  // -0 keeps its sign so it reads back as -0
    if (value == 0)
    {
        return number;
    }
    char buf[64];
    // Without a precision, std::to_chars writes the shortest text that reads back as the same
    // double.
    const auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    ReadScientific(number, buf, res.ptr, Digits::kCapacity);
    StripTrailingZeros(number);
    return number;
}

Digits ShortestFloat(float value)
{
    Digits number;
    if (TakeSpecial(number, value))
    {
        return number;
    }
    number.negative = std::signbit(value);  // -0 keeps its sign so it reads back as -0
    if (value == 0)
    {
        return number;
    }
    char buf[64];
    // Must stay on the float overload: 0.1f gives the single digit "1", while the same value
    // widened to double would need 0.10000000149011612.
    const auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    ReadScientific(number, buf, res.ptr, Digits::kCapacity);
    StripTrailingZeros(number);
    return number;
}

// Digits are exact for the whole 64-bit range. 1200 is stored as "12" with scale 4; zero keeps the
// default digits and scale.
Digits FromUInt(std::uint64_t value)
{
    Digits number;
    number.integral = true;
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    const int len = static_cast<int>(end - buf);
    if (value != 0)
    {
        std::memcpy(number.digits, buf, static_cast<std::size_t>(len));
        number.digits[len] = '\0';
        number.scale = len;
        StripTrailingZeros(number);
        number.scale = len;
    }
    return number;
}

Digits FromInt(std::int64_t value)
{
    // Negating in unsigned arithmetic gives the right magnitude even for the lowest std::int64_t,
    // whose negation does not fit the signed type.
    const std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    Digits number = FromUInt(magnitude);
    number.negative = value < 0;
    return number;
}

// Keeps the first `pos` digits, rounding half away from zero, and leaves no trailing zeros behind.
// A number that has fewer digits stops at its terminator and is not rounded up. A negative `pos`
// means that even the first digit lies below the last place kept, so the result is zero: 0.004 to
// one decimal has scale -2 and pos -1.
void Round(Digits& number, int pos)
{
    char* dig = number.digits;
    int i = 0;
    while (i < pos && dig[i] != '\0')
    {
        ++i;
    }
    if (i == pos && dig[i] >= '5')
    {
        // Nines turn into dropped zeros as the carry moves left. 9.96 to two digits: both nines
        // fall away, i reaches 0, and the number becomes "1" with the scale raised from 1 to 2,
        // that is 10. The same branch serves pos 0, where 0.06 to one decimal becomes 0.1.
        while (i > 0 && dig[i - 1] == '9')
        {
            --i;
        }
        if (i > 0)
        {
            ++dig[i - 1];
        }
        else
        {
            ++number.scale;
            dig[0] = '1';
            i = 1;
        }
    }
    else
    {
        while (i > 0 && dig[i - 1] == '0')
        {
            --i;
        }
    }
    // A number rounded to nothing loses its sign too, so callers that test `negative` after Round
    // do not write "-0.00".
    if (i == 0)
    {
        number.scale = 0;
        number.negative = false;
    }
    dig[i] = '\0';
}

// Writes whatever digits it is given, so the caller rounds first; maxDigits just decides when to
// switch to an exponent.
void AppendGeneral(std::string& out, const Digits& number, int maxDigits, char expChar)
{
    int digPos = number.scale;
    bool scientific = false;
    // 0.0001 has scale -3 and is still written out in full, while 0.00001 has scale -4 and becomes
    // "1E-05".
    if (digPos > maxDigits || digPos < -3)
    {
        digPos = 1;
        scientific = true;
    }
    const char* dig = number.digits;
    if (digPos > 0)
    {
        do
        {
            out += (*dig != '\0') ? *dig++ : '0';
        } while (--digPos > 0);
    }
    else
    {
        out += '0';
    }
    // The point appears when there are digits left or zeros due before them, so whole numbers end
    // without one.
    if (*dig != '\0' || digPos < 0)
    {
        out += '.';
        for (; digPos < 0; ++digPos)
        {
            out += '0';
        }
        while (*dig != '\0')
        {
            out += *dig++;
        }
    }
    if (scientific)
    {
        AppendExponent(out, number.scale - 1, expChar, 2, true);
    }
}

// Works on its own copy of the number, so rounding does not reach the caller's. A negative
// precision picks the default for the letter. An unknown letter returns false with `out`
// untouched.
bool AppendStandard(std::string& out, Digits number, char letter, int precision)
{
    const bool upper = (letter >= 'A' && letter <= 'Z');
    switch (upper ? letter : static_cast<char>(letter - 'a' + 'A'))
    {
        case 'F':
        case 'N':
        {
            const int decimals = precision < 0 ? 2 : precision;
            // Scale plus decimals is the count of digits to keep: 1234.567 has scale 4, so two
            // decimals keep six digits, "123457". The sign is written after this step because
            // Round may clear it.
            Round(number, number.scale + decimals);
            if (number.negative)
            {
                out += '-';
            }
            AppendFixed(out, number, decimals, letter == 'N' || letter == 'n');
            return true;
        }
        case 'E':
        {
            const int digits = (precision < 0 ? 6 : precision) + 1;
            Round(number, digits);
            if (number.negative)
            {
                out += '-';
            }
            AppendScientific(out, number, digits, upper ? 'E' : 'e');
            return true;
        }
        case 'G':
        {
            // A precision of 0 also falls back to the default here, as at least one significant
            // digit is needed.
            const int digits = precision < 1 ? kDoublePrecision : precision;
            Round(number, digits);
            if (number.negative)
            {
                out += '-';
            }
            AppendGeneral(out, number, digits, upper ? 'E' : 'e');
            return true;
        }
        case 'P':
        {
            const int decimals = precision < 0 ? 2 : precision;
            // Raising the scale by two multiplies by 100 without touching the digits: 0.1234
            // becomes "12.34 %".
            number.scale += 2;
            Round(number, number.scale + decimals);
            if (number.negative)
            {
                out += '-';
            }
            AppendFixed(out, number, decimals, true);
            out += " %";
            return true;
        }
        default:
            return false;
    }
}

// Works in two passes over one section of the picture. The first counts placeholders, finds the
// point, scaling and grouping, and rounds the number to fit; the second writes text, feeding
// digits into the placeholders. Both passes must step over quotes, escapes and exponents alike, or
// the counts would not match what is written.
void AppendCustom(std::string& out, Digits number, std::string_view f)
{
    int digitCount = 0;
    int decimalPos = -1;
    int firstDigit = 0x7FFFFFFF;
    int lastDigit = 0;
    bool scientific = false;
    int thousandPos = -1;
    int thousandCount = 0;
    bool thousandSeps = false;
    int scaleAdjust = 0;

    // Picks the section by sign: 0 for positive, 1 for negative, 2 for zero. FindSection falls
    // back to the first when the one asked for is absent or empty.
    std::size_t section = FindSection(f, number.IsZero() ? 2 : number.negative ? 1 : 0);
    for (;;)
    {
        digitCount = 0;
        decimalPos = -1;
        firstDigit = 0x7FFFFFFF;
        lastDigit = 0;
        scientific = false;
        thousandPos = -1;
        thousandSeps = false;
        scaleAdjust = 0;
        std::size_t src = section;
        char ch = 0;
        while (src < f.size() && (ch = f[src++]) != ';')
        {
            switch (ch)
            {
                case '#':
                    ++digitCount;
                    break;
                case '0':
                    if (firstDigit == 0x7FFFFFFF)
                    {
                        firstDigit = digitCount;
                    }
                    ++digitCount;
                    lastDigit = digitCount;
                    break;
                case '.':
                    if (decimalPos < 0)
                    {
                        decimalPos = digitCount;
                    }
                    break;
                case ',':
                    // A comma counts once a digit placeholder has been seen and before the point.
                    // Commas next to each other are counted together, since they may turn out to
                    // be scaling; a comma at a later position shows that the earlier one stood
                    // between digits and meant grouping.
                    if (digitCount > 0 && decimalPos < 0)
                    {
                        if (thousandPos >= 0)
                        {
                            if (thousandPos == digitCount)
                            {
                                ++thousandCount;
                                break;
                            }
                            thousandSeps = true;
                        }
                        thousandPos = digitCount;
                        thousandCount = 1;
                    }
                    break;
                case '%':
                    scaleAdjust += 2;
                    break;
                case '\'':
                case '"':
                    while (src < f.size() && f[src++] != ch)
                    {
                    }
                    break;
                case '\\':
                    if (src < f.size())
                    {
                        ++src;
                    }
                    break;
                case 'E':
                case 'e':
                    // An E is an exponent when a zero follows, with or without a sign. Its zeros
                    // are consumed here so that they do not count as digit placeholders.
                    if ((src < f.size() && f[src] == '0') ||
                        (src + 1 < f.size() && (f[src] == '+' || f[src] == '-') &&
                         f[src + 1] == '0'))
                    {
                        while (++src < f.size() && f[src] == '0')
                        {
                        }
                        scientific = true;
                    }
                    break;
                default:
                    break;
            }
        }
        if (decimalPos < 0)
        {
            decimalPos = digitCount;
        }
        if (thousandPos >= 0)
        {
            // Commas right before the point each divide by 1000: "0,," has thousandPos 1,
            // decimalPos 1 and a count of 2, so the scale drops by 6 and 12345678 prints as "12".
            // In "#,##0" the comma sits at 1 and the point at 4, which means grouping.
            if (thousandPos == decimalPos)
            {
                scaleAdjust -= thousandCount * 3;
            }
            else
            {
                thousandSeps = true;
            }
        }
        if (!number.IsZero())
        {
            number.scale += scaleAdjust;
            // With an exponent every placeholder takes a significant digit. Otherwise the digits
            // kept are those before the point plus one for each decimal placeholder.
            const int pos = scientific ? digitCount : number.scale + digitCount - decimalPos;
            Round(number, pos);
            if (number.IsZero())
            {
                // A number that rounds to zero moves to the zero section and the scan starts over:
                // -0.001 in "0.00;(0.00);zero" prints "zero". The scale adjustment is not applied
                // twice, because the second scan takes the branch for zero.
                const std::size_t zeroSection = FindSection(f, 2);
                if (zeroSection != section)
                {
                    section = zeroSection;
                    continue;
                }
            }
        }
        else
        {
            number.negative = false;
            number.scale = 0;
        }
        break;
    }

    // Both bounds are turned into positions relative to the point, where 1 is the last integral
    // digit and 0 the first decimal. For "#,##0.00" firstDigit becomes 1 and lastDigit -2: one
    // integral digit and two decimals are written even if they are zero.
    firstDigit = firstDigit < decimalPos ? decimalPos - firstDigit : 0;
    lastDigit = lastDigit > decimalPos ? decimalPos - lastDigit : 0;
    int digPos = 0;
    int adjust = 0;
    if (scientific)
    {
        digPos = decimalPos;
    }
    else
    {
        digPos = std::max(number.scale, decimalPos);
        // Positive when the number has more integral digits than the picture has places, negative
        // when some leading places have no digit.
        adjust = number.scale - decimalPos;
    }

    // Group separators go after the integral digit positions 3, 6, 9 ... counted from the
    // decimal point; the loop below writes forwards, so they are listed from the highest.
    int groupLimit = 0;
    if (thousandSeps)
    {
        // Comes to the integral digits the number really has, so unused leading places bring no
        // separators; firstDigit widens it when zeros are forced.
        const int totalDigits = digPos + (adjust < 0 ? adjust : 0);
        groupLimit = std::max(firstDigit, totalDigits);
    }
    auto separatorAfter = [&](int position)
    { return thousandSeps && position > 1 && position <= groupLimit && (position - 1) % 3 == 0; };

    // The minus is added for the first section alone. A negative section shows the sign in its own
    // way: -5 in "0;(0)" prints "(5)".
    if (number.negative && section == 0)
    {
        out += '-';
    }

    bool decimalWritten = false;
    const char* cur = number.digits;
    std::size_t src = section;
    char ch = 0;
    while (src < f.size() && (ch = f[src++]) != ';')
    {
        // Surplus integral digits go out ahead of the first placeholder or point: 1234567 in "0"
        // writes six digits here and leaves the 7 for the placeholder. Literal text before that
        // stays in front.
        if (adjust > 0 && (ch == '#' || ch == '0' || ch == '.'))
        {
            while (adjust > 0)
            {
                out += (*cur != '\0') ? *cur++ : '0';
                if (separatorAfter(digPos))
                {
                    out += ',';
                }
                --digPos;
                --adjust;
            }
        }
        switch (ch)
        {
            case '#':
            case '0':
            {
                char c = 0;
                if (adjust < 0)
                {
                    ++adjust;
                    // A place with no digit prints a zero from the first '0' onwards and nothing
                    // before it: 7 gives "007" in "000" and "07" in "#00".
                    c = digPos <= firstDigit ? '0' : '\0';
                }
                else
                {
                    // After the digits run out, zeros go on as far as the last '0' of the picture,
                    // so 1.5 in "0.0##" stays "1.5".
                    c = (*cur != '\0') ? *cur++ : digPos > lastDigit ? '0' : '\0';
                }
                if (c != '\0')
                {
                    out += c;
                    if (separatorAfter(digPos))
                    {
                        out += ',';
                    }
                }
                --digPos;
                break;
            }
            case '.':
                if (digPos != 0 || decimalWritten)
                {
                    break;
                }
                // The point needs a forced decimal or a digit still to write; 5 in "0.##" prints
                // "5".
                if (lastDigit < 0 || (decimalPos < digitCount && *cur != '\0'))
                {
                    out += '.';
                    decimalWritten = true;
                }
                break;
            case '%':
                out += '%';
                break;
            case ',':
                break;
            case '\'':
            case '"':
                while (src < f.size() && f[src] != ch)
                {
                    out += f[src++];
                }
                if (src < f.size())
                {
                    ++src;
                }
                break;
            case '\\':
                if (src < f.size())
                {
                    out += f[src++];
                }
                break;
            case 'E':
            case 'e':
            {
                bool positiveSign = false;
                int minDigits = 0;
                if (scientific)
                {
                    if (src < f.size() && f[src] == '0')
                    {
                        ++minDigits;
                    }
                    else if (src + 1 < f.size() && f[src] == '+' && f[src + 1] == '0')
                    {
                        positiveSign = true;
                    }
                    else if (!(src + 1 < f.size() && f[src] == '-' && f[src + 1] == '0'))
                    {
                        out += ch;
                        break;
                    }
                    while (++src < f.size() && f[src] == '0')
                    {
                        ++minDigits;
                    }
                    minDigits = std::min(minDigits, 10);
                    // The exponent makes up for the places before the point. 1234.5 in "0.00E+00"
                    // has scale 4 and one such place, so it is 3 and the text is "1.23E+03".
                    const int exp = number.IsZero() ? 0 : number.scale - decimalPos;
                    AppendExponent(out, exp, ch, minDigits, positiveSign);
                    // One exponent is written; a later E goes through the branch below as literal
                    // text.
                    scientific = false;
                }
                else
                {
                    out += ch;
                    if (src < f.size())
                    {
                        // The sign and zeros are copied along with the letter, so these zeros do
                        // not take digits as placeholders.
                        if (f[src] == '+' || f[src] == '-')
                        {
                            out += f[src++];
                        }
                        while (src < f.size() && f[src] == '0')
                        {
                            out += f[src++];
                        }
                    }
                }
                break;
            }
            default:
                out += ch;
                break;
        }
    }
}

// Returns null for a finite number, which tells the caller to lay out the digits instead.
const char* SpecialText(const Digits& number)
{
    switch (number.special)
    {
        case Digits::Special::NaN:
            return "NaN";
        case Digits::Special::PositiveInfinity:
            return "Infinity";
        case Digits::Special::NegativeInfinity:
            return "-Infinity";
        case Digits::Special::None:
            break;
    }
    return nullptr;
}

}  // namespace Engine::NumberText
