/*
 * Compares the formatter's output with exact expected texts, from default number text through
 * standard formats to custom pictures. Most tests hand a table of expected and actual texts to one
 * helper, while malformed formats are checked for the exception they throw. Numbers are cut to 15
 * significant digits for double and 7 for float before most formats round them, which explains
 * many of the expected values. The last two tests cover independence from the process locale and
 * the escaping of control characters.
 */
#include "platform/engine/Format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <locale>
#include <string>

namespace
{
using Engine::Format;
using Engine::FormatArg;
using Engine::FormatError;
using Engine::ToText;

struct Case
{
    std::string expected;
    std::string actual;
};

// The actual texts are produced while the list is built, so an exception from Format ends the test
// before any row is compared. A mismatch doesn't stop the remaining rows, and its message is told
// apart by the texts, since the reported line is the same for all.
void ExpectAll(std::initializer_list<Case> cases)
{
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.expected, c.actual);
    }
}

TEST(Format, DefaultTextOfDoubleIsGeneralWithFifteenDigits)
{
    // The sum of 0.1 and 0.2 is 0.30000000000000004 and becomes 0.3 at 15 digits. 1e14 has 15
    // digits and is written out, while 1e15 has 16 and takes an exponent. On the small side the
    // switch lies between 0.0001 and 0.00001. Negative zero loses its sign.
    ExpectAll({
        {"1.5", ToText(1.5)},
        {"0.1", ToText(0.1)},
        {"0.3", ToText(0.1 + 0.2)},
        {"0.333333333333333", ToText(1.0 / 3)},
        {"2", ToText(2.0)},
        {"-60", ToText(-60.0)},
        {"100000000000000", ToText(1e14)},
        {"1E+15", ToText(1e15)},
        {"1E+16", ToText(1e16)},
        {"1.23456789012346E+17", ToText(123456789012345678.0)},
        {"0.0001", ToText(0.0001)},
        {"1E-05", ToText(0.00001)},
        {"1.5E-05", ToText(1.5e-5)},
        {"0", ToText(-0.0)},
        {"NaN", ToText(std::nan(""))},
        {"Infinity", ToText(std::numeric_limits<double>::infinity())},
        {"-Infinity", ToText(-std::numeric_limits<double>::infinity())},
        {"1.79769313486232E+308", ToText(std::numeric_limits<double>::max())},
    });
}

TEST(Format, DefaultTextOfFloatIsGeneralWithSevenDigits)
{
    // 16777216 has eight digits, one more than the seven allowed, so it turns into an exponent and
    // loses its last digit.
    ExpectAll({
        {"30", ToText(30.000002f)},
        {"0.1", ToText(0.1f)},
        {"1234567", ToText(1234567.0f)},
        {"1.677722E+07", ToText(16777216.0f)},
        {"-2.5", ToText(-2.5f)},
        {"3.402823E+38", ToText(std::numeric_limits<float>::max())},
    });
}

TEST(Format, DefaultTextOfOtherKinds)
{
    ExpectAll({
        {"True", ToText(true)},
        {"False", ToText(false)},
        {"", ToText(nullptr)},
        {"", ToText(static_cast<const char*>(nullptr))},
        {"x", ToText('x')},
        {"-9223372036854775808", ToText(std::numeric_limits<std::int64_t>::min())},
        {"18446744073709551615", ToText(std::numeric_limits<std::uint64_t>::max())},
    });
}

TEST(Format, CompositeItemsIndexesAndBraces)
{
    // Doubled braces stand for one literal brace. In the triple case the outer pairs become braces
    // around the item, giving {5}. A space is allowed after the index, though not before it.
    ExpectAll({
        {"a 1 b two", Format("a {0} b {1}", 1, "two")},
        {"two two 1", Format("{1} {1} {0}", 1, "two")},
        {"{0} }", Format("{{0}} }}")},
        {"{5}", Format("{{{0}}}", 5)},
        {"5:x", Format("{0}:{1}", 5, std::string("x"))},
        {"12<color=#999999>:</color>05",
         Format("{0}<color={2}>:</color>{1}", "12", "05", "#999999")},
        {"CALLOUTS_HEADSHOT_1", Format("CALLOUTS_HEADSHOT_{0}", 1)},
        {"7", Format("{0 }", 7)},
    });
}

TEST(Format, AlignmentPadsWithSpaces)
{
    // The width is a minimum, so longer text isn't cut, and a negative width aligns left. The
    // format is applied before the padding: 1234.5 becomes the five characters 1,235 and then gets
    // three spaces to reach eight.
    ExpectAll({
        {"   42", Format("{0,5}", 42)},
        {"42   |", Format("{0,-5}|", 42)},
        {"toolong", Format("{0,3}", "toolong")},
        {"  0A", Format("{0,4:X2}", 10)},
        {"1,235   |", Format("{0,-8:N0}|", 1234.5)},
        {"     ", Format("{0,5}", nullptr)},
    });
}

TEST(Format, MalformedFormatTextsThrow)
{
    // One argument is passed, so index 1 is out of range although the text is well formed. Huge
    // indexes and widths must be refused too.
    for (const char* bad : {"{", "}", "{0", "{a}", "{-1}", "{ 0}", "{0,}", "{0,x}", "{0:X2",
                            "a } b", "{0:{}", "{1}", "{1000000}", "{0,1000000}"})
    {
        EXPECT_THROW(Format(bad, 1), FormatError) << bad;
    }
}

TEST(Format, FormatsAValueCannotTakeThrow)
{
    // D and X take integers, and R takes floating-point values. An unknown letter is an error and
    // isn't printed as text. NaN isn't excused from the check either.
    EXPECT_THROW(Format("{0:D2}", 1.5), FormatError);
    EXPECT_THROW(Format("{0:X}", 2.0f), FormatError);
    EXPECT_THROW(Format("{0:Z}", 5), FormatError);
    EXPECT_THROW(Format("{0:R}", 5), FormatError);
    EXPECT_THROW(Format("{0:X}", std::nan("")), FormatError);
}

TEST(Format, FormatsAreIgnoredByTextsAndBools)
{
    ExpectAll({
        {"abc", Format("{0:X2}", "abc")},
        {"True", Format("{0:N0}", true)},
        {"", Format("{0:0.00}", nullptr)},
    });
}

TEST(Format, DecimalAndHexadecimal)
{
    // The D width counts digits without the sign, so -7 becomes -007. Negative hexadecimal uses
    // the two's complement of the argument's own type: -1 is FF as int8 but eight F digits as int.
    ExpectAll({
        {"007", Format("{0:D3}", 7)},
        {"-007", Format("{0:D3}", -7)},
        {"12345", Format("{0:D3}", 12345)},
        {"0", Format("{0:d}", 0)},
        {"0A", Format("{0:X2}", 10)},
        {"ff", Format("{0:x}", 255)},
        {"7F", Format("{0:X}", std::uint8_t{127})},
        {"DEADBEEF", Format("{0:X8}", std::uint32_t{0xDEADBEEF})},
        {"0000BEEF", Format("{0:X8}", 0xBEEF)},
        {"FFFFFFFF", Format("{0:X}", -1)},
        {"FF", Format("{0:X}", std::int8_t{-1})},
        {"FFFE", Format("{0:X}", std::int16_t{-2})},
        {"FFFFFFFFFFFFFFFF", Format("{0:X}", std::int64_t{-1})},
        {"#FF8000CC", Format("#{0:X2}{1:X2}{2:X2}{3:X2}", 255, 128, 0, 204)},
        {"boom (0x0012ABCD)", Format("{0} (0x{1:X8})", "boom", 0x12ABCDu)},
    });
}

TEST(Format, NumberFormatGroupsThousandsAndRoundsHalfAwayFromZero)
{
    // Halves move away from zero, so 2.5 gives 3 and -2.5 gives -3. Rounding comes before
    // grouping: 999.5 carries to 1,000 and gains a separator. A value that rounds to zero loses
    // its minus sign. The largest int64 must keep all its digits, which a detour through double
    // would lose.
    ExpectAll({
        {"1,234,567", Format("{0:N0}", 1234567)},
        {"-1,234,567", Format("{0:N0}", -1234567)},
        {"1,234.00", Format("{0:N}", 1234)},
        {"1,235", Format("{0:N0}", 1234.5)},
        {"3", Format("{0:N0}", 2.5)},
        {"-3", Format("{0:N0}", -2.5)},
        {"1", Format("{0:N0}", 0.5)},
        {"1,000", Format("{0:N0}", 999.5)},
        {"0", Format("{0:N0}", -0.4)},
        {"-1,234.57", Format("{0:N2}", -1234.567)},
        {"0.00", Format("{0:n}", 0.0)},
        {"100", Format("{0:N0}", 100)},
        {"9,223,372,036,854,775,807", Format("{0:N0}", std::numeric_limits<std::int64_t>::max())},
    });
}

TEST(Format, FixedPoint)
{
    // 2.675 is stored slightly below its written value, so rounding the stored number would give
    // 2.67; going through 15 digits first gives 2.68. The same cut turns the digits of the
    // 20-digit number after the fifteenth into zeros.
    ExpectAll({
        {"2.68", Format("{0:F2}", 2.675)},
        {"1.00", Format("{0:F}", 1)},
        {"2", Format("{0:F0}", 1.5)},
        {"0.100", Format("{0:F3}", 0.1f)},
        {"0.1000000000", Format("{0:F10}", 0.1f)},
        {"-0.01", Format("{0:f2}", -0.005)},
        {"0.00", Format("{0:F2}", -0.001)},
        {"1234567.0", Format("{0:F1}", 1234567)},
        {"12345678901234600000.00", Format("{0:F2}", 12345678901234567890.0)},
    });
}

TEST(Format, PercentUsesTheInvariantPattern)
{
    // The value is multiplied by 100 before rounding, so 12.3456 becomes 1,234.56 and then
    // 1,234.6, with grouping.
    ExpectAll({
        {"15 %", Format("{0:P0}", 0.15)},
        {"15 %", Format("{0:P0}", 0.15f)},
        {"12.34 %", Format("{0:P}", 0.1234)},
        {"-50 %", Format("{0:P0}", -0.5)},
        {"1,234.6 %", Format("{0:P1}", 12.3456)},
        {"100 %", Format("{0:p0}", 1)},
        {"0 %", Format("{0:P0}", 0.0)},
    });
}

TEST(Format, ScientificAndGeneral)
{
    // E writes at least three exponent digits and G at least two. For G the precision counts
    // significant digits, so 123 at two digits needs an exponent. Asking for 17 or 9 digits
    // reveals the stored value behind 0.1f or a third.
    ExpectAll({
        {"1.234568E+004", Format("{0:E}", 12345.678)},
        {"1.23e-004", Format("{0:e2}", 0.000123)},
        {"5E+000", Format("{0:E0}", 5)},
        {"0.000000E+000", Format("{0:E}", 0.0)},
        {"1.23E+04", Format("{0:G3}", 12345.0)},
        {"1e+20", Format("{0:g}", 1e20)},
        {"123", Format("{0:G}", 123)},
        {"1.2E+02", Format("{0:G2}", 123)},
        {"0.33333333333333331", Format("{0:G17}", 1.0 / 3)},
        {"0.1", Format("{0:G}", 0.1f)},
        {"0.100000001", Format("{0:G9}", 0.1f)},
    });
}

TEST(Format, RoundTripUsesFifteenDigitsWhenTheyReadBack)
{
    // One third doesn't read back from 15 digits, so 17 are written. The float 0.1f widened to
    // double is a different number from 0.1 and shows its extra digits. As a float, 16777216 fails
    // at seven digits and is written in full, unlike in its default text.
    ExpectAll({
        {"0.1", Format("{0:R}", 0.1)},
        {"0.33333333333333331", Format("{0:R}", 1.0 / 3)},
        {"1E+16", Format("{0:R}", 1e16)},
        {"1E-05", Format("{0:R}", 1e-5)},
        {"2", Format("{0:r}", 2.0)},
        {"0.10000000149011612", Format("{0:R}", static_cast<double>(0.1f))},
        {"0.1", Format("{0:R}", 0.1f)},
        {"16777216", Format("{0:R}", 16777216.0f)},
        {"NaN", Format("{0:R}", std::nan(""))},
        {"-Infinity", Format("{0:R}", -std::numeric_limits<double>::infinity())},
    });
}

TEST(Format, CustomPictures)
{
    // A 0 always prints a digit, while # leaves out needless zeros, so zero under #.## is empty.
    // Each comma at the end of the whole-number part divides by a thousand: 1234567890 becomes
    // 1234.56789 and then 1235. A percent sign multiplies by 100 without adding a space. Quotes
    // and backslashes make the next characters literal, and a picture with no digit place prints
    // just its text.
    ExpectAll({
        {"2.3", Format("{0:0.#}", 2.25)},
        {"2", Format("{0:0.#}", 2.0)},
        {"0", Format("{0:0.#}", 0.04)},
        {"-1.5", Format("{0:0.#}", -1.5)},
        {"007", Format("{0:000}", 7)},
        {"1234", Format("{0:000}", 1234)},
        {"030~005<100", Format("{0:000}~{1:000}<{2:000}", 30, 5, 100)},
        {"1,234,567", Format("{0:#,##0}", 1234567)},
        {"0", Format("{0:#,##0}", 0)},
        {"12", Format("{0:#,##0}", 12.4)},
        {"1,234", Format("{0:#,#}", 1234)},
        {".5", Format("{0:#.##}", 0.5)},
        {"", Format("{0:#.##}", 0.0)},
        {"-1.01", Format("{0:0.00}", -1.005)},
        {"10.0", Format("{0:0.0}", 9.95)},
        {"3.0", Format("{0:0.0}", 3)},
        {"25%", Format("{0:0%}", 0.25)},
        {"1235", Format("{0:0,,}", 1234567890)},
        {"$5", Format("{0:'$'0}", 5)},
        {"5 kg", Format("{0:0 \"kg\"}", 5)},
        {"#5", Format("{0:\\#0}", 5)},
        {"1.2E+04", Format("{0:0.0E+00}", 12345)},
        {"1.2E-03", Format("{0:0.0E+00}", 0.0012)},
        {"00.00", Format("{0:00.00}", -0.001)},
        {"abc", Format("{0:abc}", 12)},
    });
}

TEST(Format, CustomSectionsForSignAndZero)
{
    // The sections serve positive, negative and zero values. A negative section gets the number
    // without its sign, so it must write its own. When that section is empty, the first one is
    // used and the minus returns. The choice of zero follows rounding: 0.04 is 0.0 in the first
    // section and so prints the third.
    ExpectAll({
        {"+3", Format("{0:+#;-#;0}", 3)},
        {"-2", Format("{0:+#;-#;0}", -2)},
        {"0", Format("{0:+#;-#;0}", 0)},
        {"(5)", Format("{0:0;(0)}", -5)},
        {"-5", Format("{0:0;}", -5)},
        {"zero", Format("{0:0.0;-0.0;zero}", 0.04)},
        {"+1.5", Format("{0:+0.0;-0.0}", 1.5)},
    });
}

// A locale that writes numbers the way many device languages do: "1.234,5".
struct CommaDecimal : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // This is the character with value 3, meaning groups of three digits, and not the digit 3.
    std::string do_grouping() const override { return "\3"; }
};

TEST(Format, NumbersIgnoreTheProcessLocale)
{
    // The new locale takes ownership of the facet and deletes it, so nothing here has to. A locale
    // built this way has no name and leaves the C library's locale alone, which is why that one is
    // set separately below.
    const std::locale savedGlobal =
        std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied because a later setlocale call may overwrite the text that the pointer refers to.
    const std::string savedC = previous ? previous : "C";
    // Systems spell and install these differently, so the first that works is taken. If none is
    // installed, the C locale stays and the test still covers the C++ one.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
    {
        if (std::setlocale(LC_ALL, name) != nullptr)
        {
            break;
        }
    }
    const std::string text =
        Format("{0} {1:N2} {2:F1} {3:0.#} {4:R}", 1.5, 1234.5, 2.25, 0.5f, 0.1);
    // The text has already been produced, so both locales are put back before the comparison.
    std::setlocale(LC_ALL, savedC.c_str());
    std::locale::global(savedGlobal);
    EXPECT_EQ("1.5 1,234.50 2.3 0.5 0.1", text);
}

}  // namespace

TEST(EscapeControls, ControlCharactersAreWrittenAsHexAndTheRestIsKept)
{
    // The C1 literal is split in two because 3 and 1 are hex digits and would be read as part of
    // the escape. Its two UTF-8 bytes encode the code point 9B and are written as that one number.
    // The no-break space, code point A0, lies just past the C1 range and stays. A lone lead byte
    // at the end is kept without reading beyond the text.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Sniper\a\x1b[2J", R"(Sniper\x07\x1b[2J)"},
        {"a\tb\nc\x7f", R"(a\x09b\x0ac\x7f)"},
        {"\xc2\x9b" "31m", R"(\x9b31m)"},              // C1 control sequence introducer
        {"K\xc3\xa4se \xc2\xa0!", "K\xc3\xa4se \xc2\xa0!"},  // letters and a no-break space stay
        {"", ""},
        {"\xc2", "\xc2"},
    };
    for (const auto& [text, escaped] : cases)
    {
        EXPECT_EQ(Engine::EscapeControls(text), escaped);
    }
}
