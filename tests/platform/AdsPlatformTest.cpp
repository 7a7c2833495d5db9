// The ad mediation stand-in: its events raised on its own thread and delivered on the main
// thread a frame later, its adverts' timelines and faults from the settings, and the signed
// offerwall credits it posts to the game's backend.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/ads/AdsPlatform.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "support/FreshWorld.h"

namespace
{
using AdsPlatform::EventKind;

// An event together with the frame, thread and unscaled time of its delivery, noted by the
// recorder. The thread that raised it is in the event itself.
struct Received
{
    AdsPlatform::Event event;
    int frame = 0;
    std::thread::id deliveredOn;
    float time = 0;
};

class Recorder final : public AdsPlatform::Listener
{
public:
    void OnAdEvent(const AdsPlatform::Event& event) override
    {
        received.push_back({event, Engine::Time::frameCount(), std::this_thread::get_id(),
                            Engine::Time::unscaledTime()});
    }
    std::vector<EventKind> Kinds() const
    {
        std::vector<EventKind> kinds;
        for (const Received& r : received)
        {
            kinds.push_back(r.event.kind);
        }
        return kinds;
    }
    // Returns the first event of the kind, or null. The pointer leads into the vector, so it is
    // valid only until the recorder receives more or is cleared.
    const Received* Find(EventKind kind) const
    {
        for (const Received& r : received)
        {
            if (r.event.kind == kind)
            {
                return &r;
            }
        }
        return nullptr;
    }
    std::vector<Received> received;
};

class AdsPlatformTest : public TestSupport::FreshWorld
{
protected:
    // Brings the platform up with the given settings and forgets the events of the start itself:
    // two steps let them arrive, then the list is cleared. It can be called again within a test to
    // begin anew with other settings.
    void Start(AdsPlatform::Settings settings)
    {
        AdsPlatform::Configure(std::move(settings));
        AdsPlatform::SetListener(&recorder);
        AdsPlatform::SetUserId("u1");
        AdsPlatform::Init("1c3f9a07");
        Engine::World::Step();
        Engine::World::Step();
        recorder.received.clear();
    }
    // Runs before the recorder member is destroyed, so the platform never holds a dead listener.
    // The postback goes too, since it may refer to a local of the finished test.
    ~AdsPlatformTest() override
    {
        AdsPlatform::SetListener(nullptr);
        AdsPlatform::SetCreditPostback({});
        AdsPlatform::Configure(AdsPlatform::Settings{});
    }
    // Steps the world until the unscaled clock has moved on far enough; the step limit ends the
    // loop if the clock should stand still.
    void RunSeconds(float seconds)
    {
        const float end = Engine::Time::unscaledTime() + seconds;
        Engine::World::RunUntil([end] { return Engine::Time::unscaledTime() >= end; }, 100000);
    }

    Recorder recorder;
};

TEST_F(AdsPlatformTest, EventsRaisedOnTheProvidersThreadArriveOnTheMainThreadNextFrame)
{
    AdsPlatform::Settings settings;
    // With no video to show, the request fails at once and gives a single event to follow from one
    // thread to the other.
    settings.rewardedAvailable = false;
    Start(settings);
    const int asked = Engine::Time::frameCount();
    AdsPlatform::ShowRewardedVideo("Rewarded_Energy_NoSpend");
    // Nothing may be delivered from inside the call; the listener hears of the failure only in the
    // next frame.
    EXPECT_TRUE(recorder.received.empty());
    Engine::World::Step();
    ASSERT_EQ(recorder.received.size(), 1u);
    const Received& failed = recorder.received[0];
    EXPECT_EQ(failed.event.kind, EventKind::RewardedShowFailed);
    EXPECT_EQ(failed.event.placement, "Rewarded_Energy_NoSpend");
    EXPECT_EQ(failed.frame, asked + 1);
    EXPECT_NE(failed.event.raisedOn, std::this_thread::get_id());
    // A default id belongs to no thread. Without this check, an event whose thread was never
    // filled in would pass the line above.
    EXPECT_NE(failed.event.raisedOn, std::thread::id());
    EXPECT_EQ(failed.deliveredOn, std::this_thread::get_id());
}

TEST_F(AdsPlatformTest, RewardedVideoClosesAfterItsDisplayTimeAndRewardsAfterTheDelay)
{
    struct Case
    {
        float rewardDelay;
        bool closesEarly;
        std::vector<EventKind> kinds;
    };
    // The delay counts from the close at 2 seconds. With 0 the reward comes just ahead of the
    // close, with -1 at second 1, and with 3 at second 5, after the close. A video closed early
    // gives no reward at all.
    const Case cases[] = {
        {0.0f, false, {EventKind::Rewarded, EventKind::RewardedClosed}},
        {-1.0f, false, {EventKind::Rewarded, EventKind::RewardedClosed}},
        {3.0f, false, {EventKind::RewardedClosed, EventKind::Rewarded}},
        {0.0f, true, {EventKind::RewardedClosed}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rewardDelay);
        AdsPlatform::Settings settings;
        settings.displaySeconds = 2;
        settings.rewardDelaySeconds = c.rewardDelay;
        settings.rewardedClosesEarly = c.closesEarly;
        Start(settings);
        ASSERT_TRUE(AdsPlatform::IsRewardedVideoAvailable());
        const float shown = Engine::Time::unscaledTime();
        AdsPlatform::ShowRewardedVideo("p");
        EXPECT_EQ(AdsPlatform::Showing(), "p");
        EXPECT_FALSE(AdsPlatform::IsRewardedVideoAvailable());
        // Long enough for the latest event of the table, the reward at 2 + 3 = 5 seconds.
        RunSeconds(6);
        EXPECT_EQ(recorder.Kinds(), c.kinds);
        const Received* closed = recorder.Find(EventKind::RewardedClosed);
        ASSERT_NE(closed, nullptr);
        // The tolerance allows for delivery on whole frames. The early case closes at 2 seconds as
        // well; only its reward is missing.
        EXPECT_NEAR(closed->time - shown, 2.0f, 0.1f);
        if (const Received* rewarded = recorder.Find(EventKind::Rewarded))
        {
            // The difference keeps its sign: a reward at second 1 and a close at second 2 give -1,
            // the delay that was set. The early case has no reward and skips this.
            EXPECT_NEAR(rewarded->time - closed->time, c.rewardDelay, 0.1f);
        }
        EXPECT_EQ(AdsPlatform::Showing(), "");
    }
}

TEST_F(AdsPlatformTest, FaultsFromTheSettings)
{
    AdsPlatform::Settings fails;
    // Affects showing only: the interstitial below still loads and reports that it is ready.
    fails.showFails = true;
    Start(fails);
    AdsPlatform::ShowRewardedVideo("p");
    AdsPlatform::ShowOfferwall("DefaultOfferWall");
    AdsPlatform::LoadInterstitial();
    RunSeconds(1);
    EXPECT_EQ(recorder.Kinds(),
              (std::vector<EventKind>{EventKind::RewardedShowFailed, EventKind::OfferwallShowFailed,
                                      EventKind::InterstitialReady}));
    // Shown after it was loaded, so the failure comes from the setting and not from a missing
    // advert.
    AdsPlatform::ShowInterstitial("i");
    RunSeconds(0.1f);
    EXPECT_EQ(recorder.received.back().event.kind, EventKind::InterstitialShowFailed);

    AdsPlatform::Settings noFill;
    noFill.interstitialLoadFails = true;
    // Showing is not set to fail here, so the failed video below comes from its placement being
    // capped.
    noFill.capped = {"capped_one"};
    Start(noFill);
    EXPECT_TRUE(AdsPlatform::IsRewardedVideoPlacementCapped("capped_one"));
    EXPECT_FALSE(AdsPlatform::IsRewardedVideoPlacementCapped("other"));
    AdsPlatform::ShowRewardedVideo("capped_one");
    AdsPlatform::LoadInterstitial();
    RunSeconds(1);
    EXPECT_EQ(recorder.Kinds(), (std::vector<EventKind>{EventKind::RewardedShowFailed,
                                                        EventKind::InterstitialLoadFailed}));
    EXPECT_FALSE(AdsPlatform::IsInterstitialReady());
}

TEST_F(AdsPlatformTest, OfferwallCreditsEachOfferAndPostsSignedNotices)
{
    AdsPlatform::Settings settings;
    // Two offers make two credits, each with its own event and notice. The total runs along: 30
    // after the first, 50 after the second.
    settings.offerwallCredits = {30, 20};
    settings.callbackKey = "shared";
    Start(settings);
    std::vector<AdsPlatform::CreditNotice> notices;
    AdsPlatform::SetCreditPostback([&notices](const AdsPlatform::CreditNotice& n)
                                   { notices.push_back(n); });
    AdsPlatform::ShowOfferwall("DefaultOfferWall");
    RunSeconds(3);
    EXPECT_EQ(recorder.Kinds(),
              (std::vector<EventKind>{EventKind::OfferwallOpened, EventKind::OfferwallClosed,
                                      EventKind::OfferwallCredited, EventKind::OfferwallCredited}));
    EXPECT_EQ(recorder.received[2].event.data.at("credits"), "30");
    EXPECT_EQ(recorder.received[3].event.data.at("credits"), "20");
    EXPECT_EQ(recorder.received[3].event.data.at("totalCredits"), "50");
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].userId, "u1");
    // Each credit needs its own transaction id, so that the receiver can tell two credits from one
    // notice sent twice.
    EXPECT_NE(notices[0].transactionId, notices[1].transactionId);
    EXPECT_EQ(notices[1].amount, 20);
    EXPECT_EQ(notices[1].signature,
              AdsPlatform::SignCredit("shared", "u1", notices[1].transactionId, 20));
    // The same key, user and transaction with 21 in place of 20 must sign differently, which shows
    // that the amount is covered by the signature.
    EXPECT_NE(notices[1].signature,
              AdsPlatform::SignCredit("shared", "u1", notices[1].transactionId, 21));

    // Credits already handed out are not handed out again; a failing request says so.
    recorder.received.clear();
    // Asks for the credits once more after both were delivered, so there is nothing left to
    // report.
    AdsPlatform::GetOfferwallCredits();
    RunSeconds(0.1f);
    EXPECT_TRUE(recorder.received.empty());
}

TEST_F(AdsPlatformTest, SettingsLinesAreCheckedByKeyAndValue)
{
    // One object takes all the lines in turn, so the refused ones at the end meet the values set
    // here.
    AdsPlatform::Settings s;
    EXPECT_TRUE(s.Set("displaySeconds", "3.5"));
    EXPECT_FLOAT_EQ(s.displaySeconds, 3.5f);
    // A negative delay is valid and means a reward before the close, while a negative display time
    // is refused below.
    EXPECT_TRUE(s.Set("rewardDelaySeconds", "-2"));
    EXPECT_FLOAT_EQ(s.rewardDelaySeconds, -2.0f);
    EXPECT_TRUE(s.Set("offerwallCredits", "30, 20"));
    EXPECT_EQ(s.offerwallCredits, (std::vector<std::int32_t>{30, 20}));
    EXPECT_TRUE(s.Set("capped", "a,b"));
    EXPECT_EQ(s.capped, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(s.Set("showFails", "yes"));
    EXPECT_TRUE(s.showFails);

    // One way to fail per line: a number out of range, a word for a number, a bad item in a list,
    // a word that is no yes or no, and an unknown key.
    const struct
    {
        const char* key;
        const char* value;
    } bad[] = {{"displaySeconds", "-1"},
               {"loadSeconds", "soon"},
               {"offerwallCredits", "30,-5"},
               {"showFails", "maybe"},
               {"nonsense", "1"}};
    for (const auto& b : bad)
    {
        SCOPED_TRACE(b.key);
        EXPECT_FALSE(s.Set(b.key, b.value));
    }
    // A refused value leaves the one before.
    EXPECT_FLOAT_EQ(s.displaySeconds, 3.5f);
    // In "30,-5" the first item is good, yet the old list stays whole: a list is taken entirely or
    // not at all.
    EXPECT_EQ(s.offerwallCredits, (std::vector<std::int32_t>{30, 20}));
    EXPECT_TRUE(
        console.Contains(Engine::LogLevel::Warning, "Ads: bad value for 'displaySeconds': -1"));
}

}  // namespace
