/*
 * Forwards what the in-run screens ask for to the player profile and turns the answers into the
 * screens' own types. Commands that answer later take a callback, which is moved on to the
 * profile; if there is none, it is called with a failure before the method returns, so a screen is
 * not left waiting. Readings look the profile up on each call and fall back to a default. The
 * analytics reports go to MetaAnalytics and need no profile here.
 */
#include "meta/InRunProfileLink.h"

#include <utility>

#include "data/ChapterDef.h"
#include "foundation/TimeHelper.h"
#include "meta/MetaAnalytics.h"
#include "meta/PlayerProfile.h"

namespace
{
InRunProfileLink& Link()
{
    // Built on first use and kept until the program ends, so the address given to SetSource stays
    // valid.
    static InRunProfileLink link;
    return link;
}

// Wraps a screen's callback in one the profile can call, copying each tool's id and level into the
// screen's own type.
PlayerProfile::ToolsCallback Hand(FE::InRunProfile::ToolsDone done)
{
    // The lambda owns the screen's callback, so it is still there however late the profile
    // answers.
    return [done = std::move(done)](const std::string& error,
                                    const std::vector<PlayerProfile::ToolChoice>& tools)
    {
        std::vector<FE::InRunProfile::Tool> hand;
        for (const auto& t : tools)
        {
            hand.push_back({t.id, t.level});
        }
        // The error and the tools are passed on together, and an error does not stop the call. The
        // screen has to look at the error itself.
        done(error, std::move(hand));
    };
}
}  // namespace

void InRunProfileLink::RequestToolsSpin(const std::string& hordeId, std::int32_t waveIdx,
                                        bool vanHealthFull, ToolsDone done)
{
    if (PlayerProfile* profile = PlayerProfile::instance())
    {
        profile->RequestToolsSpin(hordeId, waveIdx, vanHealthFull, Hand(std::move(done)));
        return;
    }
    // The early return above keeps this from running as well, so the callback gets one answer from
    // this method.
    done("no profile", {});
}

void InRunProfileLink::RequestToolRespin(std::int32_t chapterId, const std::string& hordeId,
                                         std::int32_t waveIdx, bool vanHealthFull, ToolsDone done)
{
    if (PlayerProfile* profile = PlayerProfile::instance())
    {
        profile->RequestToolRespin(chapterId, hordeId, waveIdx, vanHealthFull,
                                   Hand(std::move(done)));
        return;
    }
    done("no profile", {});
}

void InRunProfileLink::RequestToolRespinViaAd(const std::string& hordeId, std::int32_t waveIdx,
                                              bool vanHealthFull, ToolsDone done)
{
    if (PlayerProfile* profile = PlayerProfile::instance())
    {
        profile->RequestToolRespinViaAd(hordeId, waveIdx, vanHealthFull, Hand(std::move(done)));
        return;
    }
    done("no profile", {});
}

bool InRunProfileLink::canRespinTools() const
{
    const PlayerProfile* profile = PlayerProfile::instance();
    return profile != nullptr && profile->canRespinTools;
}

void InRunProfileLink::ConfirmToolChoice(std::int32_t chapterId, std::int32_t choiceIdx,
                                         bool wantsUpgrade, bool viaCash, Done done)
{
    if (PlayerProfile* profile = PlayerProfile::instance())
    {
        profile->ConfirmToolChoice(chapterId, choiceIdx, wantsUpgrade, viaCash, std::move(done));
        return;
    }
    done(false);
}

std::vector<FE::InRunProfile::Segment> InRunProfileLink::WheelSegments(
    const std::any& wheelDef) const
{
    std::vector<Segment> out;
    // The pointer form of any_cast gives null for an empty or foreign value instead of throwing,
    // and the loop tests that null before it asks for the count.
    const auto* wheel = std::any_cast<PlayerProfile::WheelDefinition>(&wheelDef);
    for (std::int32_t i = 0; wheel != nullptr && i < wheel->GetSegmentCount(); ++i)
    {
        const PlayerProfile::SegmentPtr s = wheel->GetSegmentByIndex(i);
        if (s == nullptr)
        {
            // A null segment is left out, so an entry's position in the result can be lower than
            // its index on the wheel. The id is carried over unchanged.
            continue;
        }
        Segment segment;
        segment.id = s->Id();
        segment.weight = s->Weight();
        // The cast carries the bare number across, so both enums must give cash, gold and tool the
        // same values.
        segment.type = static_cast<Segment::Type>(s->Type());
        if (s->Type() == PlayerProfile::SegmentDefinition::SegmentType::Tool)
        {
            // A tool segment gets only its tool id and the other types only an amount; the field
            // not set keeps its default.
            segment.toolId = s->ToolId();
        }
        else
        {
            segment.amount = s->Amount();
        }
        out.push_back(std::move(segment));
    }
    return out;
}

void InRunProfileLink::RequestWheelRespin(const std::string& respinType,
                                          std::function<void(std::int32_t selected)> done)
{
    if (PlayerProfile* profile = PlayerProfile::instance())
    {
        profile->RequestWheelRespin(respinType, std::move(done));
        return;
    }
    // A respin otherwise answers with the selected segment, so -1 stands for a failed request.
    done(-1);
}

bool InRunProfileLink::canRespinWheel() const
{
    const PlayerProfile* profile = PlayerProfile::instance();
    return profile != nullptr && profile->canRespinWheel;
}

void InRunProfileLink::PayForContinue(bool withGold, std::int32_t chapterId, Done done)
{
    PlayerProfile* profile = PlayerProfile::instance();
    // The payment needs the chapter itself, not its id, so an unknown id fails in the same way as
    // a missing profile and nothing is requested.
    const auto chapter = Constants::GetChapterById(chapterId);
    if (profile == nullptr || !chapter)
    {
        done(false);
        return;
    }
    profile->PayForContinue(
        withGold ? Constants::PaymentModel::Gold : Constants::PaymentModel::Cash, *chapter,
        std::move(done));
}

void InRunProfileLink::RequestDoubleCashBonusAtGameEnd(
    std::function<void(bool success, std::int32_t totalCash)> done)
{
    if (PlayerProfile* profile = PlayerProfile::instance())
    {
        profile->RequestDoubleCashBonusAtGameEnd(std::move(done));
        return;
    }
    done(false, 0);
}

std::int32_t InRunProfileLink::GetCurrentStarsForVanHp(bool completed) const
{
    const PlayerProfile* profile = PlayerProfile::instance();
    return profile != nullptr ? profile->GetCurrentStarsForVanHp(completed) : 0;
}

bool InRunProfileLink::HasDoubleCashEnabled() const
{
    const PlayerProfile* profile = PlayerProfile::instance();
    return profile != nullptr && profile->HasDoubleCashEnabled();
}

float InRunProfileLink::GetDoubleCashCurrentBonus() const
{
    const PlayerProfile* profile = PlayerProfile::instance();
    // The fallback here is 1, while the other numeric readings fall back to 0.
    return profile != nullptr ? profile->GetDoubleCashCurrentBonus() : 1.0f;
}

bool InRunProfileLink::IsZindleCampaignActive() const
{
    const PlayerProfile* profile = PlayerProfile::instance();
    // An absent id and an empty one both count as no campaign.
    return profile != nullptr && profile->zindleCampaignID && !profile->zindleCampaignID->empty();
}

bool InRunProfileLink::IsActiveZindleCampaignComplete() const
{
    // The campaign is tested first because ZindleTimeLeft gives 0 without a profile, which would
    // otherwise read as complete. Exactly 0 ms left already counts as complete.
    return IsZindleCampaignActive() && ZindleTimeLeft().count() <= 0;
}

std::chrono::milliseconds InRunProfileLink::ZindleTimeLeft() const
{
    const PlayerProfile* profile = PlayerProfile::instance();
    // The result is not held at zero: a completion time of 5000 read at 7000 gives -2000 ms.
    return std::chrono::milliseconds(
        profile != nullptr ? profile->zindleCompletionTime.ms() - Kv4::TimeHelper::now() : 0);
}

std::int64_t InRunProfileLink::cash() const
{
    const PlayerProfile* profile = PlayerProfile::instance();
    return profile != nullptr ? profile->cash : 0;
}

std::int32_t InRunProfileLink::gold() const
{
    const PlayerProfile* profile = PlayerProfile::instance();
    return profile != nullptr ? profile->gold : 0;
}

std::int32_t InRunProfileLink::level() const
{
    const PlayerProfile* profile = PlayerProfile::instance();
    return profile != nullptr ? profile->GetCurrentPlayerLevel() : 0;
}

bool InRunProfileLink::HasDisabledAds() const
{
    const PlayerProfile* profile = PlayerProfile::instance();
    return profile != nullptr && profile->HasDisabledAds();
}

void InRunProfileLink::ReportToolSelectionShown(std::int32_t chapter, std::int32_t wave,
                                                bool respin, const std::vector<Tool>& tools)
{
    // The hand keeps its order, because the report numbers the tools by their position.
    std::vector<std::pair<std::string, std::int32_t>> hand;
    for (const Tool& t : tools)
    {
        hand.emplace_back(t.id, t.level);
    }
    MetaAnalytics::ReportToolSelectionShown(chapter, wave, respin, hand);
}

void InRunProfileLink::ReportToolSelectionChoice(std::int32_t chapter, std::int32_t wave,
                                                 const Tool& tool)
{
    MetaAnalytics::ReportToolSelectionChoice(chapter, wave, tool.id, tool.level);
}

void InRunProfileLink::ReportToolSelectionUpgrade(std::int32_t chapter, std::int32_t wave,
                                                  bool upgraded, const Tool& tool)
{
    MetaAnalytics::ReportToolSelectionUpgrade(chapter, wave, upgraded, tool.id, tool.level);
}

void InRunProfileLink::ReportGetCurrency(const std::string& model, std::int32_t amount,
                                         const std::string& source)
{
    MetaAnalytics::ReportGetCurrency(model, amount, source);
}

void InRunProfileLink::Install()
{
    FE::InRunProfile::SetSource(&Link());
}
