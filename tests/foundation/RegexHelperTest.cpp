/*
 * Checks which player and clan texts are accepted and how tags are cut from text, including very
 * long inputs. The tests share a fixture whose recorder catches log lines, so they can tell a text
 * refused for its length, which logs, from one that was really matched.
 */
#include "foundation/RegexHelper.h"

#include <gtest/gtest.h>

#include <string>

#include "support/ConsoleRecorder.h"

namespace
{
// A new fixture is built for each test, so the recorder starts empty and a check for no lines sees
// only that test's own.
class RegexHelperTest : public ::testing::Test
{
protected:
    TestSupport::ConsoleRecorder console;
};
}  // namespace

TEST_F(RegexHelperTest, NickNames)
{
    struct Case
    {
        const char* nick;
        bool withLength;
        bool withoutLength;
    };
    // The first flag applies the length limit and the second leaves it out. The limit lies between
    // 13 and 14 characters; the other rules hold in both modes, so a double space fails either
    // way.
    const Case cases[] = {
        {"Sniper_01", true, true},
        {"a b", true, true},
        {"ab ", true, true},                        // one trailing space
        {"<[x]>{!?}-+=;.,#$*&%^\\/", false, true},  // every sign, 24 characters
        {"abcdefghijklm", true, true},              // 13
        {"abcdefghijklmn", false, true},            // 14
        {"a  b", false, false},                     // two spaces in a row
        {" ab", false, false},                      // leading space
        {"caf\xC3\xA9", false, false},              // letter outside ASCII
        {"", false, false},                         // one or more characters
        {"a'b", false, false},
        {"a\tb", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.nick);
        EXPECT_EQ(RegexHelper::IsValidNickName(c.nick, true), c.withLength);
        EXPECT_EQ(RegexHelper::IsValidNickName(c.nick, false), c.withoutLength);
    }
}

TEST_F(RegexHelperTest, ClanTexts)
{
    EXPECT_TRUE(RegexHelper::IsValidClanTag(""));
    EXPECT_TRUE(RegexHelper::IsValidClanTag("[AB]!"));
    EXPECT_FALSE(RegexHelper::IsValidClanTag("ABCDEF"));
    EXPECT_FALSE(RegexHelper::IsValidClanTag("A_B"));
    EXPECT_FALSE(RegexHelper::IsValidClanTag("A B"));

    EXPECT_TRUE(RegexHelper::IsValidDescription("We hunt at night, don't we?\nYes!"));
    EXPECT_TRUE(RegexHelper::IsValidDescription(std::string(80, 'x')));
    EXPECT_FALSE(RegexHelper::IsValidDescription(std::string(81, 'x')));
    EXPECT_FALSE(RegexHelper::IsValidDescription("no <tags>"));

    EXPECT_TRUE(RegexHelper::IsValidMOTD(std::string(140, 'y')));
    EXPECT_FALSE(RegexHelper::IsValidMOTD(std::string(141, 'y')));
}

TEST_F(RegexHelperTest, HostileLongTextsAreRefusedWithALogLine)
{
    // The letters are all allowed and the limit is switched off for the nickname, so the length
    // guard is what refuses it.
    const std::string valid(100000, 'a');
    EXPECT_FALSE(RegexHelper::IsValidNickName(valid, false));
    EXPECT_FALSE(RegexHelper::IsValidClanTag(valid));
    EXPECT_FALSE(RegexHelper::IsValidDescription(valid));
    EXPECT_FALSE(RegexHelper::IsValidMOTD(valid));
    EXPECT_TRUE(console.ContainsError("too long to check"));
}

TEST_F(RegexHelperTest, LongestCheckedNickStillMatches)
{
    std::string nick;
    // Adds letter and space pairs while two more characters fit. The result ends in one space,
    // which is allowed, and is far too long for the normal limit, hence the false below.
    while (nick.size() + 2 <= RegexHelper::kMaxCheckedLength)
    {
        nick += "a ";
    }
    EXPECT_TRUE(RegexHelper::IsValidNickName(nick, false));
    EXPECT_TRUE(console.lines.empty());
}

TEST_F(RegexHelperTest, ReplaceTags)
{
    EXPECT_EQ(RegexHelper::ReplaceTags("<color=#FF0000>Red</color> text", ""), "Red text");
    EXPECT_EQ(RegexHelper::ReplaceTags("a<b>c", "*"), "a*c");
    EXPECT_EQ(RegexHelper::ReplaceTags("a <> b", "*"), "a <> b");  // a tag needs one character
    // A tag is anything between the signs, so "< 2 >" goes and the spaces on both sides of it
    // stay.
    EXPECT_EQ(RegexHelper::ReplaceTags("1 < 2 > 0", ""), "1  0");
}

TEST_F(RegexHelperTest, ReplaceTagsOnLongHostileTextsFinishes)
{
    const std::string opens(100000, '<');
    // With no closing sign there is no tag, and the text must come back unchanged.
    EXPECT_EQ(RegexHelper::ReplaceTags(opens, ""), opens);
    std::string many;
    for (int i = 0; i < 25000; ++i)
    {
        many += "<b>x";
    }
    EXPECT_EQ(RegexHelper::ReplaceTags(many, ""), std::string(25000, 'x'));
}
