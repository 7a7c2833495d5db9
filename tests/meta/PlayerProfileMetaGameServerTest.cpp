// Perk draws, missions and the Zindle prize campaign of the profile against the stand-in
// server: what a new player starts with, what each command charges and grants, what it refuses,
// and that nothing is paid twice.

#include <gtest/gtest.h>

#include <string>

#include "data/Constants.h"
#include "data/Missions.h"
#include "data/Perks.h"
#include "meta/PlayerProfile.h"
#include "meta/ProfileServerFixture.h"
#include "server/DatasetService.h"
#include "server/EconomyCommands.h"
#include "services/Dataset.h"

namespace
{
using HoldoutServer::RecordEdit;
// 24 * 3600000 = 86400000 ms. The LL suffix makes the product 64-bit, and jumpMs_ is moved in
// multiples of it.
constexpr std::int64_t kDay = 24 * 3600000LL;

// Tests set up the server's record with Edit, act through the client's commands, and then read the
// result from the client's profile. Command, Await and the two run helpers keep frames going until
// the reply is in, so the checks after them see the settled state. The exact prices, counts and
// targets come from the Constants tables, so the tests follow the data when it changes.
class PlayerProfileMetaGameServerTest : public TestSupport::ProfileServerFixture
{
protected:
    // The base SetUp comes first because records_ and core_ are used right after it. The economy
    // commands are installed here, before a test starts its client and sends one.
    void SetUp() override
    {
        ProfileServerFixture::SetUp();
        FollowFramesOnServerClock();
        HoldoutServer::EconomyCommands::Install(*records_, *core_);
    }

    // Changes the server's record without any client command, then runs for a while so the client
    // receives the change before the test reads p. A failed ASSERT here leaves only this helper,
    // not the calling test.
    void Edit(PlayerProfile& p, const std::function<void(RecordEdit&)>& edit)
    {
        ASSERT_TRUE(records_->EditRecord(p.publicID(), edit));
        RunFor(1);
    }
    void SetGold(PlayerProfile& p, std::int64_t gold)
    {
        Edit(p, [gold](RecordEdit& r) { r.Set("profile", "gold", Json::Value(gold)); });
    }

    struct Reply
    {
        std::string error;
        std::string code;
        // Stays empty when the reply carries no drawIndex, which keeps that case apart from a draw
        // of entry 0.
        std::optional<std::int64_t> drawIndex;
    };
    // Sends one named command and waits for its reply. The default fill writes no parameters,
    // which suits commands such as "purchase random perk".
    Reply Command(
        PlayerProfile& p, const std::string& name,
        Kv4::Dataset::FillParamsCallback fill = [](Kv4::Json&) {})
    {
        Reply out;
        bool done = false;
        p.userData()->Execute(
            name, std::move(fill),
            [&](const std::string& e, const PlayerProfile::ResultMap& recv, const auto&)
            {
                done = true;
                out.error = e;
                out.code = p.GetErrorCode(recv, false);
                if (const auto it = recv.find("drawIndex"); it != recv.end())
                {
                    out.drawIndex = it->second.Int();
                }
            });
        // ASSERT_TRUE needs a function returning void, so a missing reply is recorded with
        // EXPECT_TRUE and an empty Reply goes back to the test.
        EXPECT_TRUE(RunUntil([&] { return done; }));
        return out;
    }
    Reply BuyPerk(PlayerProfile& p, std::int32_t index)
    {
        return Command(p, "purchase perk",
                       [index](Kv4::Json& json) { json.Name("drawindex").Value(index); });
    }

    // A chapter run whose game end reports that many kills.
    void PlayWithKills(PlayerProfile& p, std::int32_t kills)
    {
        // The hook belongs to the class and not to p, and it outlives this call, so the lambda
        // copies kills instead of referring to the parameter.
        PlayerProfile::hooks.chapterRun = [kills]
        {
            PlayerProfileRunResults r;
            r.totalBodyKills = kills;
            r.vanHealth = r.vanMaxHealth = 100;
            return std::optional<PlayerProfileRunResults>(r);
        };
        bool begun = false;
        // The begin request must be answered before the end is sent. Since begun takes the success
        // flag itself, a refused begin never satisfies the wait and fails the assertion.
        p.RequestGameBegin(0, [&](bool s) { begun = s; });
        ASSERT_TRUE(RunUntil([&] { return begun; }));
        bool ended = false;
        // The auto... swallows the callback's remaining arguments, as only success matters here.
        p.RequestGameEnd(0, true, [&](bool s, auto...) { ended = s; });
        ASSERT_TRUE(RunUntil([&] { return ended; }));
    }
    // The run's resume save as the game sends it, counting that many head shots so far.
    void SaveWithHeadKills(PlayerProfile& p, std::int32_t headKills)
    {
        // The chapter is built as text and sent as a string value, not as a nested object. For
        // headKills 3 it ends in "totalHeadKills":3}.
        const std::string chapter = R"({"gadgets":[],"ammoTools":[],"tools":[],"totalHeadKills":)" +
                                    std::to_string(headKills) + "}";
        const Reply reply = Command(p, "save game data",
                                    [&chapter](Kv4::Json& json)
                                    {
                                        json.Name("version").Value(1);
                                        json.Name("chapterID").Value(0);
                                        json.Name("chapterData").Value(chapter);
                                        json.Name("stageData").Value("{}");
                                        json.Name("waveData").Value("{}");
                                        json.Name("currentStage").Value(0);
                                        json.Name("previousStage").Value(0);
                                        json.Name("currentWave").Value(0);
                                    });
        EXPECT_EQ(reply.error, "");
    }
    // A run with its saves' head shots and the kills its end reports.
    void PlayWithHeadKills(PlayerProfile& p, std::vector<std::int32_t> saves, std::int32_t kills)
    {
        PlayerProfile::hooks.chapterRun = [kills]
        {
            PlayerProfileRunResults r;
            // This is the figure from the run's end, which limits the saved head shots: a save of
            // 13 with an end of 9 counts 9.
            r.totalHeadKills = kills;
            r.vanHealth = r.vanMaxHealth = 100;
            return std::optional<PlayerProfileRunResults>(r);
        };
        bool begun = false;
        p.RequestGameBegin(0, [&](bool s) { begun = s; });
        ASSERT_TRUE(RunUntil([&] { return begun; }));
        // The saves go out between begin and end, each one answered before the next, so their
        // order on the server is the order in the list.
        for (const std::int32_t h : saves)
        {
            SaveWithHeadKills(p, h);
        }
        bool ended = false;
        p.RequestGameEnd(0, true, [&](bool s, auto...) { ended = s; });
        ASSERT_TRUE(RunUntil([&] { return ended; }));
    }
    // Wraps a request that takes a success callback. done and ok are separate so that a refusal
    // also ends the wait and comes back as false, which lets tests expect it.
    bool Await(const std::function<void(PlayerProfile::SuccessCallback)>& send)
    {
        bool done = false, ok = false;
        send([&](bool s) { done = true, ok = s; });
        EXPECT_TRUE(RunUntil([&] { return done; }));
        return ok;
    }
};

// ---- perks ---------------------------------------------------------------------------------

TEST_F(PlayerProfileMetaGameServerTest, AGoldDrawAwardsTheChosenPerkAndChargesTheTablesPrice)
{
    PlayerProfile& p = StartClient();
    ASSERT_FALSE(Constants::PerkTableIDs.empty());
    const auto& table = Constants::PerkTables.at(Constants::PerkTableIDs.front());
    EXPECT_EQ(p.perkTableID, Constants::PerkTableIDs.front());
    ASSERT_EQ(p.perkTableDraws.size(), table.size());
    EXPECT_EQ(p.perkTableDraws.front(), table.front()->count);
    const std::int32_t price = table.front()->goldPrice;

    // One gold short of the price. The client's own check says no, but the purchase is sent anyway
    // to prove that the server refuses it too.
    SetGold(p, price - 1);
    EXPECT_FALSE(p.CanPurchaseNextPerk());
    EXPECT_EQ(BuyPerk(p, 0).error, "ERR_NOT_ENOUGH_GOLD");
    EXPECT_EQ(p.perkTableDraws.front(), table.front()->count) << "a refused draw takes nothing";

    SetGold(p, price);
    EXPECT_TRUE(p.CanPurchaseNextPerk());
    const Constants::PerkDefPtr perk = table.front()->perk;
    ASSERT_NE(perk, nullptr);
    // Read before the purchase, because the check afterwards is that the total has grown, not that
    // it has a given value.
    const float before = p.GetPerkTotal(perk->perkClass, false, false);
    const Reply r = BuyPerk(p, 0);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.drawIndex, 0);
    EXPECT_EQ(p.gold, 0);
    EXPECT_EQ(p.perkTableDraws.front(), table.front()->count - 1);
    EXPECT_EQ(p.perksAwarded[perk->id], 1);
    EXPECT_GT(p.GetPerkTotal(perk->perkClass, false, false), before)
        << "the rifle and the van read the new total";

    // Nor can the client hand itself perks.
    p.userData()->GetSection("perks")->Set("perkTableIndex", std::int64_t{3});
    // SetGold also runs the client, which gives the forged index time to be overruled. It refills
    // the gold that the purchase used up as well, so the bad indexes below are refused for
    // themselves and not for lack of gold.
    SetGold(p, 1000);
    EXPECT_EQ(p.perkTableID, Constants::PerkTableIDs.front());
    for (const std::int32_t bad : {-1, 99})
    {
        EXPECT_EQ(BuyPerk(p, bad).error, "ERR_BAD_REQUEST") << bad;
    }
}

TEST_F(PlayerProfileMetaGameServerTest, TheLastDrawOfATableAwardsItsRifleAndOpensTheNext)
{
    PlayerProfile& p = StartClient();
    ASSERT_GE(Constants::PerkTableIDs.size(), 2u);
    const auto& first = Constants::PerkTables.at(Constants::PerkTableIDs[0]);
    // One draw left in the first table's second entry.
    Edit(p,
         [&](RecordEdit& r)
         {
             Json::Value draws = Json::Value::MakeArray();
             for (std::size_t i = 0; i < first.size(); ++i)
             {
                 // With three entries this gives the draws 0, 1, 0.
                 draws.Append(Json::Value(i == 1 ? 1 : 0));
             }
             r.Set("perks", "perkDraws", draws);
             // Exactly one random draw's price, so the draw must leave 0 cash.
             r.Set("profile", "cash", Json::Value(first.front()->cashPrice));
         });
    // Entry 0 is used up, so choosing it is refused even though the table still has a draw in
    // entry 1.
    EXPECT_EQ(BuyPerk(p, 0).error, "ERR_NO_DRAWS_LEFT");
    const std::string rifleBefore = p.rifleID;

    // The draw is random, but only entry 1 has anything left, so the outcome is fixed.
    const Reply r = Command(p, "purchase random perk");
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.drawIndex, 1) << "the only draw left";
    EXPECT_EQ(p.cash, 0);
    EXPECT_EQ(p.perkTableID, Constants::PerkTableIDs[1]);
    EXPECT_EQ(p.rifleID, first.front()->rifleID);
    EXPECT_NE(p.rifleID, rifleBefore) << "the shipped first table awards a new rifle";
    const auto& second = Constants::PerkTables.at(Constants::PerkTableIDs[1]);
    EXPECT_EQ(p.perkTableDraws.front(), second.front()->count);
    // The cash is gone after the first draw. The error names cash where a chosen draw names gold,
    // as the two kinds of draw are paid in different currencies.
    EXPECT_EQ(Command(p, "purchase random perk").error, "ERR_NOT_ENOUGH_CASH");
}

// ---- missions ------------------------------------------------------------------------------

TEST_F(PlayerProfileMetaGameServerTest, AKillMissionCompletesOncePaysOnceAndIsReplacedWhenSeen)
{
    PlayerProfile& p = StartClient();
    ASSERT_EQ(p.ActiveMissionsCount(), 3);
    const std::int32_t id = p.ActiveMissions().front();
    const Constants::MissionDefPtr def = Constants::GetMissionDef(id);
    ASSERT_NE(def, nullptr);
    // PlayWithKills can only advance a mission that counts kills, so the test depends on the first
    // active mission being one.
    ASSERT_EQ(def->ChallengeStat(), "kills");
    EXPECT_EQ(p.GetMissionProgress(id), 0);
    EXPECT_EQ(p.MissionRank, 1) << "the first rank asks for no points";

    // One kill short of the target. Progress adds up over runs here, so the single kill of the
    // next run completes it: (Target - 1) + 1 = Target.
    PlayWithKills(p, def->Target - 1);
    EXPECT_EQ(p.GetMissionProgress(id), def->Target - 1);
    EXPECT_EQ(p.UnseenMissionsCount(), 0);
    const std::int64_t cash = p.cash;
    PlayWithKills(p, 1);
    EXPECT_EQ(p.UnseenMissions(), std::vector<std::int32_t>{id});
    EXPECT_EQ(p.MissionPoints, def->Points());
    // Whatever the completing run paid. Five further kills must leave the difference at the same
    // value, so neither the mission nor the run adds cash again.
    const std::int64_t paid = p.cash - cash;
    PlayWithKills(p, 5);
    EXPECT_EQ(p.MissionPoints, def->Points()) << "a completed mission pays once";
    EXPECT_EQ(p.cash - cash, paid);

    // Slots are numbered from 1, so slot 1 is ActiveMissions().front().
    ASSERT_TRUE(Await([&](auto cb) { p.MarkAsSeen(1, cb); }));
    EXPECT_EQ(p.UnseenMissionsCount(), 0);
    EXPECT_EQ(p.ActiveMissionsCount(), 3);
    EXPECT_NE(p.ActiveMissions().front(), id) << "the seen mission makes room for the next";
    EXPECT_EQ(p.GetMissionProgress(p.ActiveMissions().front()), 0);
    // Slot 1 now holds the fresh mission, which is not completed, so the same request is refused.
    EXPECT_FALSE(Await([&](auto cb) { p.MarkAsSeen(1, cb); })) << "nothing left to see";
}

// The head shots come with the run's resume saves (the last save counts, within the run's
// kills); a mission of one run counts each run from its start and pays once.
TEST_F(PlayerProfileMetaGameServerTest, AHeadShotMissionCountsEachRunsSavedHeadShots)
{
    PlayerProfile& p = StartClient();
    const std::vector<std::int32_t> active = p.ActiveMissions();
    // The mission is looked up by its stat, not by its slot, so the order of the shipped missions
    // does not matter. The def check guards against an id without a definition.
    const auto it = std::find_if(active.begin(), active.end(),
                                 [](std::int32_t id)
                                 {
                                     const auto def = Constants::GetMissionDef(id);
                                     return def && def->ChallengeStat() == "headShots";
                                 });
    ASSERT_NE(it, active.end());
    const std::int32_t id = *it;
    const Constants::MissionDefPtr def = Constants::GetMissionDef(id);
    ASSERT_EQ(def->ResetMode, Constants::MissionDef::Reset::Match);
    // With a target of 3 or less, the run with 3 head shots below would complete the mission too
    // early.
    ASSERT_GE(def->Target, 4);
    const auto progress = [&]
    {
        const auto stat = p.GetMissionStat(id);
        // Progress is the distance from the stat's starting value, which is how a mission of one
        // run can begin again at 0 while the stat itself goes on.
        return stat.currentValue - stat.initialValue;
    };

    // With a target of 10 the saves say 2, 8 and 8 and the end reports 15. The result is 8: a save
    // replaces the one before it, where adding them up would give 18.
    PlayWithHeadKills(p, {2, def->Target - 2, def->Target - 2}, def->Target + 5);
    EXPECT_EQ(progress(), def->Target - 2) << "a save sent again counts once";
    EXPECT_EQ(p.stats->GetStat("headShots"), def->Target - 2);

    // The target is not reached by adding runs together: 8 from the run before and 3 from this one
    // would be 11 of 10, yet progress is 3.
    PlayWithHeadKills(p, {3}, def->Target + 5);
    EXPECT_EQ(progress(), 3) << "the run before does not count";
    // With a target of 10 the save says 13 but the end reports 9, so 9 count and the mission stays
    // one short.
    PlayWithHeadKills(p, {def->Target + 3}, def->Target - 1);
    EXPECT_EQ(progress(), def->Target - 1) << "no more head shots than kills";
    const auto unseen = [&]
    {
        const std::vector<std::int32_t> list = p.UnseenMissions();
        return std::find(list.begin(), list.end(), id) != list.end();
    };
    EXPECT_FALSE(unseen());

    const std::int64_t cash = p.cash;
    const std::int32_t points = p.MissionPoints;
    // Save and end both give exactly the target, the smallest run that completes the mission.
    PlayWithHeadKills(p, {def->Target}, def->Target);
    EXPECT_TRUE(unseen());
    EXPECT_EQ(p.MissionPoints, points + def->Points());
    const std::int64_t paid = p.cash - cash;
    // The cash gained equals the mission's reward alone, so the run must have paid nothing.
    EXPECT_EQ(paid, def->Reward()) << "the run itself earned nothing";
    PlayWithHeadKills(p, {def->Target}, def->Target);
    EXPECT_EQ(p.cash - cash, paid) << "a completed mission pays once";
    EXPECT_EQ(p.MissionPoints, points + def->Points());
}

TEST_F(PlayerProfileMetaGameServerTest, SkippingChargesGoldAndRanksGiveTitles)
{
    PlayerProfile& p = StartClient();
    const std::int32_t skipped = p.ActiveMissions()[1];
    const Constants::MissionDefPtr def = Constants::GetMissionDef(skipped);
    ASSERT_NE(def, nullptr);
    // Exactly one skip's cost, so the first skip empties the gold and the second cannot be paid.
    SetGold(p, def->SkipCost());
    // Slot 2 is ActiveMissions()[1], as slots count from 1 and the vector from 0.
    ASSERT_TRUE(Await([&](auto cb) { p.SkipMission(2, cb); }));
    EXPECT_EQ(p.gold, 0);
    EXPECT_NE(p.ActiveMissions()[1], skipped);
    EXPECT_FALSE(Await([&](auto cb) { p.SkipMission(2, cb); })) << "no gold left";
    EXPECT_FALSE(Await([&](auto cb) { p.SkipMission(4, cb); })) << "no such slot";

    // A rank not reached is refused before anything is sent.
    const auto applied = records_->commandsApplied();
    // Besides the refusal, the server's count of applied commands must stay the same, which shows
    // that the client decided this by itself.
    EXPECT_FALSE(Await([&](auto cb) { p.SetSelectedRank(3, cb); }));
    EXPECT_EQ(records_->commandsApplied(), applied);
    Edit(p, [](RecordEdit& r) { r.Set("missions", "points", Json::Value(3)); });
    ASSERT_FALSE(p.AvailableRanks().empty());
    // Points change the rank only when a mission completes; the server's record decides.
    Edit(p, [](RecordEdit& r) { r.Set("missions", "rank", Json::Value(2)); });
    // Edit has already brought rank 2 to the client, so the check that refused rank 3 above lets
    // this request through.
    ASSERT_TRUE(Await([&](auto cb) { p.SetSelectedRank(2, cb); }));
    Constants::MissionRankDefPtr rank;
    ASSERT_TRUE(Constants::FindMissionRankDef(2, rank));
    EXPECT_EQ(p.GetSelectedTitle(), rank->titleReward);
    EXPECT_FALSE(p.GetSelectedTitle().empty());
    // Rank 0 means no title is shown, and it can be chosen whatever rank has been reached.
    ASSERT_TRUE(Await([&](auto cb) { p.SetSelectedRank(0, cb); }));
    EXPECT_EQ(p.GetSelectedTitle(), "");
}

// ---- Zindle campaign -----------------------------------------------------------------------

TEST_F(PlayerProfileMetaGameServerTest, ACampaignIsStartedClaimedWhenDueAndRedeemed)
{
    PlayerProfile& p = StartClient();
    bool done = false;
    p.StartZindleCampaign("spring", [&] { done = true; });
    ASSERT_TRUE(RunUntil([&] { return done; }));
    EXPECT_TRUE(p.inZindleCampaign());
    EXPECT_TRUE(p.IsZindleCampaignActive());
    EXPECT_FALSE(p.IsActiveZindleCampaignComplete());

    // Success is reported as an empty string, so the variable starts with a word that is neither
    // empty nor an error code. The wait ends when it changes.
    std::string error = "none";
    p.ClaimZindleCampaign([&](const std::string& e) { error = e; });
    ASSERT_TRUE(RunUntil([&] { return error != "none"; }));
    EXPECT_EQ(error, "ERR_CAMPAIGN_NOT_COMPLETE");
    EXPECT_FALSE(p.HaveUnredeemedZindleLoot());

    // 2 * 86400000 = 172800000 ms are added to the clock, which takes it past the campaign's due
    // time.
    jumpMs_ += 2 * kDay;
    // The claim's reply is lost with the connection; the request is sent again and applies once.
    core_->CloseAfterFrames(1);
    error = "none";
    p.ClaimZindleCampaign([&](const std::string& e) { error = e; });
    RunFor(0.5);
    // The half second before this lets the claim run into the closing connection. Dropping the
    // limit now allows the repeated request to be answered.
    core_->CloseAfterFrames(0);
    // The longer limit leaves room for the client to notice the loss, connect again and resend.
    ASSERT_TRUE(RunUntil([&] { return error != "none"; }, 120));
    EXPECT_EQ(error, "");
    // Proves that the server really answered a repeated request. Without this check the test would
    // also pass if no reply had been lost.
    EXPECT_GT(core_->stats().answeredAgain, 0u);
    // Two deliveries of the claim must still leave one campaign record, not two.
    ASSERT_EQ(p.zindleCampaigns.size(), 1u);
    EXPECT_FALSE(p.IsZindleCampaignActive()) << "claimed";
    EXPECT_TRUE(p.IsActiveZindleCampaignComplete()) << "while the server keeps its id";
    ASSERT_NE(p.GetUnredeemedZindle(), nullptr);
    EXPECT_EQ(p.GetUnredeemedZindle()->id, "spring");
    EXPECT_FALSE(p.GetUnredeemedZindle()->redemptionCode.empty());

    // A second campaign, claimed after the first: the first stays first.
    done = false;
    p.StartZindleCampaign("summer", [&] { done = true; });
    ASSERT_TRUE(RunUntil([&] { return done; }));
    // The jumps add up, so the clock now stands four days ahead. The second campaign started after
    // the first jump and needs its own time to pass.
    jumpMs_ += 2 * kDay;
    error = "none";
    p.ClaimZindleCampaign([&](const std::string& e) { error = e; });
    ASSERT_TRUE(RunUntil([&] { return error != "none"; }));
    ASSERT_EQ(p.zindleCampaigns.size(), 2u);
    EXPECT_EQ(p.GetUnredeemedZindle()->id, "spring") << "first added comes first";

    done = false;
    // The code is read from the record that is first in line, which the check above has shown to
    // be "spring".
    p.RedeemZindleCampaign("spring", p.GetUnredeemedZindle()->redemptionCode, [&] { done = true; });
    ASSERT_TRUE(RunUntil([&] { return done; }));
    EXPECT_TRUE(p.GetZindleCampaign("spring")->redeemed);
    // GetUnredeemedZindle passes over the redeemed record, so the later campaign moves up while
    // both stay in the list.
    EXPECT_EQ(p.GetUnredeemedZindle()->id, "summer");
    EXPECT_EQ(p.zindleCampaigns.size(), 2u) << "a redemption replaces the record";

    // Nothing of the campaign can be written by the client.
    p.userData()->GetSection("profile")->Set("zindleCampaignID", std::string("forged"));
    RunFor(1);
    // A missing cell is read as an empty string. compare gives 0 only for equal text, so the check
    // fails for a missing cell and for "forged" alike.
    EXPECT_EQ(records_->ReadCell(p.publicID(), "profile", "zindleCampaignID")
                  .value_or(Json::Value(""))
                  .GetString()
                  ->compare("summer"),
              0);
}

}  // namespace
