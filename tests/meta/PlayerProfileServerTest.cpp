// The profile against the stand-in server: a new player's start, the same player on the next
// start, a change the server makes itself, and commands read by the reply convention.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "data/Constants.h"
#include "data/GameGlobals.h"
#include "data/Perks.h"
#include "meta/MatchDescription.h"
#include "meta/PlayerProfile.h"
#include "meta/ProfileServerFixture.h"
#include "server/DatasetService.h"
#include "server/RecordStore.h"
#include "server/StartingRecord.h"
#include "services/Dataset.h"
#include "services/Keychain.h"
#include "services/Meta.h"

namespace
{
using HoldoutServer::RecordEdit;
using Kv4::Dataset;

// Runs a real PlayerProfile client against records held in the same process. SetUp adds one
// command, "test buy", to the service that the base fixture creates. A test changes the record
// either from the server side with EditRecord or from the client side with Execute. The change
// shows in the profile's fields after frames have run, which is why tests wait with RunUntil or
// RunFor before they check a field.
class PlayerProfileServerTest : public TestSupport::ProfileServerFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first: it creates records_, which RegisterCommands uses.
        ProfileServerFixture::SetUp();
        RegisterCommands();
    }

    void RegisterCommands()
    {
        // The handler's returned string is the error the client's callback receives, with an empty
        // string for success. What it puts in r.custom() reaches the client as the ResultMap.
        records_->RegisterRecordCommand(
            "test buy",
            [](RecordEdit& r, const Json::Value& params)
            {
                const std::int64_t price = params.Find("price")->GetInt64().value_or(0);
                const std::int64_t cash =
                    r.Get("profile", "cash").value_or(Json::Value(0)).GetInt64().value_or(0);
                // The refusal comes before any Set, so the cash stays as it was and the reply
                // carries no errCode or cost. A price equal to the cash is accepted and leaves 0.
                if (cash < price)
                {
                    return std::string("ERR_NOT_ENOUGH_CASH");
                }
                r.Set("profile", "cash", Json::Value(cash - price));
                Json::Value& c = r.custom();
                c.Set("errCode", Json::Value("OK"));
                // Two currency and cost pairs in one reply make the cost reader fill both of its
                // outputs. The fraction in 2.9 shows how a decimal is brought to an integer.
                c.Set("currency", Json::Value("cash"));
                c.Set("cost", Json::Value(price));
                c.Set("currency1", Json::Value("gold"));
                c.Set("cost1", Json::Value(2.9));
                Json::Value rewards = Json::Value::MakeObject();
                // The rewards differ on purpose in spelling and kind: a capitalised key with a
                // number, a number given as text, an object with a count, and an id that no table
                // has. The reader has to cope with all four in one pass.
                rewards.Set("Cash", Json::Value(100));
                rewards.Set("gold", Json::Value("5"));
                Json::Value turret = Json::Value::MakeObject();
                turret.Set("count", Json::Value(2));
                rewards.Set("gadget_turret", turret);
                rewards.Set("no_such_thing", Json::Value(1));
                c.Set("rewards", rewards);
                return std::string();
            });
    }

    struct Outcome
    {
        bool done = false;
        std::string error;
        Dataset::ResultMap result;
        std::int64_t cashSeenInCallback = -1;
    };
    Outcome Buy(PlayerProfile& profile, std::int64_t price)
    {
        // The callback writes into this local by reference, so frames run until it has reported.
        // Cash is sampled inside the callback because a later reading could not show whether the
        // record was merged before or after it.
        Outcome out;
        profile.userData()->Execute(
            "test buy", [price](Kv4::Json& json) { json.Name("price").Value(price); },
            [&out, &profile](const std::string& error, const Dataset::ResultMap& result,
                             const std::vector<Dataset::DataChange>&)
            {
                out.done = true;
                out.error = error;
                out.result = result;
                out.cashSeenInCallback = profile.cash;
            });
        EXPECT_TRUE(RunUntil([&] { return out.done; }));
        return out;
    }
};

TEST_F(PlayerProfileServerTest, NewPlayerStartsWithTheStartingRecordAndNothingUnread)
{
    PlayerProfile& p = StartClient();
    EXPECT_EQ(PlayerProfile::instance(), &p);
    EXPECT_FALSE(p.publicID().empty());
    EXPECT_TRUE(p.accountEnabled);
    EXPECT_FALSE(p.nick.value_or("").empty());
    EXPECT_FALSE(p.nickChosen);
    EXPECT_EQ(p.cash, HoldoutServer::StartingRecord::kStartingCash);
    EXPECT_EQ(p.gold, HoldoutServer::StartingRecord::kStartingGold);
    // The starting values agree with the built-in tables.
    EXPECT_EQ(p.energy, Constants::GameGlobals::maxEnergy);
    ASSERT_FALSE(Constants::PerkTableIDs.empty());
    EXPECT_EQ(p.perkTableID, Constants::PerkTableIDs.front());
    // The draws are expected to start as one count per entry of the first table, in the table's
    // order.
    std::vector<std::int32_t> firstTableDraws;
    for (const auto& entry : Constants::PerkTables.at(p.perkTableID))
    {
        firstTableDraws.push_back(entry->count);
    }
    EXPECT_EQ(p.perkTableDraws, firstTableDraws);
    EXPECT_TRUE(p._chapters.empty()) << "no chapter played: only the first is open";
    // Whole seconds are compared, so 5200 ms and 5900 ms would both give 5 and a small difference
    // within one second does not matter.
    EXPECT_EQ(p.lastEnergyRefillTime.ms() / 1000, core_->NowMs() / 1000);
    EXPECT_EQ(p.masterVolume, 1.0f);
    EXPECT_EQ(p.lookSensitivity, 0.5f);
    ASSERT_TRUE(p.stats.has_value());
    EXPECT_EQ(p.PublicIdAsInt(), std::stoi(p.publicID())) << "a public id is a number";
    // Every key the profile reads is in the record with a value of its kind.
    EXPECT_FALSE(console_.Contains(Engine::LogLevel::Warning, "PlayerProfile"));
    EXPECT_FALSE(console_.Contains(Engine::LogLevel::Log, "PlayerProfile"));
    for (const char* section : {"monetizedAds", "devSettings", "tutorials", "missions"})
    {
        EXPECT_NE(user_->GetSection(section), nullptr) << section;
    }

    // The persona call takes no profile, so it has to find the running player itself. For a sniper
    // the gear is the rifle.
    const MatchPersona me = MatchPersona::GetLocalPersona(GameRole::Sniper);
    EXPECT_EQ(me.publicID, p.publicID());
    EXPECT_EQ(me.name, *p.nick);
    EXPECT_EQ(me.gearID, p.rifleID);
    EXPECT_EQ(me.level, 1);
}

TEST_F(PlayerProfileServerTest, NextStartIsTheSamePlayerWithWhatTheServerKept)
{
    // The id is kept outside the block because p belongs to the first client and is gone after
    // StopClient.
    std::string uid;
    {
        PlayerProfile& p = StartClient();
        uid = p.publicID();
        // The edit is made on the server, and the wait proves that the running client received it.
        // StopClient leaves records_ and store_ alive, so the second start reads the same record.
        ASSERT_TRUE(records_->EditRecord(
            uid, [](RecordEdit& r) { r.Set("profile", "xp", Json::Value(140)); }));
        ASSERT_TRUE(RunUntil([&] { return p.xp == 140; }));
    }
    StopClient();

    PlayerProfile& again = StartClient();
    EXPECT_EQ(again.publicID(), uid);
    EXPECT_EQ(again.xp, 140);
    EXPECT_EQ(again.cash, HoldoutServer::StartingRecord::kStartingCash);
}

TEST_F(PlayerProfileServerTest, SoundMusicAndVibrationSwitchesFollowThePlayerToTheNextStart)
{
    {
        PlayerProfile& p = StartClient();
        ASSERT_TRUE(p.GetMusicEnabled());
        ASSERT_TRUE(p.GetSoundEnabled());
        ASSERT_TRUE(p.vibrationEnabled);
        p.SetMusicEnabled(false);
        p.SetSfxEnabled(false);
        p.SetVibrationEnabled(false);
        // The readers answer from the section at once; the music field follows its fade.
        EXPECT_FALSE(p.GetMusicEnabled());
        EXPECT_FALSE(p.GetSoundEnabled());
        // No frame has run since the switch was turned off, so the fade has not yet moved the
        // field.
        EXPECT_GT(p.musicVolume, 0.0f);
        Engine::World::RunFrames(1);
        EXPECT_EQ(p.sfxVolume, 0.0f) << "sound effects change without a fade";
        Engine::World::RunFrames(10);
        EXPECT_EQ(p.musicVolume, 0.0f);
        // The switches were changed on the client. Stopping before the sync is confirmed could
        // drop them before the server has them, and the next start would then prove nothing.
        bool synced = false;
        user_->Sync([&](auto&&...) { synced = true; });
        ASSERT_TRUE(RunUntil([&] { return synced; }));
    }
    StopClient();

    PlayerProfile& again = StartClient();
    EXPECT_FALSE(again.GetMusicEnabled());
    EXPECT_FALSE(again.GetSoundEnabled());
    EXPECT_FALSE(again.vibrationEnabled);
    again.SetMusicEnabled(true);
    EXPECT_TRUE(again.GetMusicEnabled());
}

TEST_F(PlayerProfileServerTest, ServerCashChangeRaisesTheChangeCallbackOnce)
{
    PlayerProfile& p = StartClient();
    int raised = 0;
    std::int64_t seen = -1;
    // The callback list is static while the lambda refers to this test's locals, so the handle
    // must be removed before the test ends.
    const auto h = PlayerProfile::profileChangeCallback.Add(
        [&](PlayerProfile& changed)
        {
            ++raised;
            seen = changed.cash;
        });
    ASSERT_TRUE(records_->EditRecord(
        p.publicID(), [](RecordEdit& r) { r.Set("profile", "cash", Json::Value(9876)); }));
    // Runs for a fixed time instead of stopping at the first call, so that a second call for the
    // same edit would be counted.
    RunFor(5);
    PlayerProfile::profileChangeCallback.Remove(h);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(seen, 9876);
    EXPECT_EQ(p.cash, 9876);
    EXPECT_EQ(p.prevCash, HoldoutServer::StartingRecord::kStartingCash);
}

TEST_F(PlayerProfileServerTest, CommandReportsSuccessCostsRewardsAndTheServersError)
{
    PlayerProfile& p = StartClient();
    const Outcome ok = Buy(p, 200);
    EXPECT_EQ(ok.error, "");
    EXPECT_EQ(ok.cashSeenInCallback, HoldoutServer::StartingRecord::kStartingCash - 200)
        << "the reply's sections are merged before the callback";
    EXPECT_EQ(p.GetErrorCode(ok.result, false), "OK");
    std::int32_t cash = 0;
    std::int32_t gold = 0;
    EXPECT_TRUE(PlayerProfile::TryGetServerReportedCost(ok.result, cash, gold));
    EXPECT_EQ(cash, 200);
    EXPECT_EQ(gold, 2) << "a decimal cost is truncated";
    // Starting at -1 makes an output that was not written differ from a reward of 0.
    std::int32_t newGold = -1;
    std::int32_t newCash = -1;
    std::map<Constants::CommodityPtr, std::int32_t> items;
    PlayerProfile::ResolveRewardsResponse(ok.result, newGold, newCash, items);
    EXPECT_EQ(newCash, 100);
    EXPECT_EQ(newGold, 5);
    // Cash and gold go to their own outputs and the unknown id is dropped with a logged error,
    // which leaves the turret as the single item.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.begin()->first->productID(), "gadget_turret");
    EXPECT_EQ(items.begin()->second, 2);
    EXPECT_TRUE(console_.ContainsError("Could not find commodity 'no_such_thing'"));

    // This price must exceed what the first purchase left, so the test needs a starting cash of at
    // least 200 and less than 1200.
    const Outcome refused = Buy(p, 1000);
    EXPECT_EQ(refused.error, "ERR_NOT_ENOUGH_CASH");
    EXPECT_EQ(p.cash, HoldoutServer::StartingRecord::kStartingCash - 200);
    EXPECT_FALSE(PlayerProfile::TryGetServerReportedCost(refused.result, cash, gold));
    EXPECT_EQ(p.GetErrorCode(refused.result, false), "");
}

}  // namespace
