// Rankings and advert rewards against the stand-in server.

#include <gtest/gtest.h>

#include <string>

#include "meta/PlayerProfile.h"
#include "meta/ProfileServerFixture.h"
#include "platform/ads/AdsPlatform.h"
#include "server/ProfileCommands.h"

namespace
{
// Checks ranking queries and reward claims by comparing the callback's answer with the gold in the
// server's record and, for adverts, with the client's copy too. Each request is followed by a run
// of the loop until its callback has answered, so requests never overlap within a test. Payments
// are measured against the gold read at the start of the test, which makes the checks independent
// of a new player's balance.
class PlayerProfileRankingsTest : public TestSupport::ProfileServerFixture
{
protected:
    std::int64_t StoredGold(const PlayerProfile& p)
    {
        // The cell must exist; a value that is no integer reads as -1, which no balance here is
        // expected to be.
        return records_->ReadCell(p.publicID(), "profile", "gold")->GetInt64().value_or(-1);
    }
};

TEST_F(PlayerProfileRankingsTest, OwnRankAndTableFromTheRecordsHeld)
{
    PlayerProfile& p = StartClient();
    struct Rank
    {
        bool done = false;
        std::string error;
        // Both start at -1, so a zero in the failing case shows that the callback really delivered
        // it.
        std::int32_t rank = -1, total = -1;
    };
    // The known table must rank the only player 1 of 1, and the unknown one must give an error
    // with both numbers zero.
    for (const auto& [table, wantError] :
         {std::pair<std::string, bool>{"xp", false}, {"no such table", true}})
    {
        Rank r;
        p.RetrieveMyRank(table, [&r](const std::string& e, std::int32_t rank, std::int32_t total)
                         { r = {true, e, rank, total}; });
        ASSERT_TRUE(RunUntil([&] { return r.done; }));
        EXPECT_EQ(!r.error.empty(), wantError) << table;
        // The server's own tuning record is not a player.
        EXPECT_EQ(r.rank, wantError ? 0 : 1) << table;
        EXPECT_EQ(r.total, wantError ? 0 : 1) << table;
    }
    bool done = false;
    std::string token, entries;
    p.RetrieveRankingTable("xp", "t1", PlayerProfile::RankingView::FocusUser, 5, false,
                           [&](const std::string& e, const std::string& table,
                               const std::string& t, const PlayerProfile::ResultMap& values)
                           {
                               // An error or a wrong table name leaves done false, so it shows up
                               // as a failed wait below.
                               done = e.empty() && table == "xp";
                               token = t;
                               entries = values.count("entries") ? "yes" : "";
                           });
    ASSERT_TRUE(RunUntil([&] { return done; }));
    EXPECT_EQ(token, "t1");
    EXPECT_EQ(entries, "yes");
}

TEST_F(PlayerProfileRankingsTest, AdVideoRewardPaysOnceHoweverOftenSent)
{
    PlayerProfile& p = StartClient();
    const std::int64_t gold = StoredGold(p);
    // Each of the three sends must be answered with a reward list that is present but empty. Only
    // one is paid: a balance of 50 ends at 51, not 53.
    for (int i = 0; i < 3; ++i)
    {
        bool done = false;
        p.AdVideoWatched("menu", [&](const auto& rewards)
                         { done = rewards.has_value() && rewards->empty(); });
        ASSERT_TRUE(RunUntil([&] { return done; }));
    }
    EXPECT_EQ(StoredGold(p), gold + 1);
    EXPECT_EQ(p.gold, gold + 1);
}

TEST_F(PlayerProfileRankingsTest, OfferwallClaims)
{
    PlayerProfile& p = StartClient();
    const std::int64_t gold = StoredGold(p);
    std::int32_t pending = 0;
    // Both hooks work on the same local amount, so finding it at zero after a claim proves that
    // the reset hook was called.
    PlayerProfile::hooks.pendingOfferwallReward = [&pending] { return pending; };
    PlayerProfile::hooks.resetOfferwallReward = [&pending] { pending = 0; };
    const auto Claim = [&]
    {
        bool done = false, granted = false;
        p.ClaimOfferwallReward("wall", [&](const auto& rewards)
                               { done = true, granted = rewards.has_value(); });
        // Granted means only that a reward list came back; whether gold was paid is checked
        // separately through the record.
        EXPECT_TRUE(RunUntil([&] { return done; }));
        return granted;
    };
    // Nothing pending: answered at once, nothing sent.
    const auto applied = records_->commandsApplied();
    EXPECT_FALSE(Claim());
    EXPECT_EQ(records_->commandsApplied(), applied);
    // The server pays what the provider credited, not what the client names: with nothing
    // credited a claim pays nothing and the pending amount is cleared.
    pending = 100000;
    EXPECT_TRUE(Claim());
    EXPECT_EQ(pending, 0);
    EXPECT_EQ(StoredGold(p), gold);
    const std::string key = "provider key";
    // The signature covers the user, the transaction and the amount, and is made with the same key
    // that the recorder is given. A difference in one of them would make the two disagree.
    ASSERT_TRUE(HoldoutServer::ProfileCommands::RecordOfferwallCredit(
        *records_, key,
        {user_->uniqueId, "tx1", 20, AdsPlatform::SignCredit(key, user_->uniqueId, "tx1", 20)}));
    pending = 20;
    EXPECT_TRUE(Claim());
    EXPECT_EQ(pending, 0);
    EXPECT_EQ(StoredGold(p), gold + 20);
    // The amount is pending again but no new credit was recorded. The claim is still granted, yet
    // the gold stays where the first claim left it: from 100 it goes to 120 and remains there.
    pending = 20;
    EXPECT_TRUE(Claim());
    EXPECT_EQ(StoredGold(p), gold + 20);
}

}  // namespace
