/*
 * Checks the text Csv builds from chained calls. Value adds a field to the current record and
 * BeginRecord starts the next, with separators written only where something stands before them.
 * Values and Transpose write a whole grid by rows or by columns.
 */
#include "foundation/Csv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "foundation/CSVReader.h"
#include "support/ConsoleRecorder.h"

using Kv4::Csv;

TEST(Csv, ValuesAreSeparatedWithinARecordAndRecordsByLineFeeds)
{
    Csv csv;
    csv.Value(1).Value(nullptr).BeginRecord().Value(true);
    // The null is an empty field, so its comma remains.
    EXPECT_EQ(csv.ToString(), "1,\nTrue");
}

TEST(Csv, EmptyRecordWritesNoLineFeed)
{
    Csv csv;
    csv.BeginRecord().BeginRecord().Value(false);
    EXPECT_EQ(csv.ToString(), "False");
    // Clear also forgets that a field was written, otherwise a comma would come first.
    csv.Clear().Value(std::int64_t{-5});
    EXPECT_EQ(csv.ToString(), "-5");
}

TEST(Csv, DoublesUseTheReversibleForm)
{
    struct Case
    {
        double value;
        const char* text;
    };
    // Digits are added only until the text reads back as the same double: 0.1 needs one, a third
    // needs seventeen.
    const Case cases[] = {
        {0.1, "0.1"},
        {1.0 / 3.0, "0.33333333333333331"},
        {1e16, "1E+16"},
        {2.0, "2"},
        {1e-5, "1E-05"},
        {-0.25, "-0.25"},
        {static_cast<double>(0.1f), "0.10000000149011612"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const Case& c : cases)
    {
        Csv csv;
        csv.Value(c.value);
        EXPECT_EQ(csv.ToString(), c.text);
    }
    Csv widened;
    // The float is widened first, so its digits are those of the nearest double and not the short
    // 0.1.
    widened.Value(0.1f);
    EXPECT_EQ(widened.ToString(), "0.10000000149011612");
}

TEST(Csv, StringsAreQuotedWithQuotesEscapedAndEmptyTextIsAnEmptyField)
{
    TestSupport::ConsoleRecorder console;
    Csv csv;
    csv.Value("a \"b\"").Value("").Value(static_cast<const char*>(nullptr)).Value("z");
    // Four values give three commas; the empty text and the null leave nothing between theirs.
    EXPECT_EQ(csv.ToString(), "\"a \\\"b\\\"\",,,\"z\"");
    auto r = Kv4::CSVReader::LoadFromString("p,q,r,s\n" + csv.ToString());
    EXPECT_EQ(r.Get("p"), "a \"b\"");
    EXPECT_EQ(r.Get("s"), "z");
}

TEST(Csv, GridRowsAndTransposedColumns)
{
    const Csv::Grid grid = {
        {Csv::Cell{std::int64_t{1}}, Csv::Cell{std::string("a")}},
        {Csv::Cell{2.5}, Csv::Cell{}},
    };
    Csv rows;
    rows.Values(grid);
    EXPECT_EQ(rows.ToString(), "1,\"a\"\n2.5,");
    Csv columns;
    columns.Transpose(grid);
    // The first output row takes the first cell of each grid row, giving 1 and 2.5.
    EXPECT_EQ(columns.ToString(), "1,2.5\n\"a\",");
}
