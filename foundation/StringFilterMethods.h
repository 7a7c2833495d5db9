#pragma once
// Whether a search filter typed by a user matches a set of texts: every space-separated term
// must hold; a term lists alternatives separated by "/", each of which may be negated by "-".

#include <span>
#include <string>
#include <string_view>

class StringFilterMethods
{
public:
    // Filters longer than this are refused (they match nothing).
    static constexpr std::size_t kMaxFilterLength = 1024;

    static bool MatchesFilter(std::string_view filter, std::span<const std::string> texts);
};
