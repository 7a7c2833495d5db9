// The Zindle prize campaign as the server keeps it: the commands that start, cancel, claim and
// redeem a campaign, and the questions the prize screens and the run ask.

#include <algorithm>

#include "foundation/Json.h"
#include "foundation/TimeHelper.h"
#include "meta/MetaAnalytics.h"
#include "meta/PlayerProfile.h"

namespace
{
// The error is dropped, so onDone means "the server has answered", not "the command succeeded". An
// empty onDone is allowed.
Kv4::Dataset::ResultCallback Done(std::function<void()> onDone)
{
    return [onDone = std::move(onDone)](const std::string&, const PlayerProfile::ResultMap&,
                                        const auto&)
    {
        if (onDone)
        {
            onDone();
        }
    };
}
}  // namespace

// The report goes out before the command, so analytics counts the attempt whatever the server
// replies. The other campaign commands with a report keep the same order.
void PlayerProfile::StartZindleCampaign(const std::string& campaignID, std::function<void()> onDone)
{
    MetaAnalytics::ReportStartZindleCampaign(campaignID);
    Send(
        "start zindle campaign",
        [campaignID](Kv4::Json& json) { json.Name("campaignID").Value(campaignID); },
        Done(std::move(onDone)));
}

// The id is used for the report alone; the command has no fields.
void PlayerProfile::CancelZindleCampaign(const std::string& campaignID,
                                         std::function<void()> onDone)
{
    MetaAnalytics::ReportCancelZindleCampaign(campaignID);
    Send(
        "cancel zindle campaign", [](Kv4::Json&) {}, Done(std::move(onDone)));
}

// Unlike the commands that use Done, this one passes the error on, so the caller can tell a
// refused claim. The reported id is empty when the profile has no current campaign.
void PlayerProfile::ClaimZindleCampaign(std::function<void(const std::string&)> onDone)
{
    MetaAnalytics::ReportClaimZindleCampaign(zindleCampaignID.value_or(""));
    Send(
        "claim zindle campaign", [](Kv4::Json&) {},
        [onDone = std::move(onDone)](const std::string& error, const ResultMap&, const auto&)
        {
            if (onDone)
            {
                onDone(error);
            }
        });
}

void PlayerProfile::RedeemZindleCampaign(const std::string& campaignID,
                                         const std::string& redemptionCode,
                                         std::function<void()> onDone)
{
    MetaAnalytics::ReportRedeemZindleCampaign(campaignID, redemptionCode);
    Send(
        "redeem zindle campaign",
        [campaignID](Kv4::Json& json) { json.Name("campaignID").Value(campaignID); },
        Done(std::move(onDone)));
}

// Nobody waits for this reply; Done accepts the null callback and does nothing with it.
void PlayerProfile::ReportSeenZindleCampaignPopup()
{
    Send(
        "saw zindle promo", [](Kv4::Json&) {}, Done(nullptr));
}

// The result points into zindleCampaigns, so it must not be kept beyond the life of that entry.
const PlayerProfile::ZindleCampaign* PlayerProfile::GetZindleCampaign(
    const std::string& campaignID) const
{
    if (campaignID.empty())
    {
        return nullptr;
    }
    const auto it = zindleCampaigns.find(campaignID);
    return it == zindleCampaigns.end() ? nullptr : &it->second;
}

// A campaign is active while its id is current and zindleCampaigns holds no record of it. The
// first test must stay first, because it guards the dereference of the optional id.
bool PlayerProfile::IsZindleCampaignActive() const
{
    return inZindleCampaign() && GetZindleCampaign(*zindleCampaignID) == nullptr;
}

// Reaching the completion time exactly already counts as complete.
bool PlayerProfile::IsActiveZindleCampaignComplete() const
{
    return inZindleCampaign() && !(zindleCompletionTime > Kv4::TimeHelper::nowDT());
}

bool PlayerProfile::HaveUnredeemedZindleLoot() const
{
    return GetUnredeemedZindle() != nullptr;
}

// zindleCampaignOrder decides which campaign wins when several are unredeemed; an id without a
// record is skipped.
const PlayerProfile::ZindleCampaign* PlayerProfile::GetUnredeemedZindle() const
{
    for (const std::string& id : zindleCampaignOrder)
    {
        const ZindleCampaign* campaign = GetZindleCampaign(id);
        if (campaign != nullptr && !campaign->redeemed)
        {
            return campaign;
        }
    }
    return nullptr;
}
