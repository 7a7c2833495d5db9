// Install-attribution links: the first-launch count of conversion data, the values of a whole
// link, the promo and followers actions, and a promo link redeemed on the profile's next sync.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commerce/DeepLinkHandler.h"
#include "meta/MetaAnalytics.h"
#include "meta/ProfileServerFixture.h"
#include "platform/prefs/Prefs.h"

namespace
{
using Kv4::DeepLinkHandler;

// Feeds attribution data to the deep link handler as JSON text and checks what it stores and
// reports. OnConversionData counts launches in the prefs, while OnDeepLinkEvent acts at once on a
// link or on ready values. A promo action leaves its code in the prefs, where it waits until the
// profile's next sync redeems it. The fixture's own handler_ passes each action it takes to
// events_; the last test uses the reporter's handler instead, so it looks at the profile and the
// analytics queue.
class DeepLinkHandlerTest : public TestSupport::ProfileServerFixture
{
protected:
    void SetUp() override
    {
        ProfileServerFixture::SetUp();
        handler_.OnEventReceived = [this](const std::string& action) { events_.push_back(action); };
    }
    // Puts both values into the JSON as they are, without escaping, so they must hold no quotes or
    // backslashes. An empty code still gives an af_ostrel_param1, only an empty one.
    static std::string Promo(std::string code, std::string extra = "")
    {
        return R"({"af_ostrel_action":"promo","af_ostrel_param1":")" + code +
               R"(","af_ostrel_param2":")" + extra + R"("})";
    }

    DeepLinkHandler handler_;
    std::vector<std::string> events_;
};

TEST_F(DeepLinkHandlerTest, OrganicConversionDataCountsThreeLaunchesAnAttributedOneAtOnce)
{
    const std::string organic =
        R"({"af_status":"Organic","af_ostrel_action":"promo","af_ostrel_param1":"A"})";
    for (int launch = 1; launch <= 4; ++launch)
    {
        handler_.OnConversionData(organic);
        // The count runs 1, 2, 3 and stays at 3 on the fourth launch.
        EXPECT_EQ(Prefs::GetInt("afdeeplink:firstlaunch", 0), std::min(launch, 3));
    }
    EXPECT_EQ(events_.size(), 3u);  // the fourth is ignored

    // Without the key the next data is treated as a first launch again.
    Prefs::DeleteKey("afdeeplink:firstlaunch");
    events_.clear();
    handler_.OnConversionData(R"({"af_status":"Non-organic","af_ostrel_action":"followers",)"
                              R"("af_ostrel_param1":"friend-7"})");
    // An attributed install goes straight to 3, the limit that organic launches reach one at a
    // time.
    EXPECT_EQ(Prefs::GetInt("afdeeplink:firstlaunch", 0), 3);
    handler_.OnConversionData(R"({"af_status":"Organic"})");
    EXPECT_EQ(events_, std::vector<std::string>{"followers"});
}

TEST_F(DeepLinkHandlerTest, AWholeLinkGivesItsValuesAsTheyStand)
{
    // A value runs to the next ampersand and is not decoded: SAVE%2010 keeps its %20, from=mail
    // keeps its equals sign, and the x after the last ampersand is dropped.
    const DeepLinkHandler::DeepLinkData d =
        DeepLinkHandler::DeepLinkLongData{
            "https://go.example/x?pid=a&c=spring&af_ostrel_action=PROMO&af_ostrel_param1=SAVE%2010"
            "&af_ostrel_param2=from=mail&x"}
            .ExtractDeepLinkData();
    EXPECT_EQ(d.c, "spring");
    // The link's single c parameter fills both c and campaign.
    EXPECT_EQ(d.campaign, "spring");
    EXPECT_EQ(d.af_ostrel_action, "PROMO");
    EXPECT_EQ(d.af_ostrel_param1, "SAVE%2010");
    EXPECT_EQ(d.af_ostrel_param2, "from=mail");
    // At the end of the link the value runs to its end.
    EXPECT_EQ(DeepLinkHandler::DeepLinkLongData{"x?af_ostrel_param2=tail=1"}
                  .ExtractDeepLinkData()
                  .af_ostrel_param2,
              "tail=1");

    handler_.OnDeepLinkEvent(R"({"link":"x?af_ostrel_action=PROMO&af_ostrel_param1=LINKED"})");
    // The link says PROMO and the event says promo, so the action is matched without regard to
    // case.
    EXPECT_EQ(events_, std::vector<std::string>{"promo"});
    ASSERT_TRUE(DeepLinkHandler::GetPromoData());
    EXPECT_EQ(DeepLinkHandler::GetPromoData()->code, "LINKED");
}

TEST_F(DeepLinkHandlerTest, APromoLinkIsStoredReplacedAndNeedsACode)
{
    handler_.OnDeepLinkEvent(Promo("FIRST", "a"));
    handler_.OnDeepLinkEvent(Promo("SECOND", "b"));
    // One key holds one promo, so the later link replaces the earlier; the second parameter is
    // kept as extraData.
    EXPECT_EQ(Prefs::GetString("afdeeplink:promo"), R"({"code":"SECOND","extraData":"b"})");
    handler_.OnDeepLinkEvent(Promo(""));
    EXPECT_TRUE(console_.ContainsError("the code is missing"));
    EXPECT_EQ(DeepLinkHandler::GetPromoData()->code, "SECOND");
    // Malformed data changes nothing.
    handler_.OnDeepLinkEvent("[1,2]");
    // The line before is valid JSON but not an object, while this one does not parse at all.
    handler_.OnDeepLinkEvent("{not json");
    EXPECT_EQ(DeepLinkHandler::GetPromoData()->code, "SECOND");
}

TEST_F(DeepLinkHandlerTest, APromoLinkFromTheReportersHandlerIsRedeemedOnTheNextSync)
{
    // settings() gives a const reference, so the cast is what lets the test add a code to the
    // running server. It is added before the client starts.
    const_cast<HoldoutServer::ServerSettings&>(core_->settings()).promoCodes = "WELCOME:gold=10";
    DeepLinkHandler::InstallProfileHooks();
    PlayerProfile& profile = StartClient();
    MetaAnalytics::DeepLinkHandler().OnDeepLinkEvent(Promo("WELCOME"));
    // The next update of the record the profile sees runs its check.
    ASSERT_TRUE(records_->EditRecord(profile.publicID(), [](HoldoutServer::RecordEdit& r)
                                     { r.Set("stats", "kills", Json::Value(1)); }));
    // The kills edit has nothing to do with the promo; it only causes an update. Any status ends
    // this wait, and the next line checks which one came.
    ASSERT_TRUE(RunUntil([] { return !PlayerProfile::GetDeepLinkStatus().empty(); }));
    EXPECT_EQ(PlayerProfile::GetDeepLinkStatus(), "CODE-OK");
    // The stored promo is gone after redemption, so a later sync has nothing to redeem again.
    EXPECT_FALSE(DeepLinkHandler::GetPromoData());
    EXPECT_EQ(profile.PromoCodeMessages.size(), 1u);
    // The redemption was reported.
    bool reported = false;
    // Looks in the queue because the analytics service is not started here, so events stay
    // waiting. Others may be queued as well, so any position will do.
    for (const Analytics::Event& e : MetaAnalytics::queued())
    {
        reported = reported || e.name == "promoCodeRedeem";
    }
    EXPECT_TRUE(reported);
}

}  // namespace
