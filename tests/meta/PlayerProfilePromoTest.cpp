// Promo codes from deep links against the stand-in server, and the review request.

#include <gtest/gtest.h>

#include <string>

#include "commerce/DeepLinkHandler.h"
#include "meta/MetaAnalytics.h"
#include "meta/PlayerProfile.h"
#include "meta/ProfileServerFixture.h"
#include "platform/prefs/Prefs.h"

namespace
{
class PlayerProfilePromoTest : public TestSupport::ProfileServerFixture
{
protected:
    void SetUp() override
    {
        ProfileServerFixture::SetUp();
        // The fixture's server starts from default settings; the codes are read at each redeem.
        const_cast<HoldoutServer::ServerSettings&>(core_->settings()).promoCodes =
            "WELCOME:gold=10,cash=500;OTHER:gold=1";
        Prefs::DeleteKey("deeplinkstatus");
        Kv4::DeepLinkHandler::ResetPromoData();
        Kv4::DeepLinkHandler::InstallProfileHooks();
    }

    std::int64_t kills_ = 0;

    // Stores a link and runs until the profile has written an outcome for it.
    std::string Redeem(PlayerProfile& p, const std::string& code)
    {
        Prefs::DeleteKey("deeplinkstatus");
        MetaAnalytics::DeepLinkHandler().OnDeepLinkEvent(
            R"({"af_ostrel_action":"PROMO","af_ostrel_param1":")" + code + "\"}");
        // Any update of the record runs the profile's check.
        EXPECT_TRUE(records_->EditRecord(p.publicID(), [this](HoldoutServer::RecordEdit& r)
                                         { r.Set("stats", "kills", Json::Value(++kills_)); }));
        EXPECT_TRUE(RunUntil([&p]
                             { return !p._redeemingPromoCode && !PlayerProfile::GetDeepLinkStatus().empty(); }));
        EXPECT_FALSE(Kv4::DeepLinkHandler::GetPromoData());
        return PlayerProfile::GetDeepLinkStatus();
    }
};

TEST_F(PlayerProfilePromoTest, LinkRedeemsOnceAndGiftIsClaimed)
{
    PlayerProfile& p = StartClient();
    EXPECT_EQ(Redeem(p, "WELCOME"), "CODE-OK");
    ASSERT_EQ(p.PromoCodeMessages.size(), 1u);

    // With the gift unclaimed, a new link waits.
    MetaAnalytics::DeepLinkHandler().OnDeepLinkEvent(
        R"({"af_ostrel_action":"promo","af_ostrel_param1":"OTHER","af_ostrel_param2":"x"})");
    RunUntil([] { return false; }, 3);
    EXPECT_TRUE(Kv4::DeepLinkHandler::GetPromoData());
    Kv4::DeepLinkHandler::ResetPromoData();

    const std::int32_t gold = p.gold;
    bool done = false;
    std::int32_t gotGold = 0, gotCash = 0;
    p.ClaimAllPromoItems("WELCOME", [&](const std::string&, std::int32_t g, std::int32_t c,
                                        const auto&) { done = true, gotGold = g, gotCash = c; });
    ASSERT_TRUE(RunUntil([&] { return done; }));
    EXPECT_EQ(gotGold, 10);
    EXPECT_EQ(gotCash, 500);
    EXPECT_EQ(p.gold, gold + 10);

    // A used code and an unknown one are refused, and the link is not tried again.
    EXPECT_EQ(Redeem(p, "WELCOME"), "CODE-USED");
    EXPECT_EQ(Redeem(p, "NOPE"), "CODE-UNKNOWN");
    EXPECT_TRUE(p.PromoCodeMessages.empty());
    EXPECT_EQ(p.gold, gold + 10);
}

TEST_F(PlayerProfilePromoTest, ReviewAnswerDeletesRequestsAndUpgradeSeenSendsOnce)
{
    PlayerProfile& p = StartClient();
    const auto applied = records_->commandsApplied();
    p.SetUpgradePopupSeen();
    EXPECT_FALSE(p.RequestReview());
    p.OnAcknowledgedReviewRequest(false);
    ASSERT_TRUE(RunUntil([&] { return records_->commandsApplied() == applied + 1; }));
    const auto stored = records_->ReadCell(p.publicID(), "profile", "reviewAgreed");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->GetInt64(), 0);
}

}  // namespace
