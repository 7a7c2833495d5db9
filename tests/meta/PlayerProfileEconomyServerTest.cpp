// The profile's economy commands against the stand-in server on the virtual clock: energy
// spent and refilled, runs paid within what the chapter allows, chapter records and unlocks,
// passive income, ad boosts, double cash, tool offers and the wheel, and clocks that jump.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "data/AdSettings.h"
#include "data/ChapterDef.h"
#include "data/Constants.h"
#include "data/GameGlobals.h"
#include "data/Levels.h"
#include "meta/PlayerProfile.h"
#include "meta/ProfileServerFixture.h"
#include "server/DatasetService.h"
#include "server/EconomyCommands.h"
#include "server/RecordStore.h"
#include "server/StartingRecord.h"
#include "services/Dataset.h"
#include "services/Meta.h"

namespace
{
using Constants::GameGlobals;
using Constants::PaymentModel;
using HoldoutServer::RecordEdit;
using std::chrono::milliseconds;
constexpr std::int64_t kHour = 3600000;

// Each test sends a command through a PlayerProfile, lets the clock run until its callback fires,
// and then compares the profile's fields, or the server's own record, with the expected result.
// SetRun decides what the next game end reports, Edit changes the server's record without any
// command, and ServerInt reads that record back, so a wrong value in the client's copy cannot hide
// a wrong one on the server.
class PlayerProfileEconomyServerTest : public TestSupport::ProfileServerFixture
{
protected:
    // The base set-up comes first because Install dereferences records_ and core_, which this
    // class inherits.
    void SetUp() override
    {
        ProfileServerFixture::SetUp();
        FollowFramesOnServerClock();
        HoldoutServer::EconomyCommands::Install(*records_, *core_);
    }

    // Runs a command to its callback; the callback's flag.
    template <class Send>
    bool Await(Send send)
    {
        // The callback writes to these two locals by reference, so it has to run before Await
        // returns. A false result means that the command was refused; a command that is never
        // answered also returns false, but records a test failure as well.
        bool done = false;
        bool ok = false;
        send(
            [&](bool success)
            {
                done = true;
                ok = success;
            });
        // EXPECT is used here because a fatal ASSERT expands to a plain return, which does not
        // compile in a function that returns a value.
        EXPECT_TRUE(RunUntil([&] { return done; }));
        return ok;
    }
    bool Begin(PlayerProfile& p, std::int32_t chapter)
    {
        // Await hands over its callback as cb, and the lambda places it wherever the command's
        // parameter list wants it, so commands of different shapes share one helper.
        return Await([&](auto cb) { p.RequestGameBegin(chapter, cb); });
    }
    bool Refresh(PlayerProfile& p)
    {
        return Await([&](auto cb) { p.RequestRefreshEnergy(cb); });
    }

    // The figures start at -1 so that a run which never got its answer cannot be mistaken for one
    // that was paid nothing.
    struct End
    {
        bool success = false;
        std::int32_t cash = -1, gold = -1, perkoins = -1, xp = -1, stars = -1;
    };
    // Only the chapter and the outcome are passed here. The figures of the run come from
    // hooks.chapterRun, so SetRun has to be called first, and its run stays in force for later
    // ends until it is replaced.
    End EndRun(PlayerProfile& p, std::int32_t chapter, bool completed)
    {
        End e;
        bool done = false;
        p.RequestGameEnd(chapter, completed,
                         [&](bool s, std::int32_t c, std::int32_t g, std::int32_t pk,
                             std::int32_t x, std::int32_t st)
                         {
                             done = true;
                             // The values are matched by position and all five figures have the
                             // same type, so a changed order in End or in the callback would
                             // compile and silently swap them.
                             e = {s, c, g, pk, x, st};
                         });
        EXPECT_TRUE(RunUntil([&] { return done; }));
        return e;
    }
    void SetRun(PlayerProfileRunResults r)
    {
        // The hook owns a copy of the run, so the caller's object may be gone by the time the
        // profile reads it.
        PlayerProfile::hooks.chapterRun = [r] { return r; };
    }

    void Edit(PlayerProfile& p, const std::function<void(RecordEdit&)>& edit)
    {
        // A fatal failure leaves only this helper, not the test that called it; the test carries
        // on with the record unedited.
        ASSERT_TRUE(records_->EditRecord(p.publicID(), edit));
        RunFor(1);
    }
    // A missing cell and a cell that holds no integer both read as -999. An expectation of 0
    // therefore fails on an absent cell instead of passing by accident.
    std::int64_t ServerInt(PlayerProfile& p, const char* section, const char* key)
    {
        return records_->ReadCell(p.publicID(), section, key)
            .value_or(Json::Value(-999))
            .GetInt64()
            .value_or(-999);
    }

};

// In a chase the zombies go for the prey and never touch the van: the prey's health rates it.
TEST_F(PlayerProfileEconomyServerTest, AChaseRunIsRatedByItsPreyAndNotByTheUnhurtVan)
{
    PlayerProfile& p = StartClient();
    const auto chapter = Constants::GetChapterById(0);
    ASSERT_NE(chapter, nullptr);
    ASSERT_TRUE(Begin(p, 0));
    // The van is at full health, which would rate three stars: under the same chapter's thresholds
    // another test gets three for 95 of 100. A result of one star can therefore only come from the
    // prey's 0.5.
    SetRun({.earnedCash = 10,
            .vanHealth = 100,
            .vanMaxHealth = 100,
            .starsThresholds = chapter->starsThresholds});
    PlayerProfile::hooks.scavengersNormalisedHp = [] { return std::optional<float>(0.5f); };
    const End end = EndRun(p, 0, true);
    // The hook is static and is cleared before the next ASSERT, since a fatal failure there would
    // leave the test at once with the hook still set.
    PlayerProfile::hooks.scavengersNormalisedHp = nullptr;
    ASSERT_TRUE(end.success);
    EXPECT_EQ(end.stars, 1);
}

TEST_F(PlayerProfileEconomyServerTest, GameBeginSpendsEnergyRefusesWhenShortAndRefillsOnTheClock)
{
    PlayerProfile& p = StartClient();
    ASSERT_EQ(p.energy, GameGlobals::maxEnergy);
    EXPECT_EQ(p.GetTimeToNextEnergyRefill(), milliseconds(0)) << "a full store waits for nothing";
    // Integer division counts whole starts only: a store of 30 at 7 a start would give 4 starts
    // with 2 units left over.
    const std::int32_t starts = GameGlobals::maxEnergy / GameGlobals::gameEnergyCost;
    SetRun({});
    for (std::int32_t i = 0; i < starts; ++i)
    {
        ASSERT_TRUE(Begin(p, 0)) << i;
        // Each run is ended before the next begin. A begin of the chapter whose run is still open
        // continues that run for free, and the loop would then spend energy only once.
        ASSERT_TRUE(EndRun(p, 0, false).success) << i;
    }
    EXPECT_EQ(p.energy, GameGlobals::maxEnergy - starts * GameGlobals::gameEnergyCost);
    EXPECT_FALSE(Begin(p, 0)) << "not enough energy for another start";
    // A refused begin must leave the store as it was, even where a few units remain that do not
    // cover the price.
    EXPECT_EQ(p.energy, GameGlobals::maxEnergy - starts * GameGlobals::gameEnergyCost);

    // The wait shown is the server's refill period, counted from the first spend.
    const milliseconds period(std::llround(60000.0 / GameGlobals::energyRefillRatePerMin));
    // The commands since the first spend have used up some clock time, so the wait is a little
    // under the period. A minute of slack is allowed: with a five-minute period the wait must be
    // over four minutes and at most five.
    const milliseconds wait = p.GetTimeToNextEnergyRefill();
    EXPECT_GT(wait, period - milliseconds(60000));
    EXPECT_LE(wait, period);

    // Two hours on: the server refills one unit per period up to the maximum, and passive
    // income has accrued by the level's hourly rate.
    jumpMs_ += 2 * kHour;
    ASSERT_TRUE(Refresh(p));
    // With a five-minute period this is 7200000 / 300000 = 24 units. Nothing is added for energy
    // left before the jump, so the expectation relies on the starts above having emptied the
    // store, or on the refill reaching the maximum.
    const std::int32_t refilled = static_cast<std::int32_t>(2 * kHour / period.count());
    EXPECT_EQ(p.energy, std::min(GameGlobals::maxEnergy, refilled));
    const auto row = Constants::GetPassiveIncomeDefByLevel(p.GetCurrentPlayerLevel());
    ASSERT_NE(row, nullptr);
    // The product is cut to whole cash and then capped. A rate of 100 an hour with a cap of 500
    // would give 200 here, and nine hours would give 500 instead of 900.
    const std::int32_t income =
        std::min(row->maxCash, static_cast<std::int32_t>(row->cashPerhour * 2.0f));
    EXPECT_EQ(p.GetClaimablePassiveIncome(PaymentModel::Cash), income);
    const std::int64_t cashBefore = p.cash;
    ASSERT_TRUE(Await([&](auto cb) { p.ClaimPassiveIncome(PaymentModel::Cash, cb); }));
    EXPECT_EQ(p.cash, cashBefore + income) << "the server pays what the profile showed";
    // The claim moves the claim time up to now, so nothing has accrued since, and a second claim
    // is refused rather than answered with a payment of zero.
    EXPECT_EQ(p.GetClaimablePassiveIncome(PaymentModel::Cash), 0);
    EXPECT_FALSE(Await([&](auto cb) { p.ClaimPassiveIncome(PaymentModel::Cash, cb); }))
        << "nothing more to claim";
}

TEST_F(PlayerProfileEconomyServerTest, ClocksGoingBackOrStampsAheadNeverGiveNegativeEnergy)
{
    PlayerProfile& p = StartClient();
    ASSERT_TRUE(Begin(p, 0));
    SetRun({});
    ASSERT_TRUE(EndRun(p, 0, false).success);
    // One start has been paid, so the store is below its maximum and a wrongly granted refill
    // would show.
    const std::int32_t afterSpend = p.energy;

    jumpMs_ -= 10 * kHour;  // the server's clock goes back
    ASSERT_TRUE(Refresh(p));
    EXPECT_EQ(p.energy, afterSpend) << "no refill from a clock that went back";
    EXPECT_LE(p.lastEnergyRefillTime.ms(), core_->NowMs());
    // If the refill stamp stayed ten hours ahead of the clock, the wait would be those ten hours
    // plus a period. The upper bound of one period shows that the stamp was pulled back to the
    // server's time.
    const milliseconds wait = p.GetTimeToNextEnergyRefill();
    EXPECT_GT(wait, milliseconds(0));
    EXPECT_LE(wait.count(), std::llround(60000.0 / GameGlobals::energyRefillRatePerMin));

    // A stamp far in the future and a negative count in the record.
    Edit(p,
         [&](RecordEdit& r)
         {
             // The count is negative and all three stamps lie a hundred hours ahead, so each timer
             // has to cope with a negative elapsed time at once.
             r.Set("profile", "energy", Json::Value(-7));
             r.Set("profile", "lastEnergyRefillTs", Json::Value(core_->NowMs() + 100 * kHour));
             r.Set("profile", "piCashClaimTs", Json::Value(core_->NowMs() + 100 * kHour));
             r.Set("profile", "lastAdBoostTs", Json::Value(core_->NowMs() + 100 * kHour));
         });
    ASSERT_TRUE(Refresh(p));
    // The -7 is raised to 0 and does not stay as a debt that later refills would have to work off.
    EXPECT_EQ(p.energy, 0);
    EXPECT_LE(p.lastEnergyRefillTime.ms(), core_->NowMs()) << "the period starts again now";
    // Moving the stamp back to now must not itself count as elapsed time, or each refresh would
    // hand out another unit.
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(Refresh(p));
        EXPECT_EQ(p.energy, 0) << "no refill loop";
    }
    EXPECT_FALSE(Begin(p, 0));
    EXPECT_FALSE(Await([&](auto cb) { p.ClaimPassiveIncome(PaymentModel::Cash, cb); }));
    // Although the claim was refused, the future claim stamp is no longer in the record, so income
    // can accrue from now on instead of waiting out the hundred hours.
    EXPECT_LE(ServerInt(p, "profile", "piCashClaimTs"), core_->NowMs());
    EXPECT_EQ(p.GetComputedAdBoostCount(), p.adBoosts) << "a future stamp refills no boosts";

    jumpMs_ += 6 * 60000;  // one refill period and a minute on
    ASSERT_TRUE(Refresh(p));
    // Six minutes hold one whole five-minute period, and the unit is added to 0. Had the -7 been
    // kept, the count would still be negative.
    EXPECT_EQ(p.energy, 1);
}

TEST_F(PlayerProfileEconomyServerTest, GameEndPaysWithinTheChapterAndUnlocksTheNext)
{
    PlayerProfile& p = StartClient();
    const auto tutorial = Constants::GetChapterById(0);
    ASSERT_NE(tutorial, nullptr);
    EXPECT_TRUE(p.IsChapterUnlocked(0));
    EXPECT_FALSE(p.IsChapterUnlocked(1));
    EXPECT_FALSE(p.HasCompletedFTUE());

    // The server pays only against a run it has opened itself, so an end without a begin is
    // refused whatever the client reports.
    EXPECT_FALSE(EndRun(p, 0, true).success) << "no run was begun";
    ASSERT_TRUE(Begin(p, 0));
    // The claim is small enough for the chapter's limits and is paid in full. The van's 95 of 100
    // is a share of 0.95, which passes all the tutorial's thresholds and gives three stars.
    SetRun({.earnedCash = 40,
            .earnedXP = 5,
            .totalBodyKills = 3,
            .totalHeadKills = 1,
            .vanHealth = 95,
            .vanMaxHealth = 100,
            .starsThresholds = tutorial->starsThresholds});
    const std::int64_t cash = p.cash;
    const End end = EndRun(p, 0, true);
    ASSERT_TRUE(end.success);
    EXPECT_EQ(end.cash, 40);
    EXPECT_EQ(end.gold, 0);
    EXPECT_EQ(end.xp, 5);
    EXPECT_EQ(end.stars, 3);
    // Chapter 0 has no record yet, so all three stars are new and each of them counts towards the
    // perkoins.
    EXPECT_EQ(end.perkoins, 3) << "new stars earn perkoins";
    EXPECT_EQ(p.cash, cash + 40);
    EXPECT_EQ(p.xp, 5);
    const PlayerProfile::ChapterInfo* record = p.GetChapter(0);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->completed);
    EXPECT_EQ(record->maxStars, 3);
    EXPECT_EQ(record->timesPlayed, 1);
    EXPECT_TRUE(p.HasCompletedFTUE());
    EXPECT_TRUE(p.IsChapterUnlocked(1));
    EXPECT_EQ(p.GetLastChapterUnlocked(), 1);
    // The end above closed the run, so a repeated end finds none open and cannot be paid a second
    // time.
    EXPECT_FALSE(EndRun(p, 0, true).success) << "a run ends once";

    // Claims past what the chapter's hordes can give are cut to it; gold needs a wheel.
    ASSERT_TRUE(Begin(p, 1));
    // A billion still fits in 32 bits, whose limit is about 2.147 billion, so the smaller payment
    // comes from the chapter's limit and not from an overflow.
    SetRun({.earnedCash = 1000000000,
            .earnedGold = 500,
            .earnedXP = 1000000,
            .totalBodyKills = 1000000,
            .vanHealth = 10,
            .vanMaxHealth = 100,
            .starsThresholds = {}});
    const End greedy = EndRun(p, 1, false);
    ASSERT_TRUE(greedy.success);
    // The bounds are loose because the exact limit follows from the chapter's tables: some cash
    // has to be paid, but far less than was claimed.
    EXPECT_GT(greedy.cash, 0);
    EXPECT_LT(greedy.cash, 100000);
    EXPECT_EQ(greedy.gold, 0);
    EXPECT_LT(greedy.xp, 10000);
    EXPECT_EQ(greedy.stars, 0);
    EXPECT_EQ(greedy.perkoins, 0);
    // A failed run is recorded as well, but without the completed mark, which is what keeps
    // chapter 2 locked.
    ASSERT_NE(p.GetChapter(1), nullptr);
    EXPECT_FALSE(p.GetChapter(1)->completed);
    EXPECT_EQ(p.GetLastChapterUnlocked(), 1) << "chapter 2 needs chapter 1 completed";

    // The cash of the finished run doubles once.
    std::int32_t doubled = -1;
    // The inner lambda copies cb, because the outer lambda that received it has returned by the
    // time the reply comes; doubled lives in the test and can be held by reference. The amount is
    // stored before cb runs, since cb ends the wait.
    ASSERT_TRUE(Await(
        [&](auto cb) {
            p.RequestDoubleCashBonusAtGameEnd([&, cb](bool ok, std::int32_t c)
                                              { doubled = c, cb(ok); });
        }));
    EXPECT_EQ(doubled, greedy.cash);
    EXPECT_FALSE(
        Await([&](auto cb)
              { p.RequestDoubleCashBonusAtGameEnd([cb](bool ok, std::int32_t) { cb(ok); }); }));
}

// The chapter results grant what each level reached names; the server pays it with the run's
// cash, and a doubling doubles it with the rest.
TEST_F(PlayerProfileEconomyServerTest, ALevelReachedInARunPaysItsRewardWithTheRunsCash)
{
    PlayerProfile& p = StartClient();
    const auto level2 = Constants::GetLevelDefByLevel(2);
    ASSERT_NE(level2, nullptr);
    // Reading a missing key of this map creates it with the value 0, so granted["gold"] below is
    // right even for a level that grants no gold.
    std::map<std::string, std::int32_t> granted;
    ASSERT_TRUE(Constants::AddLevelRewards(level2->rewardString, granted));
    ASSERT_GT(granted["cash"], 0) << level2->rewardString;
    // The record is set five XP short of level 2. The run earns 10, which crosses the limit
    // exactly once and leaves the player five past it.
    Edit(p, [&](RecordEdit& r) { r.Set("profile", "xp", Json::Value(level2->xpRequired - 5)); });
    ASSERT_EQ(p.GetCurrentPlayerLevel(), 1);

    const std::int64_t cash = p.cash;
    const std::int32_t gold = p.gold;
    ASSERT_TRUE(Begin(p, 0));
    SetRun({.earnedCash = 40, .earnedXP = 10, .totalBodyKills = 3, .vanHealth = 100,
            .vanMaxHealth = 100, .starsThresholds = {}});
    const End end = EndRun(p, 0, true);
    ASSERT_TRUE(end.success);
    // The reward is part of the cash the end reports and is not paid separately, which is why the
    // doubling further down includes it.
    EXPECT_EQ(end.cash, 40 + granted["cash"]);
    EXPECT_EQ(end.gold, granted["gold"]);
    EXPECT_EQ(p.GetCurrentPlayerLevel(), 2);
    EXPECT_EQ(p.cash, cash + end.cash);
    EXPECT_EQ(p.gold, gold + end.gold);

    std::int32_t doubled = -1;
    ASSERT_TRUE(Await(
        [&](auto cb) {
            p.RequestDoubleCashBonusAtGameEnd([&, cb](bool ok, std::int32_t c)
                                              { doubled = c, cb(ok); });
        }));
    EXPECT_EQ(doubled, end.cash);
    // The bonus is one more payment of the whole end cash. With a reward of 100 the run would pay
    // 40 + 100 = 140, the doubling another 140, and the total gain would be 280.
    EXPECT_EQ(p.cash, cash + 2 * end.cash);

    // The next run stays on level 2 and pays no level again.
    ASSERT_TRUE(Begin(p, 0));
    // One XP does not reach the next level, so the payment falls back to the 40 that was earned.
    SetRun({.earnedCash = 40, .earnedXP = 1, .totalBodyKills = 3, .vanHealth = 100,
            .vanMaxHealth = 100, .starsThresholds = {}});
    EXPECT_EQ(EndRun(p, 0, true).cash, 40);
}

TEST_F(PlayerProfileEconomyServerTest, DoubleCashAdBoostsAndContinuesFollowTheTables)
{
    PlayerProfile& p = StartClient();
    EXPECT_FALSE(p.HasDoubleCashEnabled());
    ASSERT_TRUE(Await([&](auto cb) { p.RequestDoubleCashBonus(cb); }));
    EXPECT_TRUE(p.HasDoubleCashEnabled());
    EXPECT_EQ(p.doubleCashBonusStack, 1);
    // The stack is an index into the list: entry 1 belongs to a stack of one, and entry 0 to
    // having no bonus. The call to at() throws if the list is too short.
    EXPECT_FLOAT_EQ(p.GetDoubleCashCurrentBonus(), GameGlobals::doubleCashBonusLevels.at(1));

    // A run's cash is sent doubled, and the server allows the doubled amount.
    ASSERT_TRUE(Begin(p, 0));
    // The maximum health of 0 would be the divisor of the health share. With no thresholds given,
    // completion earns one star and nothing can add to it.
    SetRun({.earnedCash = 7, .vanHealth = 1, .vanMaxHealth = 0, .starsThresholds = {}});
    const End end = EndRun(p, 0, true);
    // The product is cut to whole cash, so a factor of 1.5 would give 10 for 10.5.
    EXPECT_EQ(end.cash, static_cast<std::int32_t>(GameGlobals::doubleCashBonusLevels.at(1) * 7));
    EXPECT_EQ(end.stars, 1) << "a van without health counts as unhurt, not a division by zero";

    // A new player has the level's full stock of boosts.
    const std::int32_t stock = p.GetComputedAdBoostCount();
    ASSERT_EQ(stock, p.GetMaxAdBoosts());
    std::int32_t reward = -1;
    const std::int64_t cash = p.cash;
    ASSERT_TRUE(
        Await([&](auto cb)
              { p.ClaimAdBoost(true, [&, cb](bool ok, std::int32_t r) { reward = r, cb(ok); }); }));
    EXPECT_EQ(reward, p.GetCurrentAdBoostDef()->adReward);
    EXPECT_EQ(p.cash, cash + reward);
    EXPECT_EQ(p.GetComputedAdBoostCount(), stock - 1);
    EXPECT_GT(p.GetTimeToNextAdBoost(), milliseconds(0));

    // A continue needs an open run and the price.
    const auto chapter1 = Constants::GetChapterById(1);
    ASSERT_NE(chapter1, nullptr);
    std::vector<std::string> spends;
    // The lambda refers to the local list, so the hook is valid only while this test runs.
    PlayerProfile::hooks.reportSpendCurrency =
        [&](const std::string& model, std::int32_t amount, const std::string& reason)
    { spends.push_back(model + " " + std::to_string(amount) + " " + reason); };
    // The run of chapter 0 has ended, so no run is open and the server refuses. Comparing the
    // whole list afterwards also shows that the spend was reported exactly once.
    EXPECT_FALSE(Await([&](auto cb) { p.PayForContinue(PaymentModel::Gold, *chapter1, cb); }));
    EXPECT_EQ(spends, std::vector<std::string>{"Gold " + std::to_string(chapter1->goldResetCost) +
                                               " pay to continue"})
        << "reported although the server refused it";
    EXPECT_FALSE(Begin(p, 2)) << "chapter 2 is locked until chapter 1 is completed";
    EXPECT_FALSE(Begin(p, 99)) << "no such chapter";
    ASSERT_TRUE(Begin(p, 1));
    // The starting gold has to cover one continue but not two; the second payment below is refused
    // only on that condition.
    ASSERT_GE(p.gold, chapter1->goldResetCost);
    const std::int32_t goldBefore = p.gold;
    EXPECT_TRUE(Await([&](auto cb) { p.PayForContinue(PaymentModel::Gold, *chapter1, cb); }));
    EXPECT_EQ(p.gold, goldBefore - chapter1->goldResetCost);
    EXPECT_FALSE(Await([&](auto cb) { p.PayForContinue(PaymentModel::Gold, *chapter1, cb); }))
        << "the gold is spent";
    EXPECT_EQ(p.gold, goldBefore - chapter1->goldResetCost);
    // This guards the next refusal: with enough gold the refill would go through, and the check
    // for a gold shortage would test nothing.
    ASSERT_LT(p.gold, GameGlobals::refillEnergyCost);
    const std::int32_t energy = p.energy;
    EXPECT_FALSE(Await([&](auto cb) { p.RequestEnergyRefill(cb, "gold"); })) << "gold short";
    EXPECT_EQ(p.energy, energy);
    // Paying by ad needs no gold and fills the store completely, so a further request is refused
    // because there is nothing left to fill.
    EXPECT_TRUE(Await([&](auto cb) { p.RequestEnergyRefill(cb, "ad"); }));
    EXPECT_EQ(p.energy, GameGlobals::maxEnergy);
    EXPECT_FALSE(Await([&](auto cb) { p.RequestEnergyRefill(cb, "ad"); })) << "already full";
}

TEST_F(PlayerProfileEconomyServerTest, WheelGivesADefinitionASelectionAndOneRespin)
{
    PlayerProfile& p = StartClient();
    // Chapter 1 opens only after chapter 0, so the completion is written into the record instead
    // of playing a run for it.
    Edit(p, [](RecordEdit& r) { r.Set("chapter_0", "completed", Json::Value(1)); });
    ASSERT_TRUE(Begin(p, 1));

    std::optional<PlayerProfile::WheelDefinition> wheel;
    // -2 is the value before any answer, while -1 is the answer for no wheel, so the two cannot be
    // confused.
    std::int32_t selected = -2;
    bool done = false;
    // Each request clears done first, or the flag left by the previous answer would end the wait
    // at once. The reply writes to the test's locals, so they always hold the latest answer.
    const auto ask = [&](const std::string& horde, std::int32_t wave)
    {
        done = false;
        p.RequestWheelSegments(horde, wave,
                               [&](std::optional<PlayerProfile::WheelDefinition> w, std::int32_t s)
                               {
                                   wheel = std::move(w);
                                   selected = s;
                                   done = true;
                               });
        ASSERT_TRUE(RunUntil([&] { return done; }));
    };
    ask("c1s1", 0);
    EXPECT_EQ(selected, -1) << "no wheel after that wave";

    ask("c1s2", 0);
    ASSERT_TRUE(wheel.has_value());
    ASSERT_GT(wheel->GetSegmentCount(), 1);
    // The answer names a segment by its id and not by its position, so it is looked up by id.
    const PlayerProfile::SegmentPtr won = wheel->GetSegmentByID(selected);
    ASSERT_NE(won, nullptr);
    EXPECT_TRUE(p.canRespinWheel);
    const std::int32_t first = selected;
    ask("c1s2", 0);
    EXPECT_EQ(selected, first) << "asking again draws nothing new";

    std::int32_t again = -2;
    p.RequestWheelRespin("ad", [&](std::int32_t s) { again = s; });
    ASSERT_TRUE(RunUntil([&] { return again != -2; }));
    // The respin is looked up in a copy without the first segment. If it landed on the same
    // segment again, the lookup would return null.
    PlayerProfile::WheelDefinition rest = *wheel;
    rest.RemoveSegmentByID(first);
    const PlayerProfile::SegmentPtr prize = rest.GetSegmentByID(again);
    ASSERT_NE(prize, nullptr) << "the respin lands on another wedge";
    EXPECT_FALSE(p.canRespinWheel);
    std::int32_t third = -2;
    p.RequestWheelRespin("ad", [&](std::int32_t s) { third = s; });
    ASSERT_TRUE(RunUntil([&] { return third != -2; }));
    EXPECT_EQ(third, -1) << "one respin per wheel";

    // What the wheel gave is what the run may claim beyond its zombies.
    const bool gold = prize->Type() == PlayerProfile::SegmentDefinition::SegmentType::Gold;
    SetRun({.earnedGold = 100000, .vanHealth = 1, .vanMaxHealth = 1, .starsThresholds = {}});
    const End end = EndRun(p, 1, false);
    ASSERT_TRUE(end.success);
    // Only the prize that the respin left in force counts. If the first draw was gold and the
    // respin was not, the claim of 100000 is still cut to 0.
    EXPECT_EQ(end.gold, gold ? prize->Amount() : 0);
}

TEST_F(PlayerProfileEconomyServerTest, ToolOfferSkipsUnknownToolsAndAllowsOneRespin)
{
    PlayerProfile& p = StartClient();
    // The tool table of this test lacks two of the basic pool's four tools.
    const std::set<std::string> known = {"tool_reload", "tool_clip"};
    // The set is copied into the hook, which is static and would otherwise refer to a local of
    // this test. Levels above 0 are reported as unknown too.
    PlayerProfile::hooks.toolExists = [known](const std::string& id, std::int32_t level)
    { return level == 0 && known.count(id) != 0; };

    // An empty error means success, so a separate word is needed to mark that no answer has come
    // yet.
    std::string error = "unset";
    std::vector<PlayerProfile::ToolChoice> tools;
    const auto spin = [&](auto request)
    {
        error = "unset";
        request(
            [&](const std::string& e, const std::vector<PlayerProfile::ToolChoice>& t)
            {
                error = e;
                tools = t;
            });
        ASSERT_TRUE(RunUntil([&] { return error != "unset"; }));
    };
    spin([&](auto cb) { p.RequestToolsSpin("c1s1", 0, false, cb); });
    EXPECT_FALSE(error.empty()) << "no run is open";
    EXPECT_TRUE(tools.empty());
    // The optional distinguishes a request that was answered with no tools from one that was never
    // made.
    ASSERT_TRUE(p.lastTools.has_value());
    EXPECT_TRUE(p.lastTools->empty());

    ASSERT_TRUE(Begin(p, 0));
    spin([&](auto cb) { p.RequestToolsSpin("c1s1", 0, false, cb); });
    EXPECT_EQ(error, "");
    EXPECT_TRUE(p.canRespinTools);
    // Three of the four pool tools: at least one of the unknown two is offered and skipped.
    EXPECT_TRUE(console_.ContainsError(
        "Couldn't find a valid ToolDef while loading server choices (tool id: tool_"));
    // Three different tools are drawn and only two are unknown, so at least one known tool
    // remains, and at most two.
    ASSERT_FALSE(tools.empty());
    EXPECT_LE(tools.size(), 2u);
    for (const auto& t : tools)
    {
        EXPECT_TRUE(known.count(t.id) != 0) << t.id;
    }
    EXPECT_EQ(*p.lastTools, tools);
    const auto first = tools;
    spin([&](auto cb) { p.RequestToolsSpin("c1s1", 0, false, cb); });
    EXPECT_EQ(tools, first) << "the same wave's offer is not drawn again";

    spin([&](auto cb) { p.RequestToolRespinViaAd("c1s1", 0, false, cb); });
    EXPECT_EQ(error, "");
    EXPECT_FALSE(p.canRespinTools);
    // The first respin used up the offer's only one, so another way of paying is refused too. The
    // refusal also empties the profile's list of tools.
    spin([&](auto cb) { p.RequestToolRespin(0, "c1s1", 0, false, cb); });
    EXPECT_FALSE(error.empty()) << "one respin per offer";
    EXPECT_FALSE(p.canRespinTools);
    EXPECT_TRUE(p.lastTools->empty());

    // The refused respin emptied the list in the profile, but the server still holds the offer, so
    // one choice can be confirmed. That closes the offer, and a second choice is refused.
    EXPECT_TRUE(Await([&](auto cb) { p.ConfirmToolChoice(0, 0, false, false, cb); }));
    EXPECT_FALSE(Await([&](auto cb) { p.ConfirmToolChoice(0, 0, false, false, cb); }))
        << "the offer was taken";
}

// A run starts with its chapter's granted tools: an offer brings a granted tool only a level
// above the one granted and never one granted at its last level, so no card it shows is one
// the run would refuse.
TEST_F(PlayerProfileEconomyServerTest, ToolOffersStartAboveTheChaptersGrantedTools)
{
    PlayerProfile& p = StartClient();
    // Every tool counts as known here, so the profile drops none itself, and what is absent was
    // left out by the server.
    PlayerProfile::hooks.toolExists = [](const std::string&, std::int32_t) { return true; };
    // Chapter 1 grants tool_damage at level 0 and tool_reload at its last level, 1; the basic
    // pool of its first stage offers three of damage, fire rate, reload and clip.
    Edit(p, [](RecordEdit& r) { r.Set("chapter_0", "completed", Json::Value(1)); });
    ASSERT_TRUE(Begin(p, 1));
    int offered = 0;
    // The first pair is written out so that the type of the list can be deduced; the plain braces
    // after it convert to that type.
    for (const auto& [horde, wave] : {std::pair{"c1s1", 0}, {"c1s1", 1}, {"c1s2", 0}, {"c1s2", 2}})
    {
        std::string error = "unset";
        std::vector<PlayerProfile::ToolChoice> tools;
        p.RequestToolsSpin(horde, wave, false,
                           [&](const std::string& e, const std::vector<PlayerProfile::ToolChoice>& t)
                           {
                               error = e;
                               tools = t;
                           });
        ASSERT_TRUE(RunUntil([&] { return error != "unset"; }));
        EXPECT_EQ(error, "") << horde << " wave " << wave;
        for (const auto& t : tools)
        {
            ++offered;
            EXPECT_NE(t.id, "tool_reload") << horde << " wave " << wave;
            if (t.id == "tool_damage")
            {
                // The chapter already grants level 0, so the next useful card is level 1.
                EXPECT_EQ(t.level, 1) << horde << " wave " << wave;
            }
        }
    }
    // Without this count the loop's checks would pass even if every offer came back empty.
    EXPECT_GT(offered, 0);
}

// A game killed mid-chapter begins the chapter again on its next start: the run the server
// holds goes on, paid once, with what it won and its resume save; its end closes it and drops
// the save, and a run begun after that is a new one.
TEST_F(PlayerProfileEconomyServerTest, ABeginOfTheOpenRunsChapterContinuesItAtNoCost)
{
    PlayerProfile& p = StartClient();
    const std::int32_t energy = p.energy;
    // The save is written straight into the server's record, as no command here creates one. The
    // chapter is captured by value.
    const auto save = [&](std::int32_t chapter)
    {
        Edit(p,
             [chapter](RecordEdit& r)
             {
                 r.Set("saveGameData", "chapterID", Json::Value(chapter));
                 r.Set("saveGameData", "currentWave", Json::Value(1));
             });
    };
    const auto saveKept = [&]
    { return records_->ReadCell(p.publicID(), "saveGameData", "chapterID").has_value(); };

    ASSERT_TRUE(Begin(p, 0));
    EXPECT_EQ(p.energy, energy - GameGlobals::gameEnergyCost);
    // The 7 is a marker: it survives as long as the same run goes on and turns to 0 when a new one
    // is opened.
    Edit(p, [](RecordEdit& r) { r.Set("run", "wheelCash", Json::Value(7)); });
    save(0);
    for (int resume = 0; resume < 3; ++resume)
    {
        ASSERT_TRUE(Begin(p, 0)) << resume;
        EXPECT_EQ(p.energy, energy - GameGlobals::gameEnergyCost) << "resume " << resume;
        EXPECT_EQ(ServerInt(p, "run", "wheelCash"), 7) << "the run's wheel winnings stay";
        EXPECT_TRUE(saveKept()) << "the run's resume save stays";
    }

    SetRun({});
    ASSERT_TRUE(EndRun(p, 0, false).success);
    EXPECT_FALSE(saveKept()) << "the ended run's save can no longer be resumed";
    EXPECT_FALSE(EndRun(p, 0, false).success) << "a continued run still ends once";

    save(0);  // left over from a run that has ended
    ASSERT_TRUE(Begin(p, 0));
    EXPECT_EQ(p.energy, energy - 2 * GameGlobals::gameEnergyCost) << "a new run is paid";
    // A missing cell would read as -999, so 0 means that the new run wrote its own starting value
    // over the old 7.
    EXPECT_EQ(ServerInt(p, "run", "wheelCash"), 0);
    EXPECT_FALSE(saveKept()) << "a new run drops a save of an earlier one";
}

TEST_F(PlayerProfileEconomyServerTest, AResentGameBeginIsAppliedOnce)
{
    PlayerProfile& p = StartClient();
    const std::int32_t energy = p.energy;
    // The reply is lost with the connection; the client sends the request again.
    core_->CloseAfterFrames(1);
    bool done = false;
    bool ok = false;
    // The Begin helper is not used because it would wait for the answer, while the connection has
    // to be changed back while the request is still under way.
    p.RequestGameBegin(0,
                       [&](bool s)
                       {
                           done = true;
                           ok = s;
                       });
    RunFor(0.5);
    core_->CloseAfterFrames(0);
    // The longer limit leaves room for the connection to be made again and the request to be
    // repeated.
    ASSERT_TRUE(RunUntil([&] { return done; }, 120));
    EXPECT_TRUE(ok);
    EXPECT_EQ(p.energy, energy - GameGlobals::gameEnergyCost);
    // The energy alone would not prove this, since a second begin of an open run's chapter is free
    // anyway. The counter shows that the server recognised the repeated request and answered it
    // again.
    EXPECT_GT(core_->stats().answeredAgain, 0u) << "the request really was sent again";
}

}  // namespace

namespace
{
TEST_F(PlayerProfileEconomyServerTest, AClientsOwnEconomyCellsAreDroppedAndItsSettingsKept)
{
    PlayerProfile& p = StartClient();
    const std::int64_t cash = ServerInt(p, "profile", "cash");
    Kv4::Dataset* user = p.userData();
    ASSERT_NE(user, nullptr);
    // These values go straight into the client's copy of its data, past every command, and reach
    // the server together with the refresh below.
    user->GetSection("profile")->Set("cash", std::int64_t{999999});
    user->GetSection("profile")->Set("energy", std::int64_t{999});
    // This is the counterpart to the refused cells: because it arrives, their absence on the
    // server cannot be explained by the data never having been sent.
    user->GetSection("devSettings")->Set("noTimeLimit", true);
    Kv4::DataSection* gadget = user->CreateSection("gadget_3");
    gadget->Set("productId", std::string("gadget_turret"));
    gadget->Set("amount", std::int64_t{50});
    ASSERT_TRUE(Refresh(p));
    EXPECT_FALSE(records_->ReadCell(p.publicID(), "gadget_3", "amount"))
        << "a client cannot give itself gadgets";
    EXPECT_EQ(ServerInt(p, "profile", "cash"), cash);
    EXPECT_EQ(ServerInt(p, "profile", "energy"), GameGlobals::maxEnergy);
    EXPECT_EQ(ServerInt(p, "devSettings", "noTimeLimit"), 1) << "a setting still travels";
    EXPECT_TRUE(console_.Contains(Engine::LogLevel::Log, "may not set profile.cash"));
}
}  // namespace
