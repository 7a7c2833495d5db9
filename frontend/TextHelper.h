#pragma once
// The texts every screen, popup and in-run screen shows: each function fixes its volume of
// the localised text service, so callers pass only a key (and arguments). Also the time-left
// wording of every countdown and the placeholders of mission descriptions.

#include <array>
#include <chrono>
#include <span>
#include <string>
#include <string_view>

#include "platform/engine/Format.h"

namespace UI
{
class Text;
}
namespace Constants
{
class MissionDef;
}

namespace FE
{
class TextHelper
{
public:
    using Args = std::span<const Engine::FormatArg>;

    TextHelper() = delete;

    // The text of the key in the player's language, or the service's marker text.
    static std::string GetText(std::string_view volume, std::string_view key);
    // The text with "{0}", "{1}", ... filled from the arguments.
    static std::string FormatText(std::string_view volume, std::string_view key, Args args);

    // ---- volumes (labels are rich-text or plain labels) ------------------------------------
#define FE_TEXT_VOLUME_GET(Name, Volume)                                                        \
    static std::string Get##Name(std::string_view key) { return GetText(Volume, key); }
#define FE_TEXT_VOLUME_FORMAT(Name, Volume)                                                     \
    static std::string Format##Name(std::string_view key, Args args)                           \
    {                                                                                          \
        return FormatText(Volume, key, args);                                                  \
    }                                                                                          \
    template <class... A>                                                                      \
    static std::string Format##Name(std::string_view key, const A&... args)                    \
    {                                                                                          \
        const std::array<Engine::FormatArg, sizeof...(A)> list{Engine::FormatArg(args)...};    \
        return FormatText(Volume, key, list);                                                  \
    }
#define FE_TEXT_VOLUME_LABELS(Name, Volume)                                                     \
    static void Set##Name(UI::Text& label, std::string_view key)                               \
    {                                                                                          \
        SetLabel(label, GetText(Volume, key));                                                 \
    }                                                                                          \
    static void Format##Name(UI::Text& label, std::string_view key, Args args)                 \
    {                                                                                          \
        SetLabel(label, FormatText(Volume, key, args));                                        \
    }                                                                                          \
    template <class... A>                                                                      \
    static void Format##Name(UI::Text& label, std::string_view key, const A&... args)          \
    {                                                                                          \
        const std::array<Engine::FormatArg, sizeof...(A)> list{Engine::FormatArg(args)...};    \
        SetLabel(label, FormatText(Volume, key, list));                                        \
    }

    FE_TEXT_VOLUME_GET(GeneralText, "general_text")
    FE_TEXT_VOLUME_FORMAT(GeneralText, "general_text")
    FE_TEXT_VOLUME_LABELS(GeneralText, "general_text")
    FE_TEXT_VOLUME_GET(ProfileText, "profile_text")
    FE_TEXT_VOLUME_FORMAT(ProfileText, "profile_text")
    FE_TEXT_VOLUME_LABELS(ProfileText, "profile_text")
    FE_TEXT_VOLUME_GET(CardCollectionText, "card_collection_text")
    FE_TEXT_VOLUME_FORMAT(CardCollectionText, "card_collection_text")
    // Keyed by the error codes themselves (the server's and the client's own).
    FE_TEXT_VOLUME_GET(ErrorText, "error_codes_text")
    FE_TEXT_VOLUME_FORMAT(ErrorCode, "error_codes_text")
    FE_TEXT_VOLUME_GET(EORText, "eor_text")
    FE_TEXT_VOLUME_FORMAT(EORText, "eor_text")
    FE_TEXT_VOLUME_LABELS(EORText, "eor_text")
    FE_TEXT_VOLUME_GET(OptionsText, "options_text")
    FE_TEXT_VOLUME_FORMAT(OptionsText, "options_text")
    FE_TEXT_VOLUME_LABELS(OptionsText, "options_text")
    FE_TEXT_VOLUME_GET(LeaderboardsText, "leaderboards_text")
    FE_TEXT_VOLUME_FORMAT(LeaderboardsText, "leaderboards_text")
    FE_TEXT_VOLUME_LABELS(LeaderboardsText, "leaderboards_text")
    FE_TEXT_VOLUME_GET(ChallengeScreenText, "challenge_screen")
    FE_TEXT_VOLUME_FORMAT(ChallengeScreenText, "challenge_screen")
    FE_TEXT_VOLUME_GET(GameText, "core_game_text")
    FE_TEXT_VOLUME_FORMAT(GameText, "core_game_text")
    FE_TEXT_VOLUME_GET(InboxText, "inbox_text")
    FE_TEXT_VOLUME_FORMAT(InboxText, "inbox_text")
    FE_TEXT_VOLUME_GET(ChallengeTitleText, "challenge_titles_text")
    FE_TEXT_VOLUME_GET(MissionDescriptionText, "mission_descriptions_text")
    FE_TEXT_VOLUME_GET(EndlessText, "endless_text")
    FE_TEXT_VOLUME_FORMAT(EndlessText, "endless_text")
    FE_TEXT_VOLUME_LABELS(EndlessText, "endless_text")
    FE_TEXT_VOLUME_FORMAT(ZindleText, "zindle_text")
    FE_TEXT_VOLUME_LABELS(ZindleText, "zindle_text")

#undef FE_TEXT_VOLUME_GET
#undef FE_TEXT_VOLUME_FORMAT
#undef FE_TEXT_VOLUME_LABELS

    // ---- time left ---------------------------------------------------------------------------
    // The general volume's wording of a span by its largest unit ("TIMELEFT_DAYS" down to
    // "TIMELEFT_MILS"); `precise` shows tenths of a second and milliseconds. An expired
    // (negative) span falls through to "TIMELEFT_MILS".
    static std::string FormatTimer(std::chrono::milliseconds span, bool precise);
    static void SetTimer(UI::Text& label, std::chrono::milliseconds span);
    static void SetTime(UI::Text& label, std::chrono::milliseconds span) { SetTimer(label, span); }

    // ---- missions ----------------------------------------------------------------------------
    // The mission description of `key` with "{n}" (target), "{t}" (reset time), "{d}" (product
    // id, "???" without one) and "{p}" (the product's commodity name, "???" when there is
    // none) filled; without a mission the text as it stands.
    static std::string FormatMissionDescriptionText(std::string_view key,
                                                    const Constants::MissionDef* def);

private:
    static void SetLabel(UI::Text& label, std::string text);
};
}  // namespace FE
