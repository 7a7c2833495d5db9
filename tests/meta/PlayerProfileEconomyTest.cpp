// The profile's economy timers and progress queries over small tables of their own: stars of a
// run, the energy wait, double cash, passive income, unlocks, cooldowns, levels, ad boosts and
// the ad-free status, and the wheel read from a reply.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/AdSettings.h"
#include "data/ChapterDef.h"
#include "data/Constants.h"
#include "data/GameGlobals.h"
#include "data/Levels.h"
#include "foundation/Parse.h"
#include "foundation/TimeHelper.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/GameObject.h"
#include "support/CustomReply.h"
#include "support/FreshWorld.h"

namespace
{
using Constants::GameGlobals;
using Constants::PaymentModel;
using Kv4::ParseNode;
using std::chrono::milliseconds;
using std::chrono::minutes;
using ResultMap = Kv4::Dataset::ResultMap;

// SetUp hands this fixed moment, in Unix milliseconds, to TimeHelper as the server's time. Stamps
// are counted back from it with Ago, so the waits come out as exact numbers.
constexpr std::int64_t kNow = 1760000000000;
constexpr std::int64_t kMinute = 60000;

Kv4::DateTime Ago(std::int64_t ms)
{
    return Kv4::DateTime::FromUnixMs(kNow - ms);
}

ResultMap Custom(const std::string& json)
{
    return TestSupport::CustomReply(json);
}

// No server takes part: a test writes the profile's fields and the global tables directly and
// reads the computed answer at once. Those tables are static and shared with every other test in
// the program, so SetUp stores them and TearDown puts them back.
class PlayerProfileEconomyTest : public TestSupport::FreshWorld
{
protected:
    void SetUp() override
    {
        // The values are assigned by position and have to follow the order of the fields in Saved.
        // The tables hold shared pointers, so a test should add rows of its own: a change inside
        // an existing row would survive the restore.
        saved_ = {GameGlobals::maxEnergy,
                  GameGlobals::energyRefillRatePerMin,
                  GameGlobals::doubleCashPerAdDurationMins,
                  GameGlobals::doubleCashBonusLevels,
                  GameGlobals::noAdsBundleId,
                  Constants::LevelDefs,
                  Constants::PassiveIncomeDefs,
                  Constants::AdBoostDefs,
                  Constants::ChapterDefs};
        // The old clock state is dropped before the fixed time is set, so that nothing from an
        // earlier test affects it.
        Kv4::TimeHelper::ResetState();
        Kv4::TimeHelper::SetServerTime(kNow, 0);
        Engine::GameObject* o = Engine::GameObject::Create("services");
        p_ = o->AddComponent<PlayerProfile>();
        p_->SetEnabled(false);
        PlayerProfile::hooks = {};
        // A single level that needs no XP puts a fresh profile at level 0, which is where the
        // income and boost tests place their rows.
        SetLevels({{0, 0}});
        Constants::ChapterDefs.clear();
    }
    void TearDown() override
    {
        GameGlobals::maxEnergy = saved_.maxEnergy;
        GameGlobals::energyRefillRatePerMin = saved_.rate;
        GameGlobals::doubleCashPerAdDurationMins = saved_.duration;
        GameGlobals::doubleCashBonusLevels = saved_.bonus;
        GameGlobals::noAdsBundleId = saved_.noAds;
        Constants::LevelDefs = saved_.levels;
        Constants::PassiveIncomeDefs = saved_.income;
        Constants::AdBoostDefs = saved_.boosts;
        Constants::ChapterDefs = saved_.chapters;
        PlayerProfile::hooks = {};
        Kv4::TimeHelper::ResetState();
    }

    // Replaces the whole table with pairs of level and total XP required, and the tests list them
    // in ascending order.
    static void SetLevels(std::initializer_list<std::pair<std::int32_t, std::int32_t>> levels)
    {
        Constants::LevelDefs.clear();
        for (const auto& [level, xp] : levels)
        {
            auto def = std::make_shared<Constants::LevelDef>();
            def->level = level;
            def->xpRequired = xp;
            Constants::LevelDefs.push_back(def);
        }
    }
    // The returned pointer is the same object the table holds, so a test can change a cooldown or
    // the active flag later and the profile sees it at once.
    static std::shared_ptr<Constants::ChapterDef> AddChapter(std::int32_t id, std::int32_t stars,
                                                             bool special = false,
                                                             std::int32_t after = -1)
    {
        auto c = std::make_shared<Constants::ChapterDef>();
        c->id = id;
        c->active = true;
        c->starsForUnlock = stars;
        c->specialMission = special;
        c->unlockAfter = after;
        Constants::ChapterDefs.push_back(c);
        return c;
    }
    // Writes the record under the key "chapter_" followed by the id, with one play, and replaces
    // an earlier record of the same chapter.
    void Record(std::int32_t id, bool completed, std::int32_t stars, Kv4::DateTime played = {})
    {
        p_->_chapters["chapter_" + std::to_string(id)] =
            PlayerProfile::ChapterInfo(1, completed, stars, played);
    }

    struct Saved
    {
        std::int32_t maxEnergy;
        float rate;
        std::int32_t duration;
        std::vector<float> bonus;
        std::string noAds;
        Constants::DefList<Constants::LevelDef> levels;
        Constants::DefList<Constants::PassiveIncomeDef> income;
        Constants::DefList<Constants::AdBoostDef> boosts;
        Constants::DefList<Constants::ChapterDef> chapters;
    } saved_;
    PlayerProfile* p_ = nullptr;
};

TEST_F(PlayerProfileEconomyTest, StarsFollowTheChapterThresholdsOfTheRun)
{
    EXPECT_EQ(p_->GetCurrentStarsForVanHp(false), 0);
    EXPECT_EQ(p_->GetCurrentStarsForVanHp(true), 1) << "no run kept";
    // With thresholds of 0.3, 0.6 and 0.9 a van at 95 of 100 passes all three and gets three
    // stars, and at 70 it gets two. Completion alone is worth one star, so 20, 10 and 0 still give
    // one although they pass no threshold.
    const struct
    {
        std::int32_t health;
        std::int32_t stars;
    } cases[] = {{100, 3}, {95, 3}, {70, 2}, {50, 1}, {40, 1}, {20, 1}, {10, 1}, {0, 1}};
    for (const auto& c : cases)
    {
        PlayerProfileRunResults run;
        run.vanHealth = c.health;
        run.vanMaxHealth = 100;
        run.starsThresholds = {0.3f, 0.6f, 0.9f};
        PlayerProfile::hooks.chapterRun = [run] { return run; };
        EXPECT_EQ(p_->GetCurrentStarsForVanHp(true), c.stars) << c.health;
        // A run that was not completed earns nothing, however healthy the van is.
        EXPECT_EQ(p_->GetCurrentStarsForVanHp(false), 0) << c.health;
    }
    EXPECT_EQ(p_->GetCurrentStarsForScavengerHp(true), 1) << "no scavengers";
    // The thresholds still come from the last run of the loop, whose van has no health. The two
    // stars therefore come from 0.65 lying between 0.6 and 0.9.
    PlayerProfile::hooks.scavengersNormalisedHp = [] { return std::optional<float>(0.65f); };
    EXPECT_EQ(p_->GetCurrentStarsForScavengerHp(true), 2);
    EXPECT_EQ(p_->GetCurrentStarsForScavengerHp(false), 0);
}

TEST_F(PlayerProfileEconomyTest, EnergyWaitIsTheRefillPeriodFromTheLastRefill)
{
    GameGlobals::maxEnergy = 30;
    // A rate of 0.2 units a minute makes the refill period five minutes.
    GameGlobals::energyRefillRatePerMin = 0.2f;
    p_->energy = 30;
    p_->lastEnergyRefillTime = Ago(1000 * kMinute);
    // The old stamp does not matter while the store is full.
    EXPECT_EQ(p_->GetTimeToNextEnergyRefill(), milliseconds(0));
    p_->energy = 10;
    p_->lastEnergyRefillTime = Ago(kMinute);
    // One of the five minutes has passed, so four are left. After six minutes the wait below is
    // held at zero and does not become minus one.
    EXPECT_EQ(p_->GetTimeToNextEnergyRefill(), minutes(4));
    p_->lastEnergyRefillTime = Ago(6 * kMinute);
    EXPECT_EQ(p_->GetTimeToNextEnergyRefill(), milliseconds(0));
    GameGlobals::energyRefillRatePerMin = 0.0f;
    EXPECT_EQ(p_->GetTimeToNextEnergyRefill(), milliseconds(0)) << "no rate, no division";
}

TEST_F(PlayerProfileEconomyTest, DoubleCashStepsUpItsListWhileActive)
{
    GameGlobals::doubleCashBonusLevels = {1.0f, 1.5f, 2.0f, 3.0f};
    GameGlobals::doubleCashPerAdDurationMins = 30;
    // The stack is an index into the bonus list: a stack of 2 reads 2.0 now and 3.0 next. At 31
    // minutes the 30-minute window has closed, so the stored stack is ignored and the list starts
    // again with 1.0 and then 1.5.
    const struct
    {
        std::int32_t stack;
        std::int64_t agoMin;
        bool active;
        float current;
        float next;
        bool atMax;
    } cases[] = {
        {2, 10, true, 2.0f, 3.0f, false},
        {3, 10, true, 3.0f, 3.0f, true},
        {2, 31, false, 1.0f, 1.5f, false},
        {9, 10, true, 3.0f, 3.0f, true},  // a stack past the list reads its last entry
    };
    for (const auto& c : cases)
    {
        p_->doubleCashBonusStack = c.stack;
        p_->lastDoubleCashAdActivatedTime = Ago(c.agoMin * kMinute);
        EXPECT_EQ(p_->HasDoubleCashEnabled(), c.active) << c.stack << "/" << c.agoMin;
        EXPECT_FLOAT_EQ(p_->GetDoubleCashCurrentBonus(), c.current) << c.stack << "/" << c.agoMin;
        EXPECT_FLOAT_EQ(p_->GetDoubleCashNextBonus(), c.next) << c.stack << "/" << c.agoMin;
        EXPECT_EQ(p_->HasReachedDoubleCashMaxStack(), c.atMax) << c.stack << "/" << c.agoMin;
    }
    // The list has four entries and entry 0 stands for no bonus, so three steps remain.
    EXPECT_EQ(PlayerProfile::GetDoubleCashMaxStack(), 3);
    p_->lastDoubleCashAdActivatedTime = Ago(10 * kMinute);
    EXPECT_EQ(p_->GetDoubleCashOfferTimeLeft(), minutes(20));
    GameGlobals::doubleCashBonusLevels.clear();
    // An empty list gives 0 and not -1, and the bonus below falls back to a neutral factor of 1
    // although the window is still open.
    EXPECT_EQ(PlayerProfile::GetDoubleCashMaxStack(), 0);
    EXPECT_FLOAT_EQ(p_->GetDoubleCashCurrentBonus(), 1.0f);
}

TEST_F(PlayerProfileEconomyTest, PassiveIncomeAccruesByTheHourUpToTheCap)
{
    auto row = std::make_shared<Constants::PassiveIncomeDef>();
    row->level = 0;
    row->cashPerhour = 100;
    row->maxCash = 500;
    row->goldPerHour = 0.5f;
    row->maxGold = 4;
    Constants::PassiveIncomeDefs = {row};
    // Cash at 100 an hour has earned 98 after 59 minutes, yet nothing can be claimed before the
    // first full hour. After that, parts of an hour count: 3.5 hours give 350, and nine hours are
    // capped at 500. Gold at 0.5 an hour needs two hours for its first whole unit, and five hours
    // give 2.5, cut to 2.
    const struct
    {
        PaymentModel currency;
        std::int64_t agoMin;
        std::int32_t claimable;
        milliseconds wait;
    } cases[] = {
        {PaymentModel::Cash, 59, 0, minutes(1)},
        {PaymentModel::Cash, 210, 350, milliseconds(0)},
        {PaymentModel::Cash, 540, 500, milliseconds(0)},
        {PaymentModel::Gold, 119, 0, minutes(1)},
        {PaymentModel::Gold, 300, 2, milliseconds(0)},
    };
    for (const auto& c : cases)
    {
        // Both stamps are set to the same age, so the difference between the rows comes from the
        // currency alone.
        p_->lastPassiveIncomeCashClaimTime = Ago(c.agoMin * kMinute);
        p_->lastPassiveIncomeGoldClaimTime = Ago(c.agoMin * kMinute);
        EXPECT_EQ(p_->GetClaimablePassiveIncome(c.currency), c.claimable) << c.agoMin;
        EXPECT_EQ(p_->TimeLeftForNextPassiveIncome(c.currency), c.wait) << c.agoMin;
    }
    EXPECT_TRUE(p_->IsPassiveIncomeEnabled());
    EXPECT_EQ(p_->GetClaimablePassiveIncome(PaymentModel::Perkoin), 0);

    SetLevels({{0, 0}, {1, 10}});
    p_->xp = 10;  // level 1 has no row
    EXPECT_FALSE(p_->IsPassiveIncomeEnabled());
    EXPECT_FALSE(p_->HasClaimablePassiveIncome());
    EXPECT_EQ(p_->GetClaimablePassiveIncome(PaymentModel::Cash), 0);
    // The largest duration means that no income will ever come, while zero would mean that it is
    // ready to claim.
    EXPECT_EQ(p_->TimeLeftForNextPassiveIncome(PaymentModel::Cash), milliseconds::max());
}

TEST_F(PlayerProfileEconomyTest, UnlocksNeedThePrecedingChapterAndStars)
{
    AddChapter(0, 0);
    AddChapter(1, 0);
    AddChapter(2, 2);
    // This special chapter follows chapter 1 instead of the chapter before it, so chapter 2 need
    // not be completed for it.
    AddChapter(3, 5, true, 1);
    Record(0, true, 3);  // the tutorial's stars never count
    Record(1, true, 3);
    EXPECT_EQ(p_->GetTotalStarsEarned(), 3);
    EXPECT_TRUE(p_->IsChapterUnlocked(1));
    EXPECT_TRUE(p_->IsChapterUnlocked(2));
    // Chapter 1 is completed, but three stars are short of the five required.
    EXPECT_FALSE(p_->IsChapterUnlocked(3));
    EXPECT_EQ(p_->GetLastChapterUnlocked(), 2);
    // Stars count even when the chapter is not completed: 3 + 2 makes the five that chapter 3
    // needs.
    Record(2, false, 2);
    EXPECT_TRUE(p_->IsChapterUnlocked(3)) << "five stars and chapter 1 completed";
    p_->_chapters.erase("chapter_1");
    EXPECT_FALSE(p_->IsChapterUnlocked(3)) << "the chapter it follows is not completed";
    // The two stars from chapter 2 still meet its own requirement of two, so it is locked only
    // because chapter 1 is no longer completed.
    EXPECT_FALSE(p_->IsChapterUnlocked(2));
    p_->unlockedAllChapters = true;
    EXPECT_TRUE(p_->IsChapterUnlocked(3));
}

TEST_F(PlayerProfileEconomyTest, CooldownsAndTheFirstTimeTutorial)
{
    auto cooling = AddChapter(1, 0);
    // The cooldown is in seconds: 600 are ten minutes, and the last play was four minutes ago, so
    // six are left.
    cooling->cooldownSecs = 600;
    Record(1, false, 0, Ago(4 * kMinute));
    EXPECT_EQ(p_->GetChapterCoolDownTimeLeft(*cooling), minutes(6));
    EXPECT_TRUE(p_->IsChapterCoolingDown(*cooling));
    // The chapter is changed in the table itself, and without a cooldown the recent play no longer
    // matters.
    cooling->cooldownSecs = 0;
    EXPECT_FALSE(p_->IsChapterCoolingDown(*cooling));
    EXPECT_EQ(p_->GetChapterTimesPlayed(*cooling), 1);

    p_->_chapters.clear();
    EXPECT_TRUE(p_->HasCompletedFTUE()) << "no chapter 0 in the table";
    auto tutorial = AddChapter(0, 0);
    EXPECT_FALSE(p_->HasCompletedFTUE());
    // An inactive tutorial cannot be played, so it counts as completed; otherwise a new player
    // could never get past it.
    tutorial->active = false;
    EXPECT_TRUE(p_->HasCompletedFTUE());
}

TEST_F(PlayerProfileEconomyTest, PlayerLevelAndTheXpToTheNext)
{
    // The last column is the width of the level and not a total: at 300 XP the player is on level
    // 2, with 200 left to 500, and the width is 500 - 250 = 250. On the highest level both figures
    // are 0.
    const struct
    {
        std::int32_t xp;
        std::int32_t level;
        std::int32_t left;
        std::int32_t required;
    } cases[] = {{99, 0, 1, 100}, {300, 2, 200, 250}, {500, 3, 0, 0}, {9000, 3, 0, 0}};
    SetLevels({{0, 0}, {1, 100}, {2, 250}, {3, 500}});
    for (const auto& c : cases)
    {
        p_->xp = c.xp;
        EXPECT_EQ(p_->GetCurrentPlayerLevel(), c.level) << c.xp;
        EXPECT_EQ(p_->GetXpLeftForNextLevel(), c.left) << c.xp;
        EXPECT_EQ(p_->GetXpRequiredForNextLevel(), c.required) << c.xp;
    }
    // A table that starts at level 1 gives a new player level 1, not "no level".
    SetLevels({{1, 0}, {2, 100}});
    p_->xp = 0;
    EXPECT_EQ(p_->GetCurrentPlayerLevel(), 1);
    EXPECT_EQ(p_->GetXpLeftForNextLevel(), 100);
    SetLevels({{0, 50}});
    p_->xp = 10;
    // The lowest level needs 50 XP, so with 10 no row applies and -1 stands for no level.
    EXPECT_EQ(p_->GetCurrentPlayerLevel(), -1);
}

TEST_F(PlayerProfileEconomyTest, AdBoostsRefillUpToTheLevelsStock)
{
    auto def = std::make_shared<Constants::AdBoostDef>();
    def->level = 0;
    def->maxAds = 5;
    def->refillTime = 3600;
    Constants::AdBoostDefs = {def};
    p_->adBoosts = 0;
    // The refill time is 3600 seconds, so 150 minutes hold two whole refills and the half one is
    // not counted.
    p_->lastAdBoostTime = Ago(150 * kMinute);
    EXPECT_EQ(p_->GetComputedAdBoostCount(), 2);
    p_->adBoosts = 4;
    // 4 + 2 would be six, and the level's stock caps it at five.
    EXPECT_EQ(p_->GetComputedAdBoostCount(), 5);
    p_->adBoosts = 0;
    p_->lastAdBoostTime = Ago(20 * kMinute);
    EXPECT_EQ(p_->GetComputedAdBoostCount(), 0);
    // Twenty minutes of the hour have passed, so forty are left.
    EXPECT_EQ(p_->GetTimeToNextAdBoost(), minutes(40));
    def->refillTime = 0;
    EXPECT_EQ(p_->GetComputedAdBoostCount(), 0) << "no refill time, no division";

    GameGlobals::noAdsBundleId = "bundle_noads";
    EXPECT_FALSE(p_->HasDisabledAds());
    PlayerProfile::IAPHistory purchase;
    purchase.sku = "bundle_noads";
    // The purchase is recognised by its sku, which has to equal the configured bundle id.
    p_->IAPHistoryEntries[1] = purchase;
    EXPECT_TRUE(p_->HasDisabledAds()) << "bought the no-ads product";
    // The purchase is removed first, so that the flag alone has to give the result.
    p_->IAPHistoryEntries.clear();
    p_->hasNoAds = true;
    EXPECT_TRUE(p_->HasDisabledAds());
}

TEST_F(PlayerProfileEconomyTest, WheelSegmentsAreReadInOrderAndFoundById)
{
    // The reply mixes good and bad entries: the bare 7 is not a segment and is skipped with an
    // error, id 4 occurs twice, and the last segment gives its type as a number in text and an
    // amount that does not parse.
    const ResultMap recv =
        Custom(R"({"segments":[{"id":4,"weight":10,"type":"Cash","custom":"250"},7,)"
               R"({"id":9,"weight":3,"type":"Tool","custom":"tool_clip"},)"
               R"({"id":4,"weight":1,"type":"1","custom":"5x"}],"respin":1})");
    PlayerProfile::WheelDefinition wheel = PlayerProfile::ResolveWheelSegmentsResponse(recv);
    ASSERT_EQ(wheel.GetSegmentCount(), 3);
    EXPECT_TRUE(console.ContainsError("Received segment cannot be parsed - 7"));
    // Positions count only the segments that were read, so the skipped 7 leaves no gap and id 9 is
    // at index 1.
    EXPECT_EQ(wheel.GetSegmentIndex(9), 1);
    EXPECT_EQ(wheel.GetSegmentIndex(5), -1);
    EXPECT_EQ(wheel.GetSegmentByID(4)->Amount(), 250) << "the first of two with one id";
    EXPECT_EQ(wheel.GetSegmentByID(9)->ToolId(), "tool_clip");
    const PlayerProfile::SegmentPtr gold = wheel.GetSegmentByIndex(2);
    EXPECT_EQ(gold->Type(), PlayerProfile::SegmentDefinition::SegmentType::Gold);
    // An amount that cannot be read costs the segment its value but not its place on the wheel.
    EXPECT_EQ(gold->Amount(), 0);
    EXPECT_TRUE(console.ContainsError("Unable to parse 5x as int for Gold"));

    PlayerProfile::WheelDefinition copy = wheel;
    copy.RemoveSegmentByID(4);
    EXPECT_EQ(copy.GetSegmentCount(), 2);
    // After the removal the second segment with id 4 moves from index 2 to index 1. It is the same
    // object as in the original wheel, since a copy shares its segments.
    EXPECT_EQ(copy.GetSegmentByIndex(1), gold) << "only the first of the id goes";
    EXPECT_EQ(wheel.GetSegmentCount(), 3) << "the copy's removal leaves the wheel";
    EXPECT_EQ(
        PlayerProfile::ResolveWheelSegmentsResponse(Custom(R"({"selected":3})")).GetSegmentCount(),
        0);
}

TEST_F(PlayerProfileEconomyTest, CommandsWithoutADatasetAnswerAtOnce)
{
    std::string error;
    bool called = false;
    // The flag starts out true, so the check below shows that the failed request cleared it.
    p_->canRespinTools = true;
    p_->RequestToolsSpin("c1s1", 0, false,
                         [&](const std::string& e, const std::vector<PlayerProfile::ToolChoice>& t)
                         {
                             called = true;
                             error = e;
                             EXPECT_TRUE(t.empty());
                         });
    // No time passes between the request and this check, so the callback must have run inside the
    // call itself.
    EXPECT_TRUE(called);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(p_->canRespinTools);
    ASSERT_TRUE(p_->lastTools.has_value());
    EXPECT_TRUE(p_->lastTools->empty());

    PlayerProfile::RequestToolSpinCheat(
        [&](const std::string& e, const std::vector<PlayerProfile::ToolChoice>&) { error = e; });
    EXPECT_EQ(error, "no debug tools in production");

    // The starting value differs from -1, so the check below proves that the callback ran.
    std::int32_t selected = 0;
    p_->canRespinWheel = true;
    p_->RequestWheelRespin("ad", [&](std::int32_t s) { selected = s; });
    EXPECT_EQ(selected, -1);
    // This differs from the tools request above, where a failure clears the flag.
    EXPECT_TRUE(p_->canRespinWheel) << "a failed wheel command keeps the flag";
}

}  // namespace
