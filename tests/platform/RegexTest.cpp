/*
 * Checks the Pattern wrapper by compiling small expressions and comparing what Search, IsMatch and
 * ReplaceAll return. A pattern is compiled once with its Options and then queried. Result::Failed
 * is kept apart from NoMatch: a broken pattern, bad UTF-8 or an exceeded limit must not look like
 * an ordinary miss.
 */
#include "platform/regex/Regex.h"

#include <gtest/gtest.h>

#include <string>

using Regex::Options;
using Regex::Pattern;
using Regex::Result;

TEST(Regex, SearchFindsUnanchoredMatchesAndHonoursAnchors)
{
    const Pattern word("b+c");
    ASSERT_TRUE(word.valid());
    EXPECT_EQ(word.Search("aabbbcd"), Result::Match);
    EXPECT_EQ(word.Search("aabd"), Result::NoMatch);
    const Pattern whole("^abc$");
    EXPECT_FALSE(whole.IsMatch("xabc"));
    EXPECT_TRUE(whole.IsMatch("abc"));
}

TEST(Regex, InvalidPatternReportsAndNeverMatches)
{
    const Pattern broken("(unclosed");
    EXPECT_FALSE(broken.valid());
    EXPECT_FALSE(broken.error().empty());
    EXPECT_EQ(broken.Search("unclosed"), Result::Failed);
    EXPECT_FALSE(broken.ReplaceAll("x", "y").has_value());
}

TEST(Regex, WhiteSpaceClassIsUnicodeAware)
{
    // The anchors allow exactly one character, so the two-byte no-break space below matches only
    // if it is decoded as one.
    const Pattern space("^\\s$");
    EXPECT_TRUE(space.IsMatch("\t"));
    EXPECT_TRUE(space.IsMatch("\xC2\xA0"));  // no-break space
    EXPECT_FALSE(space.IsMatch("a"));
}

TEST(Regex, InvalidUtf8SubjectFails)
{
    const Pattern any(".");
    EXPECT_EQ(any.Search("\xFF\xFE"), Result::Failed);
}

TEST(Regex, CaseInsensitiveLiteralTreatsSyntaxAsText)
{
    Options options;
    options.caseInsensitive = true;
    options.literal = true;
    // As syntax the open parenthesis would make this invalid, and the dot would match the x in
    // "axb(".
    const Pattern literal("A.b(", options);
    ASSERT_TRUE(literal.valid());
    EXPECT_TRUE(literal.IsMatch("xxa.B(yy"));
    EXPECT_FALSE(literal.IsMatch("axb("));
    const Pattern accented("\xC3\x89T\xC3\x89", options);  // upper-case E acute
    EXPECT_TRUE(accented.IsMatch("l'\xC3\xA9t\xC3\xA9"));
}

TEST(Regex, ReplaceAllReplacesEveryMatchLiterally)
{
    // No group is captured here, and "$1" has to come out unchanged rather than be expanded.
    const Pattern tag("<[^>]+>");
    EXPECT_EQ(tag.ReplaceAll("<b>bold</b> and <i>x", "$1"), "$1bold$1 and $1x");
    EXPECT_EQ(tag.ReplaceAll("no tags", "-"), "no tags");
    EXPECT_EQ(tag.ReplaceAll("", "-"), "");
    // A result longer than the subject grows the output.
    EXPECT_EQ(tag.ReplaceAll("<a><b>", "longer text"), "longer textlonger text");
}

TEST(Regex, SubjectOverTheLengthBoundIsNotMatched)
{
    Options options;
    options.maxSubjectLength = 8;
    const Pattern a("a", options);
    // The bound is inclusive: 8 bytes are matched, 9 are refused.
    EXPECT_EQ(a.Search("aaaaaaaa"), Result::Match);
    EXPECT_EQ(a.Search("aaaaaaaaa"), Result::Failed);
    EXPECT_FALSE(a.ReplaceAll("aaaaaaaaa", "b").has_value());
}

TEST(Regex, CatastrophicBacktrackingStopsAtTheLimit)
{
    const Pattern nested("^(a+)+$");
    // Forty a's can be shared out among the nested groups in 2^39 ways, and the final "!" defeats
    // each one, so only a limit ends the search soon.
    const std::string hostile = std::string(40, 'a') + "!";
    EXPECT_EQ(nested.Search(hostile), Result::Failed);
    EXPECT_EQ(nested.Search(std::string(40, 'a')), Result::Match);
}

TEST(Regex, DeepRepetitionStopsAtTheDepthLimitInsteadOfTheStack)
{
    Options options;
    options.depthLimit = 1000;
    const Pattern grouped("^(a( )?)+$", options);
    EXPECT_EQ(grouped.Search(std::string(50, 'a')), Result::Match);
    EXPECT_EQ(grouped.Search(std::string(100000, 'a')), Result::Failed);
}

TEST(Regex, MovedPatternKeepsWorking)
{
    Pattern a("x");
    Pattern b = std::move(a);
    EXPECT_TRUE(b.IsMatch("axb"));
}
