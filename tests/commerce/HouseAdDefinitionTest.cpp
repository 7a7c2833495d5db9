// House adverts against the stand-in server on its clock: the definitions follow the "ha2"
// sections, their attributes, and active state, timers and priority time follow the counters
// the server keeps as the clock moves on.

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "commerce/HouseAdDefinition.h"
#include "foundation/TimeHelper.h"
#include "meta/ProfileServerFixture.h"

namespace
{
using namespace std::chrono_literals;

// Runs house adverts from the server's record to the client's profile and back. A test edits an
// "ha2_" section of the user's record, lets frames run so the change arrives, then looks the
// advert up by its id in the profile's HouseAds map. Reports of a showing, a sighting or a
// conversion go the other way, and their counters are read only after more frames have run. Time
// moves by shifting the server's clock and syncing, so remaining times are compared with some
// slack where the frames themselves take time.
Json::Value Attr(const char* id, Json::Value value)
{
    Json::Value attr = Json::Value::MakeObject();
    attr.Set("id", Json::Value(id));
    attr.Set("value", std::move(value));
    return attr;
}

class HouseAdDefinitionTest : public TestSupport::ProfileServerFixture
{
protected:
    // The hooks go in before the client starts, so that they are already in place when the first
    // profile arrives.
    void SetUp() override
    {
        ProfileServerFixture::SetUp();
        FollowFramesOnServerClock();
        HouseAdLink::InstallProfileHooks();
        profile_ = &StartClient();
    }

    // Changes the record and runs a second so that the client sees the change. A failed
    // ASSERT_TRUE here returns from this helper only; the test that called it carries on.
    void Edit(const std::function<void(HoldoutServer::RecordEdit&)>& edit)
    {
        ASSERT_TRUE(records_->EditRecord(user_->uniqueId, edit));
        RunFor(1);
    }
    // The server's clock moves on; a sync brings the client's clock along.
    void Wait(std::chrono::seconds s)
    {
        // The jump is added to those made before: Wait(1000s) and then Wait(4400s) leave the clock
        // 5400000 ms ahead.
        jumpMs_ += std::chrono::milliseconds(s).count();
        user_->Sync();
        RunFor(1);
    }
    // An offer of 1.5 hours from its first showing.
    void AddTimedOffer(int id)
    {
        Edit(
            [id](HoldoutServer::RecordEdit& r)
            {
                const std::string name = "ha2_" + std::to_string(id);
                Json::Value cond = Json::Value::MakeObject();
                // The period is text holding a decimal number of hours: "1.5" gives 1.5 * 3600 =
                // 5400 seconds.
                cond.Set("hours_lt", Json::Value("1.5"));
                Json::Value actions = Json::Value::MakeObject();
                actions.Set("screen", Json::Value("store/gold/gold_2"));
                Json::Value attrs = Json::Value::MakeArray();
                attrs.Append(Attr("priorityTime", Json::Value(30)));
                attrs.Append(Attr("savings", Json::Value(25)));
                attrs.Append(Attr("role", Json::Value("SNIPER")));
                attrs.Append(Attr("displayTime", Json::Value(2.5)));
                attrs.Append(Attr("text", Json::Value("store_text/offer")));
                r.Set(name, "cond", std::move(cond));
                r.Set(name, "actions", std::move(actions));
                r.Set(name, "attrs", std::move(attrs));
                r.Set(name, "imageurl", Json::Value("https://cdn.example/offer.png"));
                // Zero in these three fields sets no limit: the advert is active with no start, no
                // end and no cap on sightings, so a test can turn on one limit at a time.
                r.Set(name, "fromts", Json::Value(0));
                r.Set(name, "tots", Json::Value(0));
                r.Set(name, "timesToShow", Json::Value(0));
            });
    }
    HouseAdDefinition& Ad(int id)
    {
        const auto it = profile_->HouseAds.find(id);
        EXPECT_NE(it, profile_->HouseAds.end());
        return *it->second;
    }

    PlayerProfile* profile_ = nullptr;
};

TEST_F(HouseAdDefinitionTest, AnAdvertSectionBuildsItsDefinitionAndItsDeletionRemovesIt)
{
    AddTimedOffer(7);
    ASSERT_EQ(profile_->HouseAds.size(), 1u);
    const HouseAdDefinition& ad = Ad(7);
    EXPECT_EQ(ad.id, 7);
    // Attribute values change unit on the way in: a priority time of 30 seconds is held as 30000
    // ms, and savings of 25 percent as the fraction 0.25.
    EXPECT_EQ(ad.priorityTime, 30000);
    EXPECT_FLOAT_EQ(ad.savings, 0.25f);
    EXPECT_EQ(ad.role, GameRole::Sniper);
    EXPECT_FLOAT_EQ(ad.displayTime, 2.5f);
    EXPECT_EQ(ad.text, "store_text/offer");
    // AddTimedOffer sends no "maxConversions", so the limit stays at the largest 32-bit signed
    // integer, in effect unlimited.
    EXPECT_EQ(ad.maxConversions, 2147483647);
    EXPECT_EQ(ad.conditions.at("hours_lt"), "1.5");
    EXPECT_EQ(ad.imageUrl, "https://cdn.example/offer.png");
    // A "screen" action that is not "iap_popup" sells no store item.
    EXPECT_EQ(ad.SKU(), nullptr);
    // Never shown: time limited, the whole period left, all its priority.
    EXPECT_TRUE(ad.IsTimeLimited());
    EXPECT_EQ(ad.TimerRemaining(), 5400s);
    EXPECT_EQ(ad.remainingPriorityTime(), std::numeric_limits<std::int64_t>::max());
    EXPECT_TRUE(ad.active());

    // From here on only the map is looked at, because the entry that ad refers to has been taken
    // out of it.
    Edit([](HoldoutServer::RecordEdit& r) { r.DeleteSection("ha2_7"); });
    EXPECT_TRUE(profile_->HouseAds.empty());
}

TEST_F(HouseAdDefinitionTest, TimerAndPriorityFollowTheServersClockFromTheFirstShowing)
{
    AddTimedOffer(7);
    // The first showing is a report to the server. The second of frames after it lets the stamp
    // come back before firstShown() is read; until then there may be no stamp to compare with.
    Ad(7).UpdateFirstShown();
    RunFor(1);
    const std::int64_t shown = Ad(7).firstShown();
    ASSERT_GT(shown, 0);
    // Shown once, it is not reported as first shown again.
    Ad(7).UpdateFirstShown();
    RunFor(1);
    EXPECT_EQ(Ad(7).firstShown(), shown);

    Wait(1000s);
    const HouseAdDefinition& ad = Ad(7);
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(ad.TimerRemaining());
    // 5400 s less the 1000 s waited leaves 4400 s. The slack of 3 s takes in the frames run
    // between the showing and this reading.
    EXPECT_NEAR(static_cast<double>(left.count()), 4400.0, 3.0);
    EXPECT_TRUE(ad.active());
    // Priority time is not held at zero: 30000 ms less 1000000 ms gives about -970000 ms. The
    // advert stays active all the same, so running out of priority does not end an offer.
    EXPECT_NEAR(static_cast<double>(ad.remainingPriorityTime()), 30000.0 - 1000000.0, 3000.0);
    // The same value against its exact rule, first showing plus priority time minus now, with just
    // 1 ms of slack because no frame runs in between.
    EXPECT_NEAR(static_cast<double>(ad.remainingPriorityTime()),
                static_cast<double>(shown + 30000 - Kv4::TimeHelper::now()), 1.0);

    // 1000 s and 4400 s make up the whole 5400 s, and the frames run on top carry the clock past
    // the end. Unlike priority time, the timer then reads exactly zero and not a negative value.
    Wait(4400s);
    EXPECT_EQ(Ad(7).TimerRemaining(), 0ms);
    EXPECT_TRUE(Ad(7).IsTimerExpired());
    EXPECT_FALSE(Ad(7).active());
}

TEST_F(HouseAdDefinitionTest, SightingsWindowAndConversionsLimitTheAdvert)
{
    AddTimedOffer(7);
    Edit([](HoldoutServer::RecordEdit& r) { r.Set("ha2_7", "timesToShow", Json::Value(3)); });
    // The check comes before the sighting, so the advert is active at 0, 1 and 2 sightings and
    // ends when the count reaches the limit of 3.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(Ad(7).active()) << i;
        Ad(7).MarkAsSeen();
        RunFor(1);
    }
    EXPECT_EQ(Ad(7).timesSeen(), 3);
    EXPECT_FALSE(Ad(7).active());
    // The three sightings have already been made, yet a limit of 0 makes the advert active again:
    // zero means no cap, not a cap of none.
    Edit([](HoldoutServer::RecordEdit& r) { r.Set("ha2_7", "timesToShow", Json::Value(0)); });
    EXPECT_TRUE(Ad(7).active());

    // An end date in the past ends it; a start in the future has not begun it.
    const std::int64_t now = Kv4::TimeHelper::now();
    Edit([now](HoldoutServer::RecordEdit& r) { r.Set("ha2_7", "tots", Json::Value(now - 1000)); });
    EXPECT_FALSE(Ad(7).active());
    // The end date goes back to 0 in the same edit; otherwise the past end from the step before
    // would keep the advert inactive and the start date, one minute ahead, would prove nothing.
    Edit([now](HoldoutServer::RecordEdit& r)
         {
             r.Set("ha2_7", "tots", Json::Value(0));
             r.Set("ha2_7", "fromts", Json::Value(now + 60000));
         });
    EXPECT_FALSE(Ad(7).active());
    Edit([](HoldoutServer::RecordEdit& r) { r.Set("ha2_7", "fromts", Json::Value(0)); });

    // One conversion allowed: converted once, it is over.
    Edit(
        [](HoldoutServer::RecordEdit& r)
        {
            // Setting "attrs" replaces the whole list, so the conversion limit is now the one
            // attribute in the section.
            Json::Value attrs = Json::Value::MakeArray();
            attrs.Append(Attr("maxConversions", Json::Value(1)));
            r.Set("ha2_7", "attrs", std::move(attrs));
        });
    // Active with the limit set but not yet used, so it is the conversion that ends the advert and
    // not the limit's arrival.
    EXPECT_TRUE(Ad(7).active());
    Ad(7).OnConverted();
    RunFor(1);
    EXPECT_EQ(Ad(7).conversions(), 1);
    EXPECT_FALSE(Ad(7).active());
}

TEST_F(HouseAdDefinitionTest, SectionsThatAreNoAdvertOrNameNoIdAreIgnored)
{
    Edit(
        [](HoldoutServer::RecordEdit& r)
        {
            // An id must be a number other than zero: "x" is no number, and 0 is not taken as an
            // id.
            r.Set("ha2_x", "imageurl", Json::Value("a"));
            r.Set("ha2_0", "imageurl", Json::Value("b"));
        });
    EXPECT_TRUE(profile_->HouseAds.empty());
    // A report for an advert the record does not hold is refused by the server.
    std::string answer;
    // The command is sent by hand because there is no definition for advert 99 whose methods could
    // send it.
    user_->Execute(
        "house ad seen", [](Kv4::Json& json) { json.Name("hadId").Value(99); },
        [&](const std::string& error, const auto&, const auto&) { answer = error; });
    ASSERT_TRUE(RunUntil([&] { return !answer.empty(); }));
    EXPECT_EQ(answer, "ERR_UNKNOWN_HOUSE_AD");
}

TEST_F(HouseAdDefinitionTest, AnUnreadablePeriodIsLoggedAndExpiresTheOfferAtOnce)
{
    AddTimedOffer(7);
    Edit(
        [](HoldoutServer::RecordEdit& r)
        {
            // The advert has never been shown, so a readable period would leave its full time.
            // Zero here comes from the text "soon" alone, with no clock involved.
            Json::Value cond = Json::Value::MakeObject();
            cond.Set("hours_lt", Json::Value("soon"));
            r.Set("ha2_7", "cond", std::move(cond));
        });
    EXPECT_EQ(Ad(7).TimerRemaining(), 0ms);
    EXPECT_FALSE(Ad(7).active());
    EXPECT_TRUE(console_.ContainsError("Could not parse time period"));
}

}  // namespace
