#pragma once
// Enumeration cells of the level tables: a member name in any letter case, or a member's
// number. A text naming no member is logged with its column and gives the default, so the
// rest of the table still loads.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/ParseCsv.h"

namespace Constants
{
namespace detail
{
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool ParseMemberNumber(std::string_view text, std::int64_t& out);
void LogUnknownMember(std::string_view column, std::string_view text);
}  // namespace detail

// Matches `text` (not empty) against the members; false when none matches.
template <class E>
bool MatchEnumText(std::string_view text, std::span<const std::pair<std::string_view, E>> names,
                   bool ignoreCase, E& out)
{
    for (const auto& [name, value] : names)
    {
        if (ignoreCase ? detail::EqualsIgnoreCase(name, text) : name == text)
        {
            out = value;
            return true;
        }
    }
    std::int64_t n = 0;
    if (detail::ParseMemberNumber(text, n))
    {
        for (const auto& [name, value] : names)
        {
            if (static_cast<std::int64_t>(value) == n)
            {
                out = value;
                return true;
            }
        }
    }
    return false;
}

// Reads the next cell (through the tuning overlay) as a member, in any letter case; an empty
// cell gives `dv`.
template <class E, std::size_t N>
E ReadEnumCell(Kv4::ParseCsv& csv, const std::array<std::pair<std::string_view, E>, N>& names, E dv,
               std::string_view column)
{
    const std::string text = csv.ReadString({});
    if (text.empty())
    {
        return dv;
    }
    E out = dv;
    if (!MatchEnumText<E>(text, names, true, out))
    {
        detail::LogUnknownMember(column, text);
        return dv;
    }
    return out;
}

}  // namespace Constants
