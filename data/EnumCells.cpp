/*
 * Supplies the text comparison, number parsing and logging that the enum cell templates call.
 */
#include "data/EnumCells.h"

#include <cctype>

#include "foundation/Debug.h"
#include "platform/engine/Invariant.h"

namespace Constants::detail
{
bool EqualsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
    {
        return false;
    }
    for (std::size_t k = 0; k < a.size(); ++k)
    {
        // The cast matters: std::tolower is undefined for a negative char other than EOF.
        if (std::tolower(static_cast<unsigned char>(a[k])) !=
            std::tolower(static_cast<unsigned char>(b[k])))
        {
            return false;
        }
    }
    return true;
}

bool ParseMemberNumber(std::string_view text, std::int64_t& out)
{
    // Parsed as 32 bits, then widened for comparison with member values; on failure `out` stays
    // untouched.
    std::int32_t v = 0;
    if (!Engine::Invariant::TryParseInt32(text, v))
    {
        return false;
    }
    out = v;
    return true;
}

void LogUnknownMember(std::string_view column, std::string_view text)
{
    Kv4::Debug::LogErrorf("'{0}' names no member for column '{1}'", std::string(text),
                          std::string(column));
}
}  // namespace Constants::detail
