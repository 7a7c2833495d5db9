#pragma once
// The patterns that player-entered names and clan texts must match, and markup tag stripping.

#include <string>
#include <string_view>

class RegexHelper
{
public:
    static constexpr int MinNickLength = 0;
    static constexpr int MaxNickLength = 13;
    static constexpr std::string_view NickName =
        "^([a-zA-Z0-9<>\\[\\](){}!?\\-+=;.,#$*&%^\\\\/_]( )?)+$";
    static constexpr std::string_view ClanTag =
        "^([a-zA-Z0-9<>\\[\\](){}!?\\-+=;.,#$*&%^\\\\/]{0,5})$";
    static constexpr std::string_view ClanDescription = "^([a-zA-Z0-9,.'!?\\-\\s]){0,80}$";
    static constexpr std::string_view ClanMOTD = "^([a-zA-Z0-9,.'!?\\-\\s]){0,140}$";
    static constexpr std::string_view TagPattern = "<[^>]+>";

    // Player texts longer than this are refused unchecked: no valid name or clan text comes
    // near it, and matching stays cheap however long a hostile text is.
    static constexpr std::size_t kMaxCheckedLength = 256;

    static bool IsValidNickName(std::string_view nick, bool lengthCheck);
    static bool IsValidClanTag(std::string_view tag);
    static bool IsValidDescription(std::string_view description);
    static bool IsValidMOTD(std::string_view motd);

    // `source` with every tag ("<", one or more characters other than ">", ">") replaced.
    static std::string ReplaceTags(std::string_view source, std::string_view replacement);
};
