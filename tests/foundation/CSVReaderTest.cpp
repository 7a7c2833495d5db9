/*
 * Checks how CSVReader turns text into rows that are read by column name, from quoting and short
 * rows to typed values, tuner hooks and file loading. A load reads the header and already stands
 * on the first data row, so Get comes first and NextLine moves on from there. Empty cells and
 * unknown columns fall back to the caller's default, and problems with the table are logged
 * instead of thrown. The fixture records the console, so tests can check both that a message
 * appears and that none does.
 */
#include "foundation/CSVReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "foundation/CsvTuner.h"
#include "platform/engine/Paths.h"
#include "support/ConsoleRecorder.h"

using Kv4::CSVReader;

namespace
{
class CSVReaderTest : public ::testing::Test
{
protected:
    // gtest builds a new fixture object for each test, so lines recorded in one test are not
    // counted in another.
    TestSupport::ConsoleRecorder console;
};

// Records the hook calls and replaces one cell.
class RecordingTuner : public Kv4::CsvTuner
{
public:
    void OnRow() override { calls.push_back("row"); }
    std::string OnValue(std::string_view column, std::string value) override
    {
        // Recorded before any replacement, so the list holds the text as it came from the table:
        // it says b=2 while the reader hands out "tuned".
        calls.push_back(std::string(column) + "=" + value);
        return column == "b" && value == "2" ? "tuned" : value;
    }
    std::vector<std::string> calls;
};
}  // namespace

TEST_F(CSVReaderTest, WalksRowsByColumnName)
{
    // Mixes CRLF and LF line ends and puts a blank line between the rows. The blank line must not
    // count as a row, so a single NextLine leads from alpha to beta.
    auto r = CSVReader::LoadFromString("id,name\r\n1,alpha\r\n\r\n2,beta\n");
    EXPECT_EQ(r.columns, (std::vector<std::string>{"id", "name"}));
    EXPECT_EQ(r.Get("id"), "1");
    EXPECT_EQ(r.Get("name"), "alpha");
    ASSERT_TRUE(r.NextLine());
    EXPECT_EQ(r.Get("name"), "beta");
    EXPECT_FALSE(r.NextLine());
    EXPECT_TRUE(r.IsEOF());
}

TEST_F(CSVReaderTest, QuotedFieldKeepsCommaAndLineEndAndUndoesEscapes)
{
    // A quote inside a quoted field may be written doubled or with a backslash, and both forms
    // give one quote. A backslash followed by n becomes a line end, while a real line end inside
    // the quotes is kept.
    auto r = CSVReader::LoadFromString(
        "a,b,c\n\"x,y\nz\",\"He said \"\"hi\"\"\",\"say \\\"no\\\"\\nnow\"\n");
    EXPECT_EQ(r.Get("a"), "x,y\nz");
    EXPECT_EQ(r.Get("b"), "He said \"hi\"");
    EXPECT_EQ(r.Get("c"), "say \"no\"\nnow");
}

TEST_F(CSVReaderTest, ShortRowsFillOrKeepTheLastColumn)
{
    auto r = CSVReader::LoadFromString("a,b,c\n1,2,3\n4,5\n6\n");
    EXPECT_EQ(r.Get("c"), "3");
    ASSERT_TRUE(r.NextLine());
    // One field fewer than the header: the last column is emptied.
    EXPECT_EQ(r.Get("c", "def"), "def");
    ASSERT_TRUE(r.NextLine());
    // Two fewer: the columns keep the previous row's text.
    EXPECT_EQ(r.Get("a"), "6");
    // The 5 is left over from the row before. Column c was emptied by that same row, so it gives
    // the default and not the 3 of the first row.
    EXPECT_EQ(r.Get("b"), "5");
    EXPECT_EQ(r.Get("c", "def"), "def");
}

TEST_F(CSVReaderTest, TrailingCommaLeavesTheLastColumnEmpty)
{
    // The row "3," has as many fields as the header, the second being empty, so the 2 of the
    // previous row must not show through.
    auto r = CSVReader::LoadFromString("a,b\n1,2\n3,\n");
    ASSERT_TRUE(r.NextLine());
    EXPECT_EQ(r.Get("a"), "3");
    EXPECT_EQ(r.Get("b", "none"), "none");
}

TEST_F(CSVReaderTest, MissingColumnGivesDefaultAndLogsUnlessIgnored)
{
    auto r = CSVReader::LoadFromString("a\n1\n");
    EXPECT_EQ(r.Get("zz", "d"), "d");
    EXPECT_TRUE(console.ContainsError("[ERROR]CSVReader: invalid column: zz"));
    // Cleared so that the later check sees only what is logged after the flag is set.
    console.lines.clear();
    r.ignoreMissingColumns = true;
    EXPECT_EQ(r.Get("zz", "d"), "d");
    EXPECT_TRUE(console.lines.empty());
    EXPECT_TRUE(r.ContainsColumn("a"));
    EXPECT_FALSE(r.ContainsColumn("zz"));
}

TEST_F(CSVReaderTest, DuplicateHeaderNameIsLoggedAndMapsToTheLaterPosition)
{
    auto r = CSVReader::LoadFromString("a,b,a\n1,2,3\n");
    EXPECT_TRUE(console.ContainsError("Duplicate column: a"));
    // The list of columns keeps both entries named a, while lookup by name reaches only the third
    // position.
    EXPECT_EQ(r.columns.size(), 3u);
    EXPECT_EQ(r.Get("a"), "3");
}

TEST_F(CSVReaderTest, RowWiderThanHeaderIsLoggedAndKeepsItsKnownCells)
{
    // Cells 3 and 4 have no column and are dropped with a message; the row itself stays usable.
    auto r = CSVReader::LoadFromString("a,b\n1,2,3,4\n");
    EXPECT_EQ(r.Get("b"), "2");
    EXPECT_TRUE(console.ContainsError("more fields"));
}

TEST_F(CSVReaderTest, TypedReads)
{
    struct Case
    {
        const char* text;
        bool intOk;
        int intValue;
        bool floatOk;
        float floatValue;
        bool boolResult;
        bool boolValue;
    };
    // The int read takes whole numbers with surrounding spaces and a sign, and refuses fractions,
    // exponents and values beyond 32 bits. The float read also takes thousands commas and
    // exponents, and reads parentheses as a minus, so (3) gives -3. The bool read takes whole
    // numbers, where 0 is false, and the two words in any of the cases shown.
    const Case cases[] = {
        {"42", true, 42, true, 42.0f, true, true},
        {" -7 ", true, -7, true, -7.0f, true, true},
        {"0", true, 0, true, 0.0f, true, false},
        {"2.5", false, -1, true, 2.5f, true, true},  // bool: not an int, not a word -> def
        {"1,000.5", false, -1, true, 1000.5f, true, true},
        {"1e3", false, -1, true, 1000.0f, true, true},
        {"(3)", false, -1, true, -3.0f, true, true},
        {"TRUE", false, -1, false, 0.0f, true, true},
        {"false", false, -1, false, 0.0f, true, false},
        {"abc", false, -1, false, 0.0f, true, true},
        {"99999999999", false, -1, true, 99999999999.0f, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The cell is quoted because 1,000.5 would otherwise split into two fields.
        auto r = CSVReader::LoadFromString(std::string("v\n\"") + c.text + "\"\n");
        // No case expects 5, so a refused read must be seen to store -1 instead of leaving the
        // variable alone.
        int i = 5;
        EXPECT_EQ(r.Get("v", i, -1), c.intOk);
        EXPECT_EQ(i, c.intValue);
        float f = 5;
        // Text that is not a number stores 0 here, not the default of -1 that is passed in.
        EXPECT_EQ(r.Get("v", f, -1.0f), c.floatOk);
        EXPECT_FLOAT_EQ(f, c.floatValue);
        bool b = false;
        // The default is true, so a text that is neither gives true and answers true.
        EXPECT_EQ(r.Get("v", b, true), c.boolResult);
        EXPECT_EQ(b, c.boolValue);
    }
}

TEST_F(CSVReaderTest, EmptyCellGivesTypedDefaults)
{
    auto r = CSVReader::LoadFromString("v,w\n,1\n");
    float f = 0;
    // An empty cell does store the default, unlike unreadable text, which makes the float 0.
    EXPECT_FALSE(r.Get("v", f, 4.5f));
    EXPECT_FLOAT_EQ(f, 4.5f);
    bool b = true;
    // Here the bool read answers false, whereas a filled cell that is neither number nor word
    // answers true with the default.
    EXPECT_FALSE(r.Get("v", b, false));
    EXPECT_FALSE(b);
}

TEST_F(CSVReaderTest, TunerSeesEveryRowAndCellAndMayReplaceIt)
{
    RecordingTuner tuner;
    auto r = CSVReader::LoadFromString("a,b\n1,2\n3,4\n", &tuner);
    EXPECT_EQ(r.Get("b"), "tuned");
    ASSERT_TRUE(r.NextLine());
    EXPECT_EQ(r.Get("b"), "4");
    // The header is never shown to the hooks.
    EXPECT_EQ(tuner.calls, (std::vector<std::string>{"row", "a=1", "b=2", "row", "a=3", "b=4"}));
}

TEST_F(CSVReaderTest, UnterminatedQuoteRunsToTheEndWithoutReadingPastIt)
{
    // The open quote swallows the comma, so no second field begins. The line end that closes the
    // text is not part of the value.
    auto r = CSVReader::LoadFromString("a,b\n\"open,1\n");
    EXPECT_EQ(r.Get("a"), "open,1");
    EXPECT_FALSE(r.NextLine());
    // A quote as the very last character opens a field with nothing in it, which counts as an
    // empty cell.
    auto lone = CSVReader::LoadFromString("a\n\"");
    EXPECT_EQ(lone.Get("a", "d"), "d");
}

TEST_F(CSVReaderTest, EmptyTextAndHeaderOnly)
{
    auto empty = CSVReader::LoadFromString("");
    EXPECT_TRUE(empty.IsEOF());
    EXPECT_FALSE(empty.NextLine());
    // The header has no line end and no row follows it: its columns are known, but each read gives
    // the default.
    auto header = CSVReader::LoadFromString("a,b");
    EXPECT_EQ(header.columns.size(), 2u);
    EXPECT_EQ(header.Get("a", "d"), "d");
}

TEST_F(CSVReaderTest, LoadFromFileReadsAPathAndGivesAnEmptyReaderWhenMissing)
{
    const auto path = std::filesystem::temp_directory_path() / "holdout_csvreader_test.csv";
    {
        // The inner block closes the stream, so the text is on disk before the reader opens the
        // file.
        std::ofstream out(path);
        out << "k,v\nx,7\n";
    }
    auto r = CSVReader::LoadFromFile(path.string());
    int v = 0;
    EXPECT_TRUE(r.Get("v", v, 0));
    EXPECT_EQ(v, 7);
    std::filesystem::remove(path);

    auto none = CSVReader::LoadFromFile((path.string() + ".missing"));
    EXPECT_TRUE(none.rawData().empty());
    EXPECT_FALSE(none.NextLine());
}

TEST_F(CSVReaderTest, LoadFromFilePrefersTheTextResourceOfThatName)
{
    const auto folder = std::filesystem::temp_directory_path() / "holdout_csvreader_assets";
    std::filesystem::create_directories(folder / "tables");
    {
        std::ofstream out(folder / "tables" / "t.csv");
        out << "k\nfrom-resource\n";
    }
    Engine::SetAssetsFolder(folder);
    auto r = CSVReader::LoadFromFile("tables/t.csv");
    // The folder setting is undone and the files deleted before the checks, which also shows that
    // the reader no longer needs the file once it is loaded.
    Engine::SetAssetsFolder({});
    std::filesystem::remove_all(folder);
    EXPECT_EQ(r.Get("k"), "from-resource");
    EXPECT_TRUE(console.lines.empty());
}
