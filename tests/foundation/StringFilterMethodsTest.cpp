/*
 * Checks MatchesFilter, which searches a list of texts without regard to letter case. Spaces
 * separate terms that must all hold, a slash separates alternatives within a term, and a leading
 * minus demands that no text contains the word.
 */
#include "foundation/StringFilterMethods.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ConsoleRecorder.h"

TEST(StringFilterMethods, TermsAlternativesAndNegation)
{
    const std::vector<std::string> both = {"Dark Red", "Light Blue"};
    const std::vector<std::string> blue = {"Light Blue"};
    const std::vector<std::string> none;
    struct Case
    {
        const char* filter;
        const std::vector<std::string>* texts;
        bool matches;
    };
    // In the first row "Dark Red" satisfies "red/blue" but breaks "-dark". In "green/-pink" no
    // text has green, yet none has pink either, so the term holds. With no texts at all, an empty
    // term fails for want of a text to contain it, while a negated one holds.
    const Case cases[] = {
        {"red/blue -dark", &both, false},
        {"red/blue -dark", &blue, true},
        {"RED", &both, true},
        {"red light", &both, true},  // terms may hold in different texts
        {"red green", &both, false},
        {"green/-pink", &both, true},
        {"-blue", &both, false},
        {"", &both, true},
        {"", &none, false},
        {"red  blue", &both, true},  // two spaces make an empty term, contained in every text
        {"-", &both, false},         // negated empty alternative: some text contains it
        {"-x", &none, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(StringFilterMethods::MatchesFilter(c.filter, *c.texts), c.matches);
    }
}

TEST(StringFilterMethods, LetterCaseBeyondAsciiAndPatternSignsAsText)
{
    const std::vector<std::string> texts = {"\xC3\x89t\xC3\xA9 (2017)"};  // Ete, accented
    // These are two-byte UTF-8 letters, so folding ASCII alone would not match them.
    EXPECT_TRUE(StringFilterMethods::MatchesFilter("\xC3\xA9T\xC3\x89", texts));
    EXPECT_TRUE(StringFilterMethods::MatchesFilter("(2017)", texts));
    EXPECT_FALSE(StringFilterMethods::MatchesFilter("(.*)", texts));
}

TEST(StringFilterMethods, OverLongFilterMatchesNothing)
{
    TestSupport::ConsoleRecorder console;
    const std::vector<std::string> texts = {std::string(2000, 'a')};
    // Filter and text are equal, so only the length limit can refuse the match.
    EXPECT_FALSE(StringFilterMethods::MatchesFilter(std::string(2000, 'a'), texts));
    EXPECT_TRUE(console.ContainsError("too long"));
}
