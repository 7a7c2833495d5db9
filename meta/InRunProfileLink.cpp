#include "meta/InRunProfileLink.h"

#include <utility>

#include "data/ChapterDef.h"
#include "foundation/Debug.h"
#include "meta/PlayerProfile.h"

namespace
{
InRunProfileLink& Link()
{
    static InRunProfileLink link;
    return link;
}
}  // namespace

void InRunProfileLink::RequestToolsSpin(const std::string& hordeId, std::int32_t waveIdx,
                                        bool vanHealthFull, ToolsDone done)
{
    PlayerProfile* profile = PlayerProfile::instance();
    if (profile == nullptr)
    {
        done("no profile", {});
        return;
    }
    profile->RequestToolsSpin(
        hordeId, waveIdx, vanHealthFull,
        [done = std::move(done)](const std::string& error,
                                 const std::vector<PlayerProfile::ToolChoice>& tools)
        {
            std::vector<Tool> hand;
            for (const auto& t : tools)
            {
                hand.push_back({t.id, t.level});
            }
            done(error, std::move(hand));
        });
}

void InRunProfileLink::ConfirmToolChoice(std::int32_t chapterId, std::int32_t choiceIdx,
                                         std::function<void(bool)> done)
{
    PlayerProfile* profile = PlayerProfile::instance();
    if (profile == nullptr)
    {
        done(false);
        return;
    }
    profile->ConfirmToolChoice(chapterId, choiceIdx, false, false, std::move(done));
}

FE::InRunProfile::WheelPrize InRunProfileLink::WheelPrizeOf(const std::any& wheelDef,
                                                            int selected) const
{
    using Type = PlayerProfile::SegmentDefinition::SegmentType;
    const auto* wheel = std::any_cast<PlayerProfile::WheelDefinition>(&wheelDef);
    const PlayerProfile::SegmentPtr segment =
        wheel != nullptr ? wheel->GetSegmentByID(selected) : nullptr;
    WheelPrize prize;
    if (segment == nullptr)
    {
        Kv4::Debug::LogWarningf("The wheel names no segment {0}", selected);
        return prize;
    }
    switch (segment->Type())
    {
        case Type::Tool:
            prize.outcome = segment->ToolId();
            break;
        case Type::Cash:
            prize.cash = segment->Amount();
            break;
        case Type::Gold:
            prize.gold = segment->Amount();
            break;
    }
    return prize;
}

void InRunProfileLink::PayForContinueWithGold(std::int32_t chapterId,
                                              std::function<void(bool)> done)
{
    PlayerProfile* profile = PlayerProfile::instance();
    const auto chapter = Constants::GetChapterById(chapterId);
    if (profile == nullptr || !chapter)
    {
        done(false);
        return;
    }
    profile->PayForContinue(Constants::PaymentModel::Gold, *chapter, std::move(done));
}

std::int32_t InRunProfileLink::gold() const
{
    const PlayerProfile* profile = PlayerProfile::instance();
    return profile != nullptr ? profile->gold : 0;
}

bool InRunProfileLink::HasDisabledAds() const
{
    const PlayerProfile* profile = PlayerProfile::instance();
    return profile != nullptr && profile->HasDisabledAds();
}

void InRunProfileLink::Install()
{
    FE::InRunProfile::SetSource(&Link());
}
