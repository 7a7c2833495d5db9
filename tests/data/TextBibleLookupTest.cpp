/*
 * Checks that a label fills itself from the text service: the lookup waits until the service has
 * started, finds its key in a volume, formats the text and hands it to a plain or a rich label.
 * The fixture writes the volumes as csv files in a temporary assets folder and creates service and
 * labels as components in the world. The lookup writes its first text only while the world runs
 * frames, so each test sets the language, makes its objects, runs frames and then reads the label.
 */
#include "data/TextBibleLookup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TableFixture.h"
#include "data/TextBible.h"
#include "platform/device/Device.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"
#include "platform/ui/RichText.h"

namespace
{
class TextBibleLookupTest : public TestSupport::TableFixture
{
protected:
    // The world is shared by the whole process, so it is emptied before the test as well as after
    // it.
    TextBibleLookupTest() { Engine::World::Reset(); }
    ~TextBibleLookupTest() override
    {
        // Runs after TearDown. Without the second call the language set by one test would carry
        // over into the next.
        Engine::World::Reset();
        Device::ResetFacts();
    }
    void SetUp() override
    {
        // Must come first: it sets root_ and wipes the folder, which would delete text files
        // written earlier.
        TableFixture::SetUp();
        std::filesystem::create_directories(root_ / "text");
        Write(
            "general_text",
            "key,text\nPLAY,Play "
            "{0}now\nCOST,\"<size=180%><color=#ffffff>{0}</color></size><br>\"\nSTRASSE,straße\n");
        Write("general_text_de", "key,text\nPLAY,Spielen {0}jetzt\nCOST,x\nSTRASSE,straße\n");
    }
    void Write(const std::string& name, const std::string& text)
    {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // anything reads it.
        std::ofstream(root_ / "text" / (name + ".csv"), std::ios::binary) << text;
    }
    void SetLanguage(const std::string& language)
    {
        // Changes a copy of the current facts, so the other facts keep their values.
        Device::Facts facts = Device::GetFacts();
        facts.userLanguage = language;
        Device::SetFacts(facts);
    }
    TextBible* MakeService()
    {
        return Engine::GameObject::Create("TextBible")
            ->AddComponent<TextBible>(std::vector<std::string>{"general_text"},
                                      std::vector<std::string>{"de-DE"});
    }
    TextBibleLookup* MakeLabel(const std::string& key, bool rich)
    {
        // Only one of the two label references is set, which decides where the lookup writes. The
        // world owns the components, so the returned pointer must not be used after a reset.
        auto* go = Engine::GameObject::Create("Label " + key);
        auto* lookup = go->AddComponent<TextBibleLookup>();
        lookup->volume = "general_text";
        lookup->key = key;
        if (rich)
        {
            lookup->textRefPro = go->AddComponent<UI::RichText>();
        }
        else
        {
            lookup->textRef = go->AddComponent<UI::Text>();
        }
        return lookup;
    }
};

TEST_F(TextBibleLookupTest, LabelShowsTheTextOfTheDeviceLanguageOnceTheServiceStarted)
{
    struct Case
    {
        const char* language;
        const char* text;
    };
    for (const Case c : {Case{"en", "Play now"}, Case{"de", "Spielen jetzt"}})
    {
        // Removes the service and label of the previous language; otherwise the second label would
        // find a service already started.
        Engine::World::Reset();
        SetLanguage(c.language);
        // The label waits for a service made after it.
        TextBibleLookup* lookup = MakeLabel("PLAY", false);
        Engine::World::RunFrames(2);
        EXPECT_EQ(lookup->textRef->text(), "") << c.language;
        MakeService();
        Engine::World::RunFrames(2);
        EXPECT_EQ(lookup->textRef->text(), c.text) << c.language;
    }
}

TEST_F(TextBibleLookupTest, UpdateTextFollowsAReloadInAnotherLanguage)
{
    SetLanguage("de");
    TextBible* bible = MakeService();
    TextBibleLookup* lookup = MakeLabel("PLAY", true);
    Engine::World::RunFrames(1);
    EXPECT_EQ(lookup->textRefPro->text(), "Spielen jetzt");
    SetLanguage("en");
    // Load chooses the language anew, so the service needs no replacement; UpdateText then pushes
    // the new text to the label.
    bible->Load(false);
    lookup->UpdateText();
    EXPECT_EQ(lookup->textRefPro->text(), "Play now");
}

TEST_F(TextBibleLookupTest, AndroidKeyUppercaseAndAMissingLabel)
{
    SetLanguage("en");
    MakeService();
    // No volume has the key NOPE, so the text shown below can only come from androidKey.
    TextBibleLookup* lookup = MakeLabel("NOPE", false);
    lookup->androidKey = "STRASSE";
    lookup->forceUppercase = true;
    // Has neither kind of label, which must end in an error naming the game object.
    auto* orphan = Engine::GameObject::Create("Orphan")->AddComponent<TextBibleLookup>();
    orphan->key = "PLAY";
    Engine::World::RunFrames(1);
    EXPECT_EQ(lookup->TextKey(), "STRASSE");
    // Upper-casing maps one character to one character, so ß stays as it is instead of becoming
    // SS.
    EXPECT_EQ(lookup->textRef->text(), "STRAßE");
    EXPECT_TRUE(console_.Contains(Engine::LogLevel::Error, "No textRef specified for 'Orphan'"));
    EXPECT_EQ(ToUpperInvariant("éte ÿ ł я"), "ÉTE Ÿ Ł Я");
}

TEST_F(TextBibleLookupTest, RichLabelOfASizedColouredPlaceholderAndBreak)
{
    SetLanguage("en");
    MakeService();
    auto* go = Engine::GameObject::Create("Cost");
    auto* label = go->AddComponent<UI::RichText>();
    label->SetFontSize(40);
    // The raw text, as a price label is given it before formatting.
    label->SetText("<size=180%><color=#ffffff>{0}</color></size><br>");
    const UI::TextLayout& layout = label->layout();
    ASSERT_EQ(layout.runs.size(), 1u);
    EXPECT_EQ(layout.runs[0].text, "{0}");
    // 180% of the label's size 40.
    EXPECT_FLOAT_EQ(layout.runs[0].fontSize, 72);
    EXPECT_EQ(layout.runs[0].color, UI::Color(1, 1, 1, 1));
    EXPECT_EQ(layout.runs[0].line, 0);
    EXPECT_EQ(layout.hardBreaks, 1);
    EXPECT_EQ(layout.lineCount(), 2);
    EXPECT_FLOAT_EQ(layout.lineHeights[0], 72 * UI::kLineHeight);
    // The break leaves an empty second line. The size tag is already closed there, so its height
    // follows the label's own 40.
    EXPECT_FLOAT_EQ(layout.lineHeights[1], 40 * UI::kLineHeight);
    // The visible text is the three characters of "{0}", each 72 high.
    EXPECT_FLOAT_EQ(layout.size.x, 3 * 72 * UI::kGlyphAdvance);

    // Through the lookup the placeholder is filled with nothing, and the service turned the
    // stored "<br>" into a line break.
    auto* lookup = go->AddComponent<TextBibleLookup>();
    lookup->volume = "general_text";
    lookup->key = "COST";
    lookup->textRefPro = label;
    Engine::World::RunFrames(1);
    EXPECT_EQ(label->text(), "<size=180%><color=#ffffff></color></size>\n");
    // The empty placeholder leaves no visible text and so no run, but the line break still makes
    // two lines.
    EXPECT_TRUE(label->layout().runs.empty());
    EXPECT_EQ(label->layout().lineCount(), 2);
}

}  // namespace
