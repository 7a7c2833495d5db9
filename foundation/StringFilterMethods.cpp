/*
 * Evaluates a filter as an AND of terms, each an OR of alternatives, against a set of texts. Both
 * loops stop once their answer is settled.
 */
#include "foundation/StringFilterMethods.h"

#include <vector>

#include "foundation/Debug.h"
#include "platform/engine/Invariant.h"
#include "platform/regex/Regex.h"

namespace
{
using Engine::Invariant::Split;

// Whether some text contains `word`, letter case ignored by the Unicode case rules.
bool AnyContains(std::span<const std::string> texts, std::string_view word)
{
    // An empty word is contained in any text, so it only fails when there are no texts at all.
    if (word.empty())
    {
        return !texts.empty();
    }
    Regex::Options options;
    options.caseInsensitive = true;
    // Regex special characters typed by the user match as themselves.
    options.literal = true;
    const Regex::Pattern pattern(word, options);
    for (const std::string& text : texts)
    {
        if (pattern.Search(text) == Regex::Result::Match)
        {
            return true;
        }
    }
    return false;
}
}  // namespace

bool StringFilterMethods::MatchesFilter(std::string_view filter, std::span<const std::string> texts)
{
    if (filter.size() > kMaxFilterLength)
    {
        Kv4::Debug::LogErrorf("StringFilterMethods: filter of {0} bytes is too long",
                              filter.size());
        return false;
    }
    for (std::string_view term : Split(filter, ' '))
    {
        bool holds = false;
        for (std::string_view alternative : Split(term, '/'))
        {
            const bool negated = !alternative.empty() && alternative.front() == '-';
            if (negated)
            {
                alternative.remove_prefix(1);
            }
            // For "-foo" the negated flag is true, so the alternative holds exactly when no text
            // contains "foo"; without the minus it holds when one does.
            if (AnyContains(texts, alternative) != negated)
            {
                holds = true;
                break;
            }
        }
        if (!holds)
        {
            return false;
        }
    }
    return true;
}
