/*
 * Pins down the behaviour of a forward-only CSV reader that Parse::CsvText hands to a callback
 * once the header has been read. Each Read call consumes one field, falls back to a default, and
 * leaves in result whether the row goes on. ReadAll walks the header's columns and calls back for
 * each, and the callback must do the reading. A modifier may be placed between the reader and its
 * caller to observe or replace values. The cases also cover malformed fields, short rows and
 * saving a position for a later read.
 */
#include "foundation/ParseCsv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/ConsoleRecorder.h"

using Kv4::Parse;
using Kv4::ParseCsv;
using Kv4::ParseCsvModifier;
using Kv4::ParseCsvResult;
using Kv4::ParseToken;

namespace
{
// Every field of a table as text, row by row, with the header first.
std::vector<std::vector<std::string>> Rows(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    Parse::CsvText(text, nullptr,
                   [&](ParseCsv& csv)
                   {
                       rows.push_back(csv.header);
                       std::vector<std::string> row;
                       // The guard bounds the loop, so a reader that never reports done fails the
                       // comparison instead of hanging the test.
                       for (int guard = 0; guard < 1000 && !csv.done(); ++guard)
                       {
                           // The default "<d>" makes empty fields visible in the expected tables.
                           row.push_back(csv.ReadString("<d>"));
                           // Record means that another field follows in the same row; any other
                           // result closes the row.
                           if (csv.result != ParseCsvResult::Record)
                           {
                               rows.push_back(row);
                               row.clear();
                           }
                       }
                   });
    return rows;
}

using Table = std::vector<std::vector<std::string>>;
}  // namespace

TEST(ParseCsv, HeaderThenTypedFieldsAndNoEmptyRecordAtTheEnd)
{
    // Line feeds, CRLF and a missing final newline must all give the same single row.
    for (const char* text : {"a,b\n1,x\n", "a,b\r\n1,x\r\n", "a,b\n1,x"})
    {
        Parse::CsvText(text, nullptr,
                       [&](ParseCsv& csv)
                       {
                           EXPECT_EQ(csv.header, (std::vector<std::string>{"a", "b"}));
                           EXPECT_FALSE(csv.done());
                           EXPECT_EQ(csv.ReadInt(0), 1);
                           EXPECT_EQ(csv.token, ParseToken::Int);
                           EXPECT_EQ(csv.result, ParseCsvResult::Record);
                           EXPECT_EQ(csv.ReadString(), "x");
                           EXPECT_TRUE(csv.done());
                           // Reading past the end is allowed: it returns the caller's default and
                           // leaves done() true.
                           EXPECT_EQ(csv.ReadInt(5), 5);
                           EXPECT_EQ(csv.ReadString("d"), "d");
                           EXPECT_TRUE(csv.done());
                       });
    }
}

TEST(ParseCsv, FieldForms)
{
    struct Case
    {
        const char* text;
        Table rows;
    };
    // An unquoted number is read as a number even when text is wanted, so 007 gives 7, 1.50 gives
    // 1.5, and 12abc keeps only 12. Inside quotes a backslash escapes; a doubled quote does not,
    // so "a""b" ends at a and the rest of the field is dropped. A quote in the middle of an
    // unquoted field stays in the text, but while it is open it holds commas and newlines. A
    // quoted field that is never closed gives the default, and a blank line gives a row of one
    // empty field.
    const Case cases[] = {
        {"h\n3d\n", {{"h"}, {"3"}}},
        {"h\n007\n", {{"h"}, {"7"}}},
        {"h\n12abc\n", {{"h"}, {"12"}}},
        {"h,i\n\"a,b\nc \\\"q\\\"\",next\n", {{"h", "i"}, {"a,b\nc \"q\"", "next"}}},
        {"h,i\n\"a\"\"b\",z\n", {{"h", "i"}, {"a", "z"}}},
        {"h,i\n  sp ace ,x\"y\"\n", {{"h", "i"}, {"  sp ace ", "x\"y\""}}},
        {"h,i\nx\"y\nz,w", {{"h", "i"}, {"x\"y\nz,w"}}},
        {"h,i\n,\"\"\n", {{"h", "i"}, {"<d>", "<d>"}}},
        {"h\n1\n\n2\n", {{"h"}, {"1"}, {"<d>"}, {"2"}}},
        {"h\n\"open,\nrest", {{"h"}, {"<d>"}}},
        {"h\n\"a\\/b\"\n", {{"h"}, {"a/b"}}},
        {"h,,j\n1,2,3\n", {{"h", "", "j"}, {"1", "2", "3"}}},
        {"h\n-3\n", {{"h"}, {"-3"}}},
        {"h\n1.50\n", {{"h"}, {"1.5"}}},
        {"h", {{"h"}}},
        {"", {{""}}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Rows(c.text), c.rows) << c.text;
    }
}

TEST(ParseCsv, NumbersAndBooleans)
{
    TestSupport::ConsoleRecorder console;
    Parse::CsvText("a,b,c,d,e,f,g\n-3,-3,abc,abc,1,0,true\n", nullptr,
                   [](ParseCsv& csv)
                   {
                       EXPECT_EQ(csv.ReadInt(0), -3);
                       EXPECT_EQ(csv.ReadFloat(0), -3.0f);
                       // Unparsable text gives -1, not the default of 0 passed here; the default
                       // stands in for an empty field.
                       EXPECT_EQ(csv.ReadInt(0), -1);
                       EXPECT_FALSE(csv.ReadBool(false));
                       EXPECT_TRUE(csv.ReadBool(false));
                       EXPECT_FALSE(csv.ReadBool(true));
                       EXPECT_TRUE(csv.ReadBool(false));
                       EXPECT_TRUE(csv.done());
                   });
    EXPECT_TRUE(console.Contains(Engine::LogLevel::Exception, "abc"));
}

// A number followed by other bytes in its field is named with its line when read as a number;
// whole numbers, quoted texts and fields read as text are not.
TEST(ParseCsv, AGarbledNumberIsReportedWithItsLine)
{
    std::vector<std::pair<int, std::string>> faults;
    Parse::CsvText("a,b,c\n1,\"2x\",3\n4,5x5,6\n7x,8,9\n", nullptr,
                   [&](ParseCsv& csv)
                   {
                       // The field arrives as a string_view, so it is copied into a string before
                       // being kept.
                       csv.onGarbledNumber = [&](int line, std::string_view field)
                       { faults.emplace_back(line, std::string(field)); };
                       csv.ReadAll([&](const std::string&) { csv.ReadInt(0); });  // line 2
                       csv.ReadAll([&](const std::string&) { csv.ReadFloat(0); });
                       csv.ReadAll([&](const std::string& column)
                                   { column == "a" ? (void)csv.ReadString() : (void)csv.Skip(); });
                   });
    EXPECT_EQ(faults, (std::vector<std::pair<int, std::string>>{{3, "5x5"}}));
}

TEST(ParseCsv, ReadIntoVariablesKeepsTheirValueAsDefault)
{
    Parse::CsvText("a,b,c,d\n,7,300,\n", nullptr,
                   [](ParseCsv& csv)
                   {
                       std::int32_t a = 11;
                       std::int64_t b = 0;
                       std::uint8_t c = 0;
                       std::string d = "keep";
                       // The variable's current value serves as the default, so the empty first
                       // field leaves 11 in place.
                       csv.Read(a);
                       csv.Read(b);
                       csv.Read(c);
                       csv.Read(d);
                       EXPECT_EQ(a, 11);
                       EXPECT_EQ(b, 7);
                       // A value too large for the byte is cut to its low eight bits: 300 becomes
                       // 44.
                       EXPECT_EQ(c, 300 & 0xFF);
                       EXPECT_EQ(d, "keep");
                   });
}

TEST(ParseCsv, ShortRowsAreNotRealigned)
{
    // Read field by field, the short row simply ends after its one value.
    EXPECT_EQ(Rows("a,b\n1\n2,3\n"), (Table{{"a", "b"}, {"1"}, {"2", "3"}}));
    Parse::CsvText("a,b\n1\n2,3\n", nullptr,
                   [](ParseCsv& csv)
                   {
                       std::vector<int> seen;
                       while (!csv.done())
                       {
                           // ReadAll goes by the header's two columns and does not stop at a row
                           // end. The first pass takes 1 and then 2 from the next row; the second
                           // takes 3 and, with the text used up, the default 0.
                           csv.ReadAll([&](const std::string&) { seen.push_back(csv.ReadInt(0)); });
                       }
                       EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 0}));
                   });
}

TEST(ParseCsv, PaddedShortRowsAndBlankLinesGiveEmptyCellsAndKeepLaterRows)
{
    Parse::CsvText(
        "a,b\n1\n\n2,3\r\n\r\n4,5", nullptr,
        [](ParseCsv& csv)
        {
            // With padding on, ReadAll stays inside the current row and fills the missing columns
            // with defaults. Row "1" gives 1, -1, and each blank line, with LF or CRLF, gives -1,
            // -1.
            csv.padShortRows = true;
            std::vector<int> seen;
            while (!csv.done())
            {
                csv.ReadAll([&](const std::string&) { seen.push_back(csv.ReadInt(-1)); });
            }
            EXPECT_EQ(seen, (std::vector<int>{1, -1, -1, -1, 2, 3, -1, -1, 4, 5}));
            // Reads outside ReadAll go on as before.
            EXPECT_TRUE(csv.done());
        });
}

namespace
{
// Records what the reader shows it, substitutes column "b" with 99 and text "sub".
class RecordingModifier : public ParseCsvModifier
{
public:
    // Calls in order: "row" for a row start, "int" for an int read, and "str:" with the original
    // text for a string read. The other overloads pass the value through and log nothing.
    std::vector<std::string> log;
    int rows = 0;

    void NextRecord() override
    {
        ++rows;
        log.push_back("row");
    }
    void GetModifiedRecordValue(ParseCsv& csv, float& v, float dv) override
    {
        v = csv.value.ToFloat(csv.token, dv);
    }
    void GetModifiedRecordValue(ParseCsv& csv, double& v, double dv) override
    {
        v = csv.value.ToDouble(csv.token, dv);
    }
    void GetModifiedRecordValue(ParseCsv& csv, std::uint8_t& v, std::uint8_t dv) override
    {
        v = csv.value.ToByte(csv.token, dv);
    }
    void GetModifiedRecordValue(ParseCsv& csv, std::int16_t& v, std::int16_t dv) override
    {
        v = csv.value.ToShort(csv.token, dv);
    }
    void GetModifiedRecordValue(ParseCsv& csv, std::int32_t& v, std::int32_t dv) override
    {
        log.push_back("int");
        v = column == "b" ? 99 : csv.value.ToInt(csv.token, dv);
    }
    void GetModifiedRecordValue(ParseCsv& csv, std::int64_t& v, std::int64_t dv) override
    {
        v = csv.value.ToLong(csv.token, dv);
    }
    void GetModifiedRecordValue(ParseCsv& csv, std::string& v, const std::string& dv) override
    {
        // Logged before the substitution, so the log shows what the table held and not what the
        // caller receives.
        log.push_back("str:" + csv.value.ToString(csv.token, dv));
        v = column == "b" ? "sub" : csv.value.ToString(csv.token, dv);
    }
    void GetModifiedRecordValue(ParseCsv& csv, bool& v, bool dv) override
    {
        v = csv.value.ToBool(csv.token, dv);
    }
    // Set by the test before each read, because the overloads above rely on it to know which
    // column they are serving.
    std::string column;
};
}  // namespace

TEST(ParseCsv, ModifierSeesEveryFieldAndEachRowStart)
{
    RecordingModifier mod;
    Parse::CsvText("a,b\n1,2\n3,4\n", &mod,
                   [&](ParseCsv& csv)
                   {
                       EXPECT_EQ(mod.rows, 0);  // never before the header
                       std::vector<int> values;
                       while (!csv.done())
                       {
                           csv.ReadAll(
                               [&](const std::string& col)
                               {
                                   mod.column = col;
                                   if (col == "a")
                                   {
                                       // Skip still passes through the modifier's string overload,
                                       // which is why "str:1" and "str:3" appear in the log.
                                       csv.Skip();
                                   }
                                   else
                                   {
                                       values.push_back(csv.ReadInt(0));
                                   }
                               });
                       }
                       // The caller receives 99 for column b in both rows, in place of the table's
                       // 2 and 4.
                       EXPECT_EQ(values, (std::vector<int>{99, 99}));
                   });
    EXPECT_EQ(mod.rows, 2);
    // The header names pass through the string overload as well, but no "row" is logged before
    // them.
    EXPECT_EQ(mod.log, (std::vector<std::string>{"str:a", "str:b", "row", "str:1", "int", "row",
                                                 "str:3", "int"}));
}

TEST(ParseCsv, ColumnActionFormVisitsTheFirstRecordOnce)
{
    std::vector<std::string> seen;
    // This form runs the action once per column of the first record and then stops, so the row y,2
    // is not visited.
    Parse::CsvText("k,v\nx,1\ny,2\n", nullptr,
                   [&](const std::string& column, ParseCsv& csv)
                   { seen.push_back(column + "=" + csv.ReadString()); });
    EXPECT_EQ(seen, (std::vector<std::string>{"k=x", "v=1"}));
}

TEST(ParseCsv, SavedStateResumesAtTheSameRowInASecondRead)
{
    const std::string text = "id,n\n\"a\",1\nb,2\nc,3\n";
    ParseCsv::State atB;
    std::size_t p0 = 0;
    Parse::CsvText(text, nullptr,
                   [&](ParseCsv& csv)
                   {
                       // The position at which the callback starts, just after the header. Saved
                       // positions are turned into offsets from it, so that they can be applied to
                       // another read.
                       p0 = csv.Position();
                       csv.ReadString();
                       csv.ReadInt(0);
                       // Taken after the last field of row a, so the saved result is EndOfRecord
                       // and the position is that of row b.
                       atB = csv.SaveState();
                       EXPECT_EQ(csv.ReadString(), "b");
                       // Restoring within the same read works as well: the text is untouched.
                       csv.RestoreState(atB);
                       EXPECT_EQ(csv.ReadString(), "b");
                   });
    EXPECT_EQ(atB.result, ParseCsvResult::EndOfRecord);
    RecordingModifier mod;
    Parse::CsvText(text, &mod,
                   [&](ParseCsv& csv)
                   {
                       const auto offset = atB.position - p0;
                       // Rebases the saved position onto this read's own start. The result must be
                       // restored with it, because EndOfRecord is what makes the next read
                       // announce a new row to the modifier.
                       csv.RestoreState({csv.Position() + offset, atB.result});
                       EXPECT_EQ(csv.ReadString(), "b");
                       EXPECT_EQ(mod.rows, 1);  // the restored row start still announces the row
                       EXPECT_EQ(csv.ReadInt(0), 2);
                       // A position far beyond the text acts as the end: the next read gives its
                       // default and done() becomes true.
                       csv.RestoreState({1u << 20, ParseCsvResult::Record});
                       EXPECT_EQ(csv.ReadString("end"), "end");
                       EXPECT_TRUE(csv.done());
                   });
}
