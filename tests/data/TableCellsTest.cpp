/*
 * Checks how table cells and short strings become typed values: bools, numbers, texts, lists,
 * dates, colours, hashes and entries of a value map. The cell readers need a csv cursor, so their
 * tests go through ReadCell, which wraps the cell in a one-column table; string parsers and map
 * getters are called directly. Unusable input is expected to give a fallback value or a false
 * result, and several tests also record the console to see the error line.
 */
#include "data/TableCells.h"

#include <gtest/gtest.h>

#include "foundation/Parse.h"
#include "foundation/ParseCsv.h"
#include "support/ConsoleRecorder.h"

namespace
{
// Reads the first data cell of a one-column table with `read`.
template <class F>
auto ReadCell(const std::string& cell, F read)
{
    // The result type is whatever `read` returns. It starts value-initialised (0, false or empty),
    // and that value also stays if the table yields no data row.
    decltype(read(std::declval<Kv4::ParseCsv&>())) out{};
    // The cell is pasted in raw, so one holding a comma, a quote or a line break must bring its
    // own csv quotes.
    Kv4::Parse::CsvText("c\n" + cell + "\n", nullptr, [&](Kv4::ParseCsv& csv) { out = read(csv); });
    return out;
}

TEST(TableCells, ReadBoolIsTrueOnlyForOne)
{
    struct Case
    {
        const char* cell;
        bool expected;
    };
    // Blanks around the 1 are ignored, but words such as true count as false in either case.
    const Case cases[] = {{"1", true},  {" 1 ", true}, {"true", false}, {"0", false},
                          {"2", false}, {"", false},   {"TRUE", false}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(ReadCell(c.cell, [](Kv4::ParseCsv& csv) { return Constants::ReadBool(csv); }),
                  c.expected)
            << "cell '" << c.cell << "'";
    }
}

TEST(TableCells, NumberAndTextReadersDefaultOnEmptyCells)
{
    EXPECT_EQ(ReadCell("", [](Kv4::ParseCsv& csv) { return Constants::ReadInt(csv); }), 0);
    EXPECT_EQ(ReadCell("-7", [](Kv4::ParseCsv& csv) { return Constants::ReadInt(csv); }), -7);
    EXPECT_FLOAT_EQ(ReadCell("", [](Kv4::ParseCsv& csv) { return Constants::ReadFloat(csv); }), 0);
    EXPECT_FLOAT_EQ(ReadCell("2.5", [](Kv4::ParseCsv& csv) { return Constants::ReadFloat(csv); }),
                    2.5f);
    EXPECT_EQ(ReadCell("", [](Kv4::ParseCsv& csv) { return Constants::ReadString(csv); }), "");
    EXPECT_EQ(ReadCell("abc", [](Kv4::ParseCsv& csv) { return Constants::ReadString(csv); }),
              "abc");
}

TEST(TableCells, IntArraysSplitAtTheirDelimiterAndTrimPieces)
{
    // The quotes belong to the csv layer and are gone before the split at ';'. Then " -2 " loses
    // its blanks and "+3" reads as 3.
    const auto v = ReadCell("\"1; -2 ;+3\"",
                            [](Kv4::ParseCsv& csv) { return Constants::ReadIntArray(csv, ';'); });
    EXPECT_EQ(v, (std::vector<std::int32_t>{1, -2, 3}));
    EXPECT_TRUE(
        ReadCell("", [](Kv4::ParseCsv& csv) { return Constants::ReadIntArray(csv, ','); }).empty());

    // With no delimiter given, the string parsers split at commas.
    EXPECT_EQ(Constants::ParseIntArray("5,10,20"), (std::vector<std::int32_t>{5, 10, 20}));
    EXPECT_EQ(Constants::ParseFloatArray("1,1.5, 2"), (std::vector<float>{1.0f, 1.5f, 2.0f}));
}

TEST(TableCells, ListPieceThatIsNoNumberIsLoggedAndReadsZero)
{
    TestSupport::ConsoleRecorder console;
    // The bad piece keeps its place as 0 instead of being dropped, so 6 is still found at index 2.
    EXPECT_EQ(Constants::ParseIntArray("4,x,6"), (std::vector<std::int32_t>{4, 0, 6}));
    EXPECT_TRUE(console.ContainsError("Invalid number 'x'"));
}

TEST(TableCells, BothDatePatternsGiveTheSameMinute)
{
    Kv4::DateTime a;
    Kv4::DateTime b;
    // Twelve digits run year, month, day, hour, minute; the other form puts slashes and a dash
    // between the same parts. Neither carries seconds, so they read as 0.
    ASSERT_TRUE(Constants::TryReadDate("202403151745", a));
    ASSERT_TRUE(Constants::TryReadDate("2024/03/15-1745", b));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, Kv4::DateTime::FromCivil(2024, 3, 15, 17, 45));
    EXPECT_EQ(a.Second(), 0);
}

TEST(TableCells, BadDatesLogAndGiveTheMinimumDate)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    // The dashed date fits neither pattern, 2460 has the right shape but hour 24 and minute 60,
    // and the last text has thirteen digits.
    const Case cases[] = {
        {"", "Invalid Date format: empty string"},
        {"2024-03-15", "Invalid Date format: '2024-03-15'"},
        {"202402301200", "Invalid Date format: '202402301200'"},  // 30 February
        {"2024/03/15-2460", "Invalid Date format: '2024/03/15-2460'"},
        {"2024031517450", "Invalid Date format: '2024031517450'"},
    };
    for (const auto& c : cases)
    {
        TestSupport::ConsoleRecorder console;
        // Starts as a valid date, so the check below proves that a failure overwrites the argument
        // rather than leaving it alone.
        Kv4::DateTime d = Kv4::DateTime::FromCivil(2000, 1, 1);
        EXPECT_FALSE(Constants::TryReadDate(c.text, d)) << c.text;
        EXPECT_EQ(d.ms(), Kv4::DateTime::kMinMs) << c.text;
        EXPECT_TRUE(console.ContainsError(c.message)) << c.text;
    }
}

TEST(TableCells, HtmlColoursInEveryForm)
{
    struct Case
    {
        const char* text;
        Constants::Colour expected;
    };
    // With eight digits the last pair is alpha: 80 is 128. Short forms double each digit, so #F008
    // means FF000088, and 88 is 136. "Grey" shows that a capital letter in a name does not matter.
    const Case cases[] = {
        {"#FF0000", {1, 0, 0, 1}}, {"#00ff0080", {0, 1, 0, 128 / 255.0f}},
        {"#00F", {0, 0, 1, 1}},    {"#F008", {1, 0, 0, 136 / 255.0f}},
        {"white", {1, 1, 1, 1}},   {"Grey", {128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1}},
    };
    for (const auto& c : cases)
    {
        const Constants::Colour got = Constants::ConvertRGBString(c.text);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(got[k], c.expected[k], 1e-6f) << c.text << " channel " << k;
        }
    }
    Constants::Colour c;
    // In turn: a wrong number of digits, digits that are not hexadecimal, a missing '#', an
    // unknown name and an empty text.
    for (const char* bad : {"#12", "#GG0000", "FF0000", "notacolour", ""})
    {
        EXPECT_FALSE(Constants::TryParseHtmlColour(bad, c)) << bad;
    }
}

TEST(TableCells, StableHashIsFixedAcrossRuns)
{
    // These are the 32-bit FNV-1a values: an empty text returns the start value, and "a" gives
    // that value xor 97, times the FNV prime, modulo 2^32. Both exceed the signed range, so the
    // cast makes them negative.
    EXPECT_EQ(Constants::StableHash(""), static_cast<std::int32_t>(2166136261u));
    EXPECT_EQ(Constants::StableHash("a"), static_cast<std::int32_t>(0xe40c292cu));
    EXPECT_NE(Constants::StableHash("mine_explosion"), Constants::StableHash("mine_freeze"));
}

// The values are single bits so that names can be combined; the fixed underlying type makes a
// combination such as 5 a valid value without a name of its own.
enum class Flags : std::int32_t
{
    None = 0,
    A = 1,
    B = 2,
    C = 4,
};
constexpr std::pair<std::string_view, Flags> kFlagNames[] = {
    {"None", Flags::None}, {"A", Flags::A}, {"B", Flags::B}, {"C", Flags::C}};

TEST(TableCells, ValueMapGettersFallBackToTheDefault)
{
    const Constants::ValueMap values{
        {"n", Constants::CellValue(2.5f)},
        {"odd", Constants::CellValue(3.5f)},
        {"t", Constants::CellValue(std::string("7"))},
        {"empty", Constants::CellValue(std::string())},
        {"none", Constants::CellValue()},
        {"flags", Constants::CellValue(std::string("A|C"))},
        {"bad", Constants::CellValue(std::string("Z"))},
    };
    EXPECT_EQ(Constants::GetValue<std::int32_t>(values, "n", -1), 2);  // halves to even
    // Together with 2.5 giving 2, this tells rounding half to even from both cutting off and
    // rounding up.
    EXPECT_EQ(Constants::GetValue<std::int32_t>(values, "odd", -1), 4);
    EXPECT_EQ(Constants::GetValue<std::int32_t>(values, "t", -1), 7);
    // For numbers an empty text, a cell without a value and an absent key all give the default.
    EXPECT_EQ(Constants::GetValue<std::int32_t>(values, "empty", -1), -1);
    EXPECT_EQ(Constants::GetValue<std::int32_t>(values, "none", -1), -1);
    EXPECT_EQ(Constants::GetValue<std::int32_t>(values, "absent", -1), -1);
    EXPECT_FLOAT_EQ(Constants::GetValue<float>(values, "n", 0), 2.5f);
    EXPECT_EQ(Constants::GetValue<std::string>(values, "n", "d"), "2.5");
    // For strings an empty text is a value in its own right and wins over the default; only the
    // absent key falls back here.
    EXPECT_EQ(Constants::GetValue<std::string>(values, "empty", "d"), "");
    EXPECT_EQ(Constants::GetValue<std::string>(values, "absent", "d"), "d");

    // The text is split at '|' and the bits are joined: A is 1, C is 4, together 5.
    EXPECT_EQ(Constants::GetEnumValue<Flags>(values, "flags", Flags::None, kFlagNames),
              static_cast<Flags>(5));
    EXPECT_EQ(Constants::GetEnumValue<Flags>(values, "empty", Flags::B, kFlagNames), Flags::B);
    TestSupport::ConsoleRecorder console;
    // An unknown name is logged and gives the default, B, not None or a partial value.
    EXPECT_EQ(Constants::GetEnumValue<Flags>(values, "bad", Flags::B, kFlagNames), Flags::B);
    EXPECT_TRUE(console.ContainsError("'Z'"));
}

}  // namespace
