/*
 * Checks the text CSVWriter produces and that it survives a round trip. Rows are filled by column
 * name and the header is put together only when the text is asked for, so rows may have different
 * columns. The last test sends the same awkward texts through CSVWriter and Csv, and reads each
 * result with both CSVReader and ParseCsv, so a change to the escaping in one of them must fit the
 * others.
 */
#include "foundation/CSVWriter.h"

#include <gtest/gtest.h>

#include "foundation/CSVReader.h"
#include "foundation/Csv.h"
#include "foundation/Parse.h"
#include "foundation/ParseCsv.h"
#include "support/ConsoleRecorder.h"

using Kv4::CSVWriter;

TEST(CSVWriter, HeaderUnitesColumnsInOrderOfFirstAppearance)
{
    CSVWriter w;
    w.NewLine();
    w.Set("a", 1);
    w.NewLine();
    w.Set("b", "x");
    // Each row is padded to the full header: the first has nothing for b, the second nothing for
    // a.
    EXPECT_EQ(w.ToString(), "a,b\n1,\n,\"x\"");
}

TEST(CSVWriter, SetBeforeAnyRowStartsOneAndValuesHaveTheirForms)
{
    CSVWriter w;
    w.Set("t", true);
    w.Set("f", false);
    w.Set("x", 0.5f);
    w.Set("e", "");
    w.Set("n", static_cast<const char*>(nullptr));
    w.Set("t", false);  // a second Set replaces the value in place
    // Bools are written as 0 and 1. An empty string and a null both become a bare empty field
    // without quotes.
    EXPECT_EQ(w.ToString(), "t,f,x,e,n\n0,0,0.5,,");
}

TEST(CSVWriter, QuoteInsideValueIsEscapedAndReadsBack)
{
    TestSupport::ConsoleRecorder console;
    CSVWriter w;
    w.Set("name", "He said \"hi\", twice");
    w.Set("next", "ok");
    const std::string text = w.ToString();
    EXPECT_EQ(text, "name,next\n\"He said \\\"hi\\\", twice\",\"ok\"");
    auto r = Kv4::CSVReader::LoadFromString(text);
    EXPECT_EQ(r.Get("name"), "He said \"hi\", twice");
    EXPECT_EQ(r.Get("next"), "ok");
    EXPECT_TRUE(console.lines.empty());
}

TEST(CSVWriter, EveryTextBothWritersWriteReadsBackUnchangedThroughBothReaders)
{
    TestSupport::ConsoleRecorder console;
    const std::string texts[] = {"a\\b",    "dir\\",      "\\",  "\\\\",       "\\\"",    "say \\n",
                                 "\\\\n x", "\"quoted\"", "x,y", "two\nlines", "end\\\"", "plain"};
    for (const std::string& text : texts)
    {
        CSVWriter w;
        w.Set("value", text);
        w.Set("next", "after");
        Kv4::Csv c;
        c.BeginRecord().Value("value").Value("next");
        c.BeginRecord().Value(text).Value("after");
        for (const std::string& table : {w.ToString(), c.ToString()})
        {
            auto r = Kv4::CSVReader::LoadFromString(table);
            EXPECT_EQ(r.Get("value"), text) << table;
            EXPECT_EQ(r.Get("next"), "after") << table;

            std::string value;
            std::string next;
            Kv4::Parse::CsvText(table, nullptr,
                                [&](Kv4::ParseCsv& csv)
                                {
                                    // No column name is passed, so the order of these two reads
                                    // decides which cell goes into which variable.
                                    value = csv.ReadString({});
                                    next = csv.ReadString({});
                                });
            EXPECT_EQ(value, text) << table;
            EXPECT_EQ(next, "after") << table;
        }
    }
    EXPECT_TRUE(console.lines.empty());
}
