// The prize-campaign client against a loopback HTTPS service: the request bodies per endpoint,
// the records built from the replies, one request at a time, and the failures it logs.

#include "commerce/PrizeFixture.h"

#include "platform/device/Device.h"

namespace
{
using QuorvaneLumettaSDK::CampaignPtr;
using QuorvaneLumettaSDK::HistoryList;
using QuorvaneLumettaSDK::LumettaConnect;
using QuorvaneLumettaSDK::RewardPtr;

// Checks the prize-campaign client from the request it sends to the record, error and message it
// hands to the callback. The fixture's service answers, either with its own campaign or through a
// handler that a test puts in place, and keeps the requests so that their bodies can be read
// afterwards. A call returns before its answer is there, so tests run Settle until the callback
// has set a flag. The client takes one request at a time, and that busy state shapes both the
// refusal test and the recovery after a failure.
class LumettaConnectTest : public TestSupport::PrizeFixture
{
protected:
    // The done flag is separate because a null campaign is also a possible answer and cannot show
    // whether the callback has run.
    struct CampaignAnswer
    {
        bool done = false;
        CampaignPtr campaign;
        Error error = Error::NoError;
        std::string message;
    };
    // The callback writes through a reference, so the answer must stay alive until the request has
    // finished; the tests declare it before the call and settle before they leave.
    LumettaConnect::OnRequestCampaignCompleted Into(CampaignAnswer& a)
    {
        return [&a](CampaignPtr c, Error e, const std::string& m) {
            a = CampaignAnswer{true, std::move(c), e, m};
        };
    }
    // Tells a missing member from an empty one: an empty string comes back as "", while an absent
    // member or one that is not a string gives "<absent>".
    std::string Text(const Json::Value& body, const char* name)
    {
        const Json::Value* v = body.Find(name);
        return v != nullptr && v->GetString() != nullptr ? *v->GetString() : "<absent>";
    }
    Net::HttpResponse Json200(const std::string& body)
    {
        return Net::HttpResponse{200, "application/json", body};
    }
};

TEST_F(LumettaConnectTest, CampaignBodyFollowsTheEndpointAndTheCampaignRecordIsRead)
{
    // The advertising id is emptied so that the body shows what is sent without one, and the
    // platform is given a capital letter to show that it goes out in lower case.
    Device::Facts facts = Device::DetectedFacts();
    facts.advertisingId.clear();
    facts.deviceModel = "Pixel 9";
    facts.platformName = "Android";
    Device::SetFacts(facts);
    Client& client = MakeClient();
    // The facts are reset before the first request, yet its body still says "Pixel 9": the client
    // read the device when it was made.
    Device::ResetFacts();

    CampaignAnswer staging;
    client.RequestCampaign("123_0", Into(staging), "DE");
    ASSERT_TRUE(Settle([&] { return staging.done; }));
    ASSERT_TRUE(staging.campaign);
    EXPECT_EQ(staging.error, Error::NoError);
    EXPECT_EQ(staging.message, "SUCCESS");
    EXPECT_EQ(staging.campaign->id, "zindle_docks_01");
    EXPECT_EQ(staging.campaign->campaignName, "Dockside Prize Drop");
    EXPECT_FALSE(staging.campaign->termsAndConditions.empty());
    // 2026-01-01T00:00:00Z in 100 ns ticks since 0001-01-01.
    EXPECT_EQ(staging.campaign->start, 639028224000000000);
    EXPECT_EQ(client._currentCampaign, staging.campaign);

    // The same client switches over; the environment decides the key and whether a country is
    // sent, from the next request on.
    client.SetEnvironment(LumettaConnect::LumettaEnvironment::Production);
    CampaignAnswer production;
    // An empty country does not overwrite the one given before, so _testCountryCode still holds
    // "DE" below.
    client.RequestCampaign("123_0", Into(production), "");
    ASSERT_TRUE(Settle([&] { return production.done; }));

    // Bodies are numbered in the order of sending: 0 is the staging request and 1 the production
    // one.
    const Json::Value test = Body(0);
    EXPECT_EQ(Text(test, "user_id"), "123_0");
    EXPECT_EQ(Text(test, "model"), "Pixel 9");
    EXPECT_EQ(Text(test, "platform"), "android");
    EXPECT_EQ(Text(test, "key"), "cmp-test-5d1c7a");
    EXPECT_EQ(Text(test, "advertising_id"), "");  // before the id has arrived
    EXPECT_EQ(Text(test, "sdk_version"), "1.1");
    EXPECT_EQ(Text(test, "country"), "DE");
    const Json::Value live = Body(1);
    EXPECT_EQ(Text(live, "key"), "cmp-live-2f80e3");
    EXPECT_EQ(Text(live, "country"), "<absent>");  // kept, but only the staging endpoint gets it
    EXPECT_EQ(client._testCountryCode, "DE");
    ASSERT_EQ(Requests().size(), 2u);
    EXPECT_EQ(Requests()[0].target, "/prize_distribution/holdout/prize_campaign");
    EXPECT_EQ(*Requests()[0].Header("Content-Type"), "application/json");
}

TEST_F(LumettaConnectTest, ASecondRequestInTheSameFrameIsAnsweredBusyAndItsSlotIsCleared)
{
    Client& client = MakeClient();
    CampaignAnswer first;
    // This first request fills _currentCampaign, so that its being empty further down shows it was
    // cleared and not merely never set.
    client.RequestCampaign("u_0", Into(first), "");
    ASSERT_TRUE(Settle([&] { return first.done; }));
    ASSERT_TRUE(client._currentCampaign);

    CampaignAnswer again;
    bool historyCalled = false;
    Error historyError = Error::NoError;
    // A history is put in by hand for the same reason: the refused call has to empty it, and
    // without a value here the check could not fail.
    client._rewardHistory = std::make_shared<std::vector<QuorvaneLumettaSDK::HistoryPtr>>();
    // Left unanswered on purpose: no frame runs before the next call, which therefore finds the
    // client busy.
    client.RequestCampaign("u_0", Into(again), "");
    client.RequestCampaignHistory("u_0",
                                  [&](HistoryList list, Error e, const std::string& m)
                                  {
                                      historyCalled = true;
                                      historyError = e;
                                      EXPECT_FALSE(list);
                                      EXPECT_EQ(m, "");
                                  });
    EXPECT_TRUE(historyCalled);  // at once, inside the call
    EXPECT_EQ(historyError, Error::BusyTryAgain);
    EXPECT_FALSE(client._rewardHistory);
    // Starting a new campaign request drops the old campaign at once, so until the answer arrives
    // there is none to read.
    EXPECT_FALSE(client._currentCampaign);
    // The refusal leaves the running request alone; the client stays active until that one has its
    // answer.
    EXPECT_TRUE(client.networkActive());
    ASSERT_TRUE(Settle([&] { return again.done; }));
    EXPECT_FALSE(client.networkActive());
    // Checked after the first request has finished, which shows that the refused one was dropped
    // and not put off until later.
    EXPECT_EQ(CountTarget("prize_history"), 0u);
}

TEST_F(LumettaConnectTest, RepliesWithoutDataOrSuccessGiveTheirMessage)
{
    struct Case
    {
        const char* route;
        std::string reply;
        bool record;
        Error error;
    };
    // The record and the error are independent. A campaign reply with empty or null data gives no
    // record but also no error, an empty history is an error, and a claim whose message is not
    // SUCCESS gives an error together with a record. A caller has to look at both.
    const Case cases[] = {
        {"prize_campaign", R"({"message":"NO_CAMPAIGN","data":{}})", false, Error::NoError},
        {"prize_campaign", R"({"message":"LATER","data":null})", false, Error::NoError},
        {"prize_history", R"({"message":"NO_HISTORY","data":[]})", false, Error::GetHistoryError},
        {"prize", R"({"message":"ALREADY","data":{"redemption_code":"X1"}})", true,
         Error::ClaimCampaignError},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reply);
        // The handler refers to the current row, and a new one is set in each round before the
        // client is made.
        handler_ = [&](const Net::HttpRequest&) { return Json200(c.reply); };
        Client& client = MakeClient();
        bool done = false;
        bool record = false;
        // Starts at a value that no row expects, so an error the callback failed to pass on would
        // show up.
        Error error = Error::BusyTryAgain;
        std::string message;
        // The three calls have callbacks of different types; each passes its result through here
        // as a yes or no, so the checks below serve all of them.
        const auto note = [&](bool got, Error e, const std::string& m)
        {
            done = true;
            record = got;
            error = e;
            message = m;
        };
        const std::string route = c.route;
        if (route == "prize_campaign")
        {
            client.RequestCampaign(
                "u_0",
                [&](CampaignPtr p, Error e, const std::string& m) { note(p != nullptr, e, m); },
                "");
        }
        else if (route == "prize_history")
        {
            client.RequestCampaignHistory("u_0", [&](HistoryList p, Error e, const std::string& m)
                                          { note(p != nullptr, e, m); });
        }
        else
        {
            client.ClaimCampaignPrize("u_0", nullptr,
                                      [&](RewardPtr p, Error e, const std::string& m)
                                      { note(p != nullptr, e, m); });
        }
        ASSERT_TRUE(Settle([&] { return done; }));
        EXPECT_EQ(record, c.record);
        EXPECT_EQ(error, c.error);
        // GetString() returns a pointer to the string, so [0] is the whole message and not its
        // first letter.
        EXPECT_EQ(message, Json::Parse(c.reply)->Find("message")->GetString()[0]);
        // The client's object is destroyed and a frame is run, so that the next row starts with a
        // client of its own.
        Engine::Destroy(client.gameObject());
        Engine::World::Step();
    }
}

TEST_F(LumettaConnectTest, HistoryEntriesComeInReplyOrder)
{
    // The second entry has a date that cannot be read and the third has neither code nor date, to
    // show that gaps in an entry do not cost its place in the list.
    handler_ = [&](const Net::HttpRequest&)
    {
        return Json200(R"({"message":"SUCCESS","data":[
            {"code":"A","campaign_name":"One","claim_timestamp":"2026-02-01T10:00:00Z"},
            {"code":"B","campaign_name":"Two","claim_timestamp":"not a date"},
            {"code":"C","campaign_name":"Three","redemption_url":"https://x.example/r"}]})");
    };
    Client& client = MakeClient();
    HistoryList got;
    bool done = false;
    client.RequestCampaignHistory("u_0",
                                  [&](HistoryList list, Error e, const std::string&)
                                  {
                                      EXPECT_EQ(e, Error::NoError);
                                      // The list is shared, so keeping this pointer lets the
                                      // entries be read after the callback has returned.
                                      got = list;
                                      done = true;
                                  });
    ASSERT_TRUE(Settle([&] { return done; }));
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 3u);
    EXPECT_EQ((*got)[0]->redemptionCode, "A");
    EXPECT_EQ((*got)[1]->campaignName, "Two");
    EXPECT_EQ((*got)[2]->redemptionURL, "https://x.example/r");
    EXPECT_GT((*got)[0]->claimTimestamp, 0);
    // An unreadable date becomes 0 and the rest of the entry is kept.
    EXPECT_EQ((*got)[1]->claimTimestamp, 0);
}

TEST_F(LumettaConnectTest, AFailedClaimLogsTheStatusAndBodyWithoutTheKey)
{
    handler_ = [](const Net::HttpRequest&) {
        return Net::HttpResponse{500, "text/plain", "it broke"};
    };
    Client& client = MakeClient();
    bool done = false;
    Error error = Error::NoError;
    std::string message;
    // With no campaign given, the request is still sent, with an empty campaign_id, as the logged
    // JSON shows.
    client.ClaimCampaignPrize("u_0", nullptr,
                              [&](RewardPtr reward, Error e, const std::string& m)
                              {
                                  EXPECT_FALSE(reward);
                                  error = e;
                                  message = m;
                                  done = true;
                              });
    ASSERT_TRUE(Settle([&] { return done; }));
    EXPECT_EQ(error, Error::ClaimCampaignError);
    // On an HTTP failure the reply's body, plain text here, becomes the message as it stands.
    EXPECT_EQ(message, "it broke");
    // The log holds the status, the reply and the request's JSON, with the key's value replaced by
    // "***" while its name stays.
    EXPECT_TRUE(console.Contains(Engine::LogLevel::Error,
                                 "LumettaConnect: Failed to claim campaign. Error -> HTTP: 500 it "
                                 "broke  JSON -> {\"user_id\":\"u_0\",\"campaign_id\":\"\","
                                 "\"key\":\"***\",\"sdk_version\":\"1.1\"}"));
    // Goes through the whole captured log, since the key could also turn up in a line other than
    // the one just matched.
    for (const std::string& line : console.Texts())
    {
        EXPECT_EQ(line.find("rdm-test"), std::string::npos) << line;
    }
}

TEST_F(LumettaConnectTest, RedeemingCopiesTheCodeAndOpensOnlyAWebAddress)
{
    Device::ClearOpenedURLs();
    // Only http and https addresses are opened; a file path, an intent or an empty address opens
    // nothing.
    const struct
    {
        const char* url;
        bool opened;
    } cases[] = {{"https://prizes.example.com/r", true},
                 {"http://prizes.example.com/r", true},
                 {"file:///etc/passwd", false},
                 {"intent://x#Intent;end", false},
                 {"", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.url);
        // Cleared in each round, so the count of 0 or 1 belongs to this address alone.
        Device::ClearOpenedURLs();
        Client::InternalRedeemPrizeCode(c.url, "CODE7");
        EXPECT_EQ(Device::ClipboardText(), "CODE7");
        EXPECT_EQ(Device::OpenedURLs().size(), c.opened ? 1u : 0u);
    }
    // The list of opened addresses is kept by Device and not by the fixture, so it is left empty
    // for whatever runs next.
    Device::ClearOpenedURLs();
}

TEST_F(LumettaConnectTest, AStoppedServiceIsReportedAndARestartedOneAnswersAgain)
{
    Client& client = MakeClient();
    // The client is made while the service still runs, so it is the request that fails and not the
    // setting up.
    StopService();
    CampaignAnswer down;
    client.RequestCampaign("u_0", Into(down), "");
    ASSERT_TRUE(Settle([&] { return down.done; }));
    EXPECT_FALSE(down.campaign);
    EXPECT_EQ(down.error, Error::GetCampaignError);
    // There was no HTTP reply, so the log names NetworkError where a status and body would
    // otherwise stand.
    EXPECT_TRUE(console.Contains(Engine::LogLevel::Error,
                                 "LumettaConnect: Failed to get campaign. Error -> NetworkError"));

    StartService();
    CampaignAnswer up;
    // The same client asks again. This works only because the failed request also ended the busy
    // state; otherwise the answer would be BusyTryAgain with no campaign.
    client.RequestCampaign("u_0", Into(up), "");
    ASSERT_TRUE(Settle([&] { return up.done; }));
    ASSERT_TRUE(up.campaign);
    EXPECT_EQ(up.campaign->id, "zindle_docks_01");
}

}  // namespace
