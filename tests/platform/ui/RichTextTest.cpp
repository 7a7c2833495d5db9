/*
 * Checks how marked-up text is laid out into runs, each with its own text, size, colour, line and
 * sprite index. Most tests call LayOutText directly with a base size, a base colour, a switch for
 * markup and a wrap width, where 0 means no wrapping. The last one goes through a label component,
 * whose wrap width comes from its arranged rectangle. Expected widths rest on each character being
 * half the font size wide.
 */
#include "platform/ui/RichText.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/GameObject.h"
#include "support/FreshWorld.h"

namespace
{
using UI::Color;
using UI::LayOutText;

struct RunExpect
{
    std::string text;
    float size;
    int line;
    // The value -1 marks a run without a sprite index; a sprite given by name also has it,
    // together with empty text.
    int sprite = -1;
};

struct ParseCase
{
    const char* name;
    const char* text;
    std::vector<RunExpect> runs;
    int lines;
    int hardBreaks;
};

TEST(RichText, TagsBecomeRunsAndBreaks)
{
    // The base size is 20, so 180% gives 36 and +5 gives 25. Without wrapping, the line count is
    // the hard breaks plus one: a trailing break opens a line that holds no run, and empty text
    // still counts as one line.
    const ParseCase cases[] = {
        {"plain", "Hello", {{"Hello", 20, 0}}, 1, 0},
        {"percent size and colour",
         "<size=180%><color=#ffffff>{0}</color></size><br>",
         {{"{0}", 36, 0}},
         2,
         1},
        {"absolute and relative sizes",
         "a<size=30>b</size><size=+5>c",
         {{"a", 20, 0}, {"b", 30, 0}, {"c", 25, 0}},
         1,
         0},
        {"quote", "say <quot>hi<quot>", {{"say \"hi\"", 20, 0}}, 1, 0},
        {"newline and br",
         "one\ntwo<br>three",
         {{"one", 20, 0}, {"two", 20, 1}, {"three", 20, 2}},
         3,
         2},
        {"sprite by index", "<sprite=1><color=#FF0000>250", {{"", 20, 0, 1}, {"250", 20, 0}}, 1, 0},
        {"sprite by name", "x<sprite name=\"coin\">", {{"x", 20, 0}, {"", 20, 0}}, 1, 0},
        {"unknown tag stays text", "<b>bold</b>", {{"<b>bold</b>", 20, 0}}, 1, 0},
        {"malformed size stays text", "<size=big>x", {{"<size=big>x", 20, 0}}, 1, 0},
        {"unclosed tag stays text", "a <size=50", {{"a <size=50", 20, 0}}, 1, 0},
        {"stray closing tag", "</color>x", {{"x", 20, 0}}, 1, 0},
        {"empty", "", {}, 1, 0},
    };
    for (const ParseCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const UI::TextLayout l = LayOutText(c.text, 20, Color(0, 0, 0, 1), true, 0);
        // The loop indexes both lists by the expected count, so a mismatch has to stop the test
        // here.
        ASSERT_EQ(l.runs.size(), c.runs.size());
        for (std::size_t i = 0; i < c.runs.size(); ++i)
        {
            EXPECT_EQ(l.runs[i].text, c.runs[i].text);
            EXPECT_FLOAT_EQ(l.runs[i].fontSize, c.runs[i].size);
            EXPECT_EQ(l.runs[i].line, c.runs[i].line);
            EXPECT_EQ(l.runs[i].spriteIndex, c.runs[i].sprite);
        }
        EXPECT_EQ(l.lineCount(), c.lines);
        EXPECT_EQ(l.hardBreaks, c.hardBreaks);
    }
}

TEST(RichText, ColoursNestAndRestore)
{
    const UI::TextLayout l = LayOutText("a<color=red>b<color=#00FF0080>c</color>d</color>e", 10,
                                        Color(0, 0, 0, 1), true, 0);
    ASSERT_EQ(l.runs.size(), 5u);
    EXPECT_EQ(l.runs[0].color, Color(0, 0, 0, 1));
    // Closing the inner tag returns to the enclosing red, not to the base colour; only the outer
    // closing tag brings black back.
    EXPECT_EQ(l.runs[1].color, Color(1, 0, 0, 1));
    // The last two hex digits are the alpha: 80 is 128 of 255.
    EXPECT_NEAR(l.runs[2].color.a, 128.0f / 255, 1e-6f);
    EXPECT_EQ(l.runs[2].color.g, 1);
    EXPECT_EQ(l.runs[3].color, Color(1, 0, 0, 1));
    EXPECT_EQ(l.runs[4].color, Color(0, 0, 0, 1));

    Color c;
    // In the short form each digit stands for a doubled one, so f means ff.
    EXPECT_TRUE(UI::ParseColor("#f00", c));
    EXPECT_EQ(c, Color(1, 0, 0, 1));
    EXPECT_FALSE(UI::ParseColor("#12345", c));
    EXPECT_FALSE(UI::ParseColor("#GG0000", c));
    EXPECT_FALSE(UI::ParseColor("teal", c));
}

TEST(RichText, PlainLabelsShowTagsAsText)
{
    const UI::TextLayout l = LayOutText("<size=50>x", 20, Color(1), false, 0);
    ASSERT_EQ(l.runs.size(), 1u);
    EXPECT_EQ(l.runs[0].text, "<size=50>x");
}

TEST(RichText, WrapsAtWordEndsToTheWidth)
{
    // 10 units a character: "one two " is 80 wide, so "three" goes to the next line at 100.
    const UI::TextLayout l = LayOutText("one two three", 20, Color(1), true, 100);
    ASSERT_EQ(l.lineCount(), 2);
    // Wrapped lines do not count as hard breaks.
    EXPECT_EQ(l.hardBreaks, 0);
    ASSERT_EQ(l.runs.size(), 2u);
    EXPECT_EQ(l.runs[0].text, "one two ");
    EXPECT_EQ(l.runs[1].text, "three");
    EXPECT_EQ(l.runs[1].line, 1);
    EXPECT_FLOAT_EQ(l.runs[1].x, 0);
    // The space before the wrap stays on the first line and counts towards its width: 8 characters
    // of 10 units.
    EXPECT_FLOAT_EQ(l.size.x, 80);
    EXPECT_FLOAT_EQ(l.size.y, 2 * 20 * UI::kLineHeight);
    // A word longer than the line stays whole on its own line.
    EXPECT_EQ(LayOutText("abcdefghijklmnop q", 20, Color(1), true, 100).lineCount(), 2);
    // Multi-byte characters count once.
    EXPECT_FLOAT_EQ(LayOutText("ßü", 20, Color(1), true, 0).size.x, 20);
}

TEST(RichText, DeepNestingIsCappedWithoutCrashing)
{
    std::string text;
    // None of these tags is closed, so the nesting goes 1000 levels deep.
    for (int i = 0; i < 1000; ++i)
    {
        text += "<size=+1>";
    }
    text += "x";
    const UI::TextLayout l = LayOutText(text, 10, Color(1), true, 0);
    ASSERT_FALSE(l.runs.empty());
    EXPECT_FLOAT_EQ(l.runs[0].fontSize, 11);  // every level adds to the base, not the parent
    // The prefix is counted in characters, so the two-byte letter is not cut in half.
    EXPECT_EQ(UI::Utf8Prefix("aßc", 2), "aß");
}

class TextLabel : public TestSupport::FreshWorld
{
};

TEST_F(TextLabel, LayoutFollowsTheLabelWidthAndParsedTextDropsTags)
{
    auto* go = Engine::GameObject::Create("label");
    auto& rect = *go->AddComponent<UI::RectTransform>();
    rect.sizeDelta = {100, 50};
    auto* label = go->AddComponent<UI::RichText>();
    label->SetFontSize(20);
    label->SetText("one <color=red>two</color> three");
    // Arranging gives the label its width of 100. The 13 visible characters need 130, so "three"
    // wraps.
    rect.Arrange(UI::Rect{{0, 0}, {500, 500}}, glm::vec2(1), 1);
    EXPECT_EQ(label->layout().lineCount(), 2);
    EXPECT_EQ(label->GetParsedText(), "one two three");
    // The preferred width is that of the text on one line, whatever width the label has now.
    EXPECT_FLOAT_EQ(label->preferredWidth(), 130);
    rect.sizeDelta = {300, 50};
    // The new size reaches the layout only through another arrange; at 300 the text fits on one
    // line.
    rect.Arrange(UI::Rect{{0, 0}, {500, 500}}, glm::vec2(1), 1);
    EXPECT_EQ(label->layout().lineCount(), 1);
}

}  // namespace
