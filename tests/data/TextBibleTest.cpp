/*
 * Checks the text service, which loads named volumes from csv files in the device language, falls
 * back to English files, and answers each lookup with the text or with a marker saying what is
 * missing. A test writes its volumes and sets the language, then makes the service and either
 * calls Load itself or lets a world step start it. The service is also reached through a static
 * instance, which a world reset clears. Further tests cover malformed rows, placeholders, test
 * mode, rows replaced by tuning data, and dates by culture.
 */
#include "data/TextBible.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TableFixture.h"
#include "data/MetaText.h"
#include "platform/device/Device.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"
#include "services/Dataset.h"
#include "services/DatasetTestUtil.h"
#include "services/Meta.h"

namespace
{
class TextBibleTest : public TestSupport::TableFixture
{
protected:
    // World and device facts are global, so the fixture resets the world on both sides of a test
    // and the facts after it.
    TextBibleTest() { Engine::World::Reset(); }
    ~TextBibleTest() override
    {
        Engine::World::Reset();
        Device::ResetFacts();
    }

    void SetUp() override
    {
        // The base sets root_ and empties it, so the text folder can only be made afterwards.
        TableFixture::SetUp();
        std::filesystem::create_directories(root_ / "text");
    }
    void WriteVolume(const std::string& name, const std::string& text)
    {
        std::ofstream(root_ / "text" / (name + ".csv"), std::ios::binary) << text;
    }
    void SetLanguage(const std::string& language)
    {
        Device::Facts facts = Device::GetFacts();
        facts.userLanguage = language;
        Device::SetFacts(facts);
    }
    TextBible* Make(std::vector<std::string> volumes, std::vector<std::string> cultures)
    {
        // Making the component does not load anything yet; that takes a call to Load or the first
        // world step.
        return Engine::GameObject::Create("TextBible")
            ->AddComponent<TextBible>(std::move(volumes), std::move(cultures));
    }
    bool InfoLogged(const std::string& fragment) const
    {
        // Every level but Error counts, so a warning matches too; errors are checked through
        // ContainsError or ErrorCount.
        for (const auto& l : console_.lines)
        {
            if (l.level != Engine::LogLevel::Error && l.text.find(fragment) != std::string::npos)
            {
                return true;
            }
        }
        return false;
    }
};

TEST_F(TextBibleTest, DeviceLanguageVariantWithFallbackToEnglish)
{
    WriteVolume("general_text", "key,text\nHELLO,Hello\n");
    WriteVolume("general_text_de", "key,text\nHELLO,Hallo\n");
    WriteVolume("core_game_text", "key,text\nMAP,The Docks\n");

    struct Case
    {
        const char* language;
        const char* generalTable;
        const char* hello;
        const char* culture;
    };
    // File and culture are chosen separately. "de-AT" finds the _de file by its language part but
    // matches no listed culture, so the culture name is empty, while plain "de" does select de-DE.
    // "fr" has neither and gets the English file.
    const Case cases[] = {
        {"de", "general_text_de", "Hallo", "de-DE"},
        {"de-AT", "general_text_de", "Hallo", ""},  // used as is; not a culture we know
        {"en-GB", "general_text", "Hello", "en-GB"},
        {"fr", "general_text", "Hello", ""},
    };
    for (const Case& c : cases)
    {
        Engine::World::Reset();
        SetLanguage(c.language);
        TextBible* bible = Make({"general_text", "core_game_text"}, {"de-DE", "en-GB"});
        bible->Load(false);
        EXPECT_TRUE(bible->started);
        EXPECT_EQ(bible->GetLocalisedFilename("general_text"), c.generalTable) << c.language;
        EXPECT_EQ(bible->GetText("general_text", "HELLO"), c.hello) << c.language;
        EXPECT_EQ(bible->GetText("core_game_text", "MAP"), "The Docks") << c.language;
        EXPECT_EQ(bible->culture().name, c.culture) << c.language;
    }
    // German has no core_game_text_de: that volume defaulted to English, with its line.
    Engine::World::Reset();
    // The loop above has already logged such fallbacks, so they are dropped to make the check
    // depend on this load alone.
    console_.lines.clear();
    SetLanguage("de");
    Make({"core_game_text"}, {"de-DE"})->Load(false);
    EXPECT_TRUE(InfoLogged("Defaulting to English"));
    EXPECT_EQ(TextBible::instance()->GetText("core_game_text", "MAP"), "The Docks");
}

TEST_F(TextBibleTest, MarkersForMissingVolumeKeyAndEmptyText)
{
    WriteVolume("v", "key,text\nfull,Text\nblank,\nlater,Still here\n");
    SetLanguage("en");
    TextBible* bible = Make({"v"}, {});
    bible->Load(false);
    EXPECT_EQ(bible->GetText("v", "k"), "@@@@ MISSING KEY - v - k");
    // The volume is checked first: "full" exists in v, yet w is what gets reported.
    EXPECT_EQ(bible->GetText("w", "full"), "#### MISSING VOLUME w");
    // An empty text is kept as empty and does not end the volume.
    EXPECT_EQ(bible->GetText("v", "blank"), "**** EMPTY FIELD - v - blank");
    EXPECT_EQ(bible->GetText("v", "later"), "Still here");
    // Markers are the only sign of a failed lookup; none of them is logged as an error.
    EXPECT_EQ(ErrorCount(), 0u);

    std::string text;
    EXPECT_TRUE(bible->TryGetUnmodifiedText("v", "full", text));
    EXPECT_EQ(text, "Text");
    // A false result still fills text, with the marker, so a caller must look at the return value
    // and not at whether text is empty.
    EXPECT_FALSE(bible->TryGetUnmodifiedText("v", "blank", text));
    EXPECT_EQ(text, "**** EMPTY FIELD - v - blank");
    // Asks whether the key exists, so a key with an empty text counts.
    EXPECT_TRUE(bible->HasText("v", "blank"));
    EXPECT_FALSE(bible->HasText("w", "full"));
    // Keys come back in file order.
    EXPECT_EQ(bible->GetKeys("v"), (std::vector<std::string>{"full", "blank", "later"}));
    EXPECT_TRUE(bible->GetKeys("w").empty());
}

TEST_F(TextBibleTest, VolumeRowsEscapesDuplicatesAndEmptyKeys)
{
    // The leading id column shows that key and text are found by their header names, not by
    // position. "a\\nb" puts a backslash and an n into the file, not a line break.
    WriteVolume("v",
                "id,key,text\n"
                "1,two,Line one<br>line two\n"
                "2,quoted,say <quot>hi<quot>\n"
                "3,escaped,a\\nb\n"
                "3,quotedEscape,\"say \\\"c\\\"\"\n"
                "4,two,second\n"
                "5,,orphan\n"
                "6,last,end\n"
                "\n");
    SetLanguage("en");
    TextBible* bible = Make({"v"}, {});
    bible->Load(false);
    // The first row of a duplicate key wins; "second" is reported and dropped.
    EXPECT_EQ(bible->GetText("v", "two"), "Line one\nline two");
    EXPECT_EQ(bible->GetText("v", "quoted"), "say \"hi\"");
    EXPECT_EQ(bible->GetText("v", "escaped"), "a\nb");
    EXPECT_EQ(bible->GetText("v", "quotedEscape"), "say \"c\"");
    EXPECT_EQ(bible->GetText("v", "last"), "end");
    EXPECT_TRUE(console_.ContainsError("'v' contains a duplicate key two."));
    EXPECT_TRUE(console_.ContainsError("'v' contains a null or empty key"));
    // The duplicate and the empty key; the trailing empty line is not an error.
    EXPECT_EQ(ErrorCount(), 2u);
}

// An unquoted comma in a text makes its row one field too long: that row is reported with its
// line, and every later row is still read as itself instead of shifting by one field.
TEST_F(TextBibleTest, ARowWithAnUnquotedCommaIsReportedAtItsLineAndLaterRowsStayAligned)
{
    WriteVolume("v",
                "key,text\n"
                "first,One\n"
                "comma,Ready, steady\n"
                "after,Go\n"
                "quoted,\"Ready, steady\"\n"
                "last,End\n");
    SetLanguage("en");
    TextBible* bible = Make({"v"}, {});
    bible->Load(false);
    EXPECT_EQ(bible->GetText("v", "after"), "Go");
    EXPECT_EQ(bible->GetText("v", "quoted"), "Ready, steady");
    EXPECT_EQ(bible->GetText("v", "last"), "End");
    // The row is dropped whole instead of keeping "Ready" as a cut-off text.
    EXPECT_FALSE(bible->HasText("v", "comma"));
    // Were fields counted without regard to line ends, " steady" would become the key of the next
    // row.
    EXPECT_FALSE(bible->HasText("v", " steady"));
    EXPECT_TRUE(console_.ContainsError("line 3"));
    EXPECT_TRUE(console_.ContainsError("more fields than its 2 columns (key 'comma'"));
    EXPECT_EQ(ErrorCount(), 1u);
}

TEST_F(TextBibleTest, FormattingFillsPlaceholdersAndStopsAtABadOne)
{
    WriteVolume("v", "key,text\nfmt,Wave {0} of {1}\none,Hi {0}\n");
    SetLanguage("en");
    TextBible* bible = Make({"v"}, {});
    bible->Load(false);
    EXPECT_EQ(bible->FormatTextOf("v", "fmt", 2, 5), "Wave 2 of 5");
    // A marker holds no placeholder, so it passes through formatting unchanged.
    EXPECT_EQ(bible->FormatTextOf("v", "missing", 2), "@@@@ MISSING KEY - v - missing");
    console_.lines.clear();
    // {1} has no argument: the text built up to that point is returned, with one error. The format
    // and its arguments follow as lines below error level.
    EXPECT_EQ(bible->FormatTextOf("v", "fmt", 3), "Wave 3 of ");
    EXPECT_EQ(ErrorCount(), 1u);
    EXPECT_TRUE(InfoLogged("Wave {0} of {1}"));
    EXPECT_TRUE(InfoLogged("3"));
}

TEST_F(TextBibleTest, TestModeKeepsBlanksAndProtectedRuns)
{
    WriteVolume("v", "key,text\nk,Hi {0} <b>you</b> ok\n");
    SetLanguage("en");
    TextBible* bible = Make({"v"}, {});
    bible->Load(false);
    // Set after Load and still effective, so the replacement happens on reading and the stored
    // texts stay intact.
    bible->testMode = true;
    EXPECT_EQ(bible->GetText("v", "k"), "WW {0} <b>WWW</b> WW");
}

TEST_F(TextBibleTest, StartsByItselfServesMetaTextsAndReloadsWithTuning)
{
    WriteVolume("general_text", "key,text\nFREE,Free\n");
    SetLanguage("en");
    Make({"general_text"}, {});
    EXPECT_FALSE(TextBible::instance()->started);
    // The first step starts the service without an explicit Load.
    Engine::World::Step();
    ASSERT_TRUE(TextBible::instance()->started);
    EXPECT_EQ(Constants::MetaText::GetGeneralText("FREE"), "Free");

    Kv4::Meta* hub = Engine::GameObject::Create("Kv4Services")->AddComponent<Kv4::Meta>();
    Kv4::Dataset tuning;
    // The reply holds one table: "file" names the volume, "index" the key column, and "rows"
    // alternates a key with a list of field names and values. Here it replaces the text of FREE.
    tuning.SyncReply(
        TestSupport::Payload(
            R"({"tun_t":{"file":"general_text","index":"key","rows":["FREE",["text","Gratis!"]]}})")
            .List(),
        nullptr, nullptr);
    // The hub only points at the local dataset, so the pointer is cleared below before the dataset
    // goes away.
    hub->tuningData = &tuning;
    TextBible::instance()->Load(true);
    EXPECT_EQ(TextBible::Text("general_text", "FREE"), "Gratis!");
    // Getting "Free" back shows that each load starts from the files and not from the texts
    // changed by tuning.
    TextBible::instance()->Load(false);
    EXPECT_EQ(TextBible::Text("general_text", "FREE"), "Free");
    hub->tuningData = nullptr;

    Engine::World::Reset();
    EXPECT_EQ(TextBible::instance(), nullptr);
    // The static getter works without a service and treats every volume as missing.
    EXPECT_EQ(TextBible::Text("general_text", "FREE"), "#### MISSING VOLUME general_text");
}

TEST_F(TextBibleTest, DatesFollowTheChosenCulture)
{
    SetLanguage("de");
    // Neither a volume nor a call to Load is needed for the culture to be available.
    TextBible* bible = Make({}, {"de-DE"});
    ASSERT_NE(bible->NFI(), nullptr);
    EXPECT_EQ(bible->NFI()->decimalSeparator, ",");
    EXPECT_EQ(bible->GetDate(Kv4::DateTime::FromCivil(2024, 3, 7)), "07.03.2024");
    // Refused because only de-DE was listed when the service was made.
    EXPECT_FALSE(bible->SetOverrideLanguage("fr"));
    Engine::World::Reset();
    SetLanguage("xx");
    bible = Make({}, {"de-DE"});
    // An unknown language gives the culture with an empty name, which writes the month first and
    // uses slashes.
    EXPECT_EQ(bible->culture().name, "");
    EXPECT_EQ(bible->GetDate(Kv4::DateTime::FromCivil(2024, 3, 7)), "03/07/2024");
}

}  // namespace
