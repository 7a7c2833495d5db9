/*
 * Checks player texts against patterns compiled once and shared by the whole program, and replaces
 * markup tags. The validators go through one helper, which turns down a text that is too long or
 * cannot be matched, so false does not always mean that the pattern differed.
 */
#include "foundation/RegexHelper.h"

#include "foundation/Debug.h"
#include "platform/regex/Regex.h"

namespace
{
struct Patterns
{
    Regex::Pattern nickName{RegexHelper::NickName};
    Regex::Pattern clanTag{RegexHelper::ClanTag};
    Regex::Pattern clanDescription{RegexHelper::ClanDescription};
    Regex::Pattern clanMOTD{RegexHelper::ClanMOTD};
    Regex::Pattern tag{RegexHelper::TagPattern};
};

const Patterns& GetPatterns()
{
    // Built on the first call and then reused; initialization of a local static is thread-safe.
    static const Patterns patterns;
    return patterns;
}

bool Check(const Regex::Pattern& pattern, std::string_view text, std::string_view what)
{
    // The length is tested before the search so that the cost of matching stays bounded.
    if (text.size() > RegexHelper::kMaxCheckedLength)
    {
        Kv4::Debug::LogErrorf("RegexHelper: {0} of {1} bytes is too long to check", what,
                              text.size());
        return false;
    }
    switch (pattern.Search(text))
    {
        case Regex::Result::Match:
            return true;
        case Regex::Result::NoMatch:
            return false;
        // A failed search leaves the switch to be logged, and the text then counts as invalid.
        case Regex::Result::Failed:
            break;
    }
    Kv4::Debug::LogErrorf("RegexHelper: {0} could not be checked", what);
    return false;
}
}  // namespace

// The pattern needs at least one character, so an empty name fails even without `lengthCheck`.
bool RegexHelper::IsValidNickName(std::string_view nick, bool lengthCheck)
{
    if (!Check(GetPatterns().nickName, nick, "nick name"))
    {
        return false;
    }
    // A matching name is ASCII, so its bytes are its characters.
    return !lengthCheck || (nick.size() >= static_cast<std::size_t>(MinNickLength) &&
                            nick.size() <= static_cast<std::size_t>(MaxNickLength));
}

bool RegexHelper::IsValidClanTag(std::string_view tag)
{
    return Check(GetPatterns().clanTag, tag, "clan tag");
}

bool RegexHelper::IsValidDescription(std::string_view description)
{
    return Check(GetPatterns().clanDescription, description, "clan description");
}

bool RegexHelper::IsValidMOTD(std::string_view motd)
{
    return Check(GetPatterns().clanMOTD, motd, "clan message of the day");
}

std::string RegexHelper::ReplaceTags(std::string_view source, std::string_view replacement)
{
    // When the replacement fails, the caller gets the source back with its tags still in it.
    auto replaced = GetPatterns().tag.ReplaceAll(source, replacement);
    if (!replaced)
    {
        Kv4::Debug::LogErrorf("RegexHelper: tags of a text of {0} bytes could not be replaced",
                              source.size());
        return std::string(source);
    }
    return std::move(*replaced);
}
