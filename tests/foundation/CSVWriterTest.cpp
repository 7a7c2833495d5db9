#include "foundation/CSVWriter.h"

#include <gtest/gtest.h>

#include "foundation/CSVReader.h"
#include "support/ConsoleRecorder.h"

using Kv4::CSVWriter;

TEST(CSVWriter, HeaderUnitesColumnsInOrderOfFirstAppearance)
{
    CSVWriter w;
    w.NewLine();
    w.Set("a", 1);
    w.NewLine();
    w.Set("b", "x");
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

TEST(CSVWriter, TrailingBackslashCannotSwallowTheClosingQuote)
{
    CSVWriter w;
    w.Set("path", "dir\\");
    EXPECT_EQ(w.ToString(), "path\n\"dir\\\\\"");
}
