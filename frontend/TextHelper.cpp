/*
 * Fetches localised texts by volume and key and words the two kinds that need logic of their own:
 * time spans and mission descriptions. The per-volume functions generated in the header end in
 * GetText or FormatText here, and label variants pass the result on to SetLabel. FormatTimer picks
 * its wording by the largest unit that is not zero.
 */
#include "frontend/TextHelper.h"

#include <cstdint>

#include "data/Commodity.h"
#include "data/Constants.h"
#include "data/MetaText.h"
#include "data/Missions.h"
#include "platform/ui/RichText.h"

namespace FE
{
namespace
{
void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
    {
        text.replace(at, from.size(), to);
    }
}
}  // namespace

std::string TextHelper::GetText(std::string_view volume, std::string_view key)
{
    return Constants::MetaText::GetText(volume, key);
}

std::string TextHelper::FormatText(std::string_view volume, std::string_view key, Args args)
{
    return Constants::MetaText::FormatTextArgs(volume, key, args);
}

void TextHelper::SetLabel(UI::Text& label, std::string text)
{
    label.SetText(std::move(text));
}

std::string TextHelper::FormatTimer(std::chrono::milliseconds span, bool precise)
{
    // Each unit is the remainder within the next larger one: 93,784,005 ms gives 1 day, 2 hours, 3
    // minutes, 4 seconds and 5 ms.
    const std::int64_t total = span.count();
    const auto days = static_cast<std::int32_t>(total / 86'400'000);
    const auto hours = static_cast<std::int32_t>(total / 3'600'000 % 24);
    const auto minutes = static_cast<std::int32_t>(total / 60'000 % 60);
    const auto seconds = static_cast<std::int32_t>(total / 1000 % 60);
    const auto millis = static_cast<std::int32_t>(total % 1000);
    // From two days on the hours are dropped, so 50 hours reads as 2 days.
    if (days >= 2)
    {
        return FormatGeneralText("TIMELEFT_DAYS", days);
    }
    if (days == 1)
    {
        return FormatGeneralText("TIMELEFT_DAY_HOURS", days, hours);
    }
    if (hours >= 1)
    {
        return FormatGeneralText("TIMELEFT_HM", hours, minutes);
    }
    if (minutes >= 1)
    {
        return FormatGeneralText("TIMELEFT_MS", minutes, seconds);
    }
    if (seconds >= 1)
    {
        if (!precise)
        {
            return FormatGeneralText("TIMELEFT_S_SIMPLE", seconds);
        }
        // Whole seconds are written without a decimal: 4500 ms gives "4.5", 4000 ms gives "4".
        const std::string text =
            millis != 0 ? Engine::ToText(static_cast<double>(total) / 1000.0, "0.0")
                        : Engine::ToText(static_cast<std::int64_t>(total / 1000));
        return FormatGeneralText("TIMELEFT_S_SIMPLE", text);
    }
    // For 750 ms the argument is 750 when precise and 0 otherwise.
    return FormatGeneralText("TIMELEFT_MILS", precise ? millis : seconds);
}

void TextHelper::SetTimer(UI::Text& label, std::chrono::milliseconds span)
{
    SetLabel(label, FormatTimer(span, false));
}

std::string TextHelper::FormatMissionDescriptionText(std::string_view key,
                                                     const Constants::MissionDef* def)
{
    std::string text = GetMissionDescriptionText(key);
    // Without a mission the placeholders stay in the text.
    if (def == nullptr)
    {
        return text;
    }
    ReplaceAll(text, "{n}", std::to_string(def->Target));
    ReplaceAll(text, "{t}", std::to_string(def->ResetTime));
    ReplaceAll(text, "{d}", def->productID.empty() ? "???" : def->productID);
    if (text.find("{p}") != std::string::npos)
    {
        const Constants::CommodityPtr commodity =
            def->productID.empty() ? nullptr : Constants::FetchCommodity(def->productID);
        ReplaceAll(text, "{p}", commodity ? commodity->name() : "???");
    }
    return text;
}
}  // namespace FE
