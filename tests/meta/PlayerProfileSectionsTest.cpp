// The section mirror without a server: reply payloads merged into a dataset the profile
// listens to, over the built-in tables.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "data/Constants.h"
#include "data/Perks.h"
#include "data/Sniper.h"
#include "foundation/TimeHelper.h"
#include "game/Rifle.h"
#include "game/RifleSeries.h"
#include "data/Missions.h"
#include "meta/PlayerProfile.h"
#include "meta/RunProfileLink.h"
#include "platform/device/AndroidPlugin.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"
#include "services/Dataset.h"
#include "services/DatasetTestUtil.h"
#include "support/FreshWorld.h"

namespace
{
using Kv4::SectionChange;
using TestSupport::Payload;

// Feeds JSON replies into a dataset and checks what the profile makes of each section, with no
// client or server running. Merge hands the payload to the dataset, which reports section changes
// to the listener set up in the constructor; that listener passes them to the profile, and the
// raised counter follows the profile's own change event. Sections live on between merges, so later
// merges in a test build on earlier ones, and tests that need absent keys clear the values first.
// Hooks, time, constants and callbacks are static, so whatever a test sets there has to be undone
// before the next one.
class PlayerProfileSectionsTest : public TestSupport::FreshWorld
{
protected:
    static void SetUpTestSuite()
    {
        // The tables are shared by the whole process, so they are loaded only if no earlier suite
        // has done so.
        if (!Constants::loaded)
        {
            Constants::Load();
        }
    }

    PlayerProfileSectionsTest()
    {
        Kv4::TimeHelper::ResetState();
        // Hooks left by an earlier test are dropped before the profile exists, so its creation
        // cannot reach them.
        PlayerProfile::hooks = {};
        Engine::GameObject* services = Engine::GameObject::Create("services");
        profile = services->AddComponent<PlayerProfile>();
        // Loaded only through the listener, never by the start routine.
        profile->SetEnabled(false);
        data.AddOnSectionChange([this](SectionChange c, Kv4::DataSection* s)
                                { profile->OnSectionChange(c, s); });
        // The callback list is static and this handler holds the fixture's address. The handle is
        // kept so that the destructor can remove it; otherwise a later change would call into a
        // destroyed fixture.
        changed = PlayerProfile::profileChangeCallback.Add([this](PlayerProfile&) { ++raised; });
    }
    ~PlayerProfileSectionsTest() override
    {
        PlayerProfile::profileChangeCallback.Remove(changed);
        PlayerProfile::hooks = {};
    }

    void Merge(const std::string& json) { data.SyncReply(Payload(json).List(), nullptr, nullptr); }

    Kv4::Dataset data;
    PlayerProfile* profile = nullptr;
    int raised = 0;
    std::uint64_t changed = 0;
};

TEST_F(PlayerProfileSectionsTest, ProfileKeysFillTheirFieldsAndAbsentGoldAndCashReadZero)
{
    // The cash amount does not fit in 32 bits, so it shows that the value is carried whole from
    // the payload to the field.
    Merge(R"({"profile":{"nick":"Ada","enabled":1,"xp":120,"gold":7,"cash":5000000000,
              "energy":12,"lastEnergyRefillTs":1760000000000,"lastSkuPurchTs":{"sku_a":42},
              "optOut":1,"zindleCampaignID":"zc1"}})");
    EXPECT_EQ(profile->nick.value_or(""), "Ada");
    EXPECT_TRUE(profile->accountEnabled);
    EXPECT_EQ(profile->xp, 120);
    EXPECT_EQ(profile->gold, 7);
    EXPECT_EQ(profile->cash, 5000000000);
    EXPECT_EQ(profile->energy, 12);
    EXPECT_EQ(profile->lastEnergyRefillTime.ms(), 1760000000000);
    EXPECT_EQ(profile->skuLastPurchaseTimestamps.at("sku_a"), 42);
    EXPECT_TRUE(profile->gdprOptOut);
    EXPECT_EQ(profile->zindleCampaignID.value_or(""), "zc1");
    // One merge raises the change event once, however many keys it brings.
    EXPECT_EQ(raised, 1);

    // The previous amounts take over what the fields held before this load, 7 and 5000000000.
    Merge(R"({"profile":{"gold":9,"cash":10}})");
    EXPECT_EQ(profile->prevGold, 7);
    EXPECT_EQ(profile->gold, 9);
    EXPECT_EQ(profile->prevCash, 5000000000);
    EXPECT_EQ(profile->cash, 10);

    // A section without the keys: "unchanged when absent" keeps the fields, the rest read
    // their defaults.
    data.GetSection("profile")->values.clear();
    Merge(R"({"profile":{"lastPlayedId":3}})");
    EXPECT_EQ(profile->xp, 120);
    EXPECT_TRUE(profile->accountEnabled);
    EXPECT_EQ(profile->nick, std::nullopt);
    EXPECT_FALSE(profile->gdprOptOut);
    EXPECT_EQ(profile->zindleCampaignID, std::nullopt);
    EXPECT_EQ(profile->gold, 0);
    EXPECT_EQ(profile->prevGold, 7) << "a load without gold leaves the previous gold";
    EXPECT_EQ(profile->cash, 0);
    EXPECT_EQ(raised, 3);
}

TEST_F(PlayerProfileSectionsTest, AFlagIsTheWholeIntegerAndAnEqualsOneFlagOnlyOne)
{
    // 2^32 and 2^33 carry their bit above the low 32; 2^32 + 1 is 1 only in its low 32 bits.
    Merge(R"({"profile":{"enabled":4294967296,"hasDisabledAds":8589934592,
              "optOut":4294967297}})");
    // A flag cut down to 32 bits would read 0 for both and come out false.
    EXPECT_TRUE(profile->accountEnabled);
    EXPECT_TRUE(profile->hasNoAds);
    // This flag is compared with 1 rather than with zero, so a large non-zero value leaves it
    // false; cut to 32 bits it would wrongly match.
    EXPECT_FALSE(profile->gdprOptOut);
    Merge(R"({"profile":{"enabled":0,"hasDisabledAds":0,"optOut":1}})");
    EXPECT_FALSE(profile->accountEnabled);
    EXPECT_FALSE(profile->hasNoAds);
    EXPECT_TRUE(profile->gdprOptOut);
}

TEST_F(PlayerProfileSectionsTest, WrongKindsAreLoggedAndReadAsDefaults)
{
    // Readable values go in first, so that keeping the old xp and falling back to zero gold can be
    // told apart.
    Merge(R"({"profile":{"xp":50,"gold":4}})");
    Merge(R"({"profile":{"xp":"lots","gold":[1,2],"nick":17,"energy":{"a":1}}})");
    EXPECT_EQ(profile->xp, 50) << "an unreadable xp leaves it unchanged";
    EXPECT_EQ(profile->gold, 0) << "an unreadable gold reads as absent";
    EXPECT_EQ(profile->nick, std::nullopt);
    EXPECT_EQ(profile->energy, 0);
    // Each warning has to name both section and key, so the bad value can be found from the log.
    for (const char* key : {"profile.xp", "profile.gold", "profile.nick", "profile.energy"})
    {
        EXPECT_TRUE(console.Contains(Engine::LogLevel::Warning, key)) << key;
    }
}

TEST_F(PlayerProfileSectionsTest, DeviceSectionDefaultsAndStoredVolumes)
{
    // Only one unrelated key is sent, so the other fields show their defaults: volumes zero,
    // sensitivities one half. The stored vibration key is a disabling one, hence absent means
    // enabled.
    Merge(R"({"device_android":{"seenTou":1}})");
    EXPECT_EQ(profile->_deviceSectionName, "device_android");
    EXPECT_EQ(profile->musicVolume, 0.0f);
    EXPECT_EQ(profile->sfxVolume, 0.0f);
    EXPECT_TRUE(profile->vibrationEnabled);
    EXPECT_EQ(profile->tapSensitivity, 0.5f);
    EXPECT_EQ(profile->lookSensitivity, 0.5f);
    EXPECT_TRUE(profile->seenTou);

    // Gives the ramp a known start below its target of 1.
    profile->masterVolume = 0.0f;
    Merge(R"({"device_android":{"masterVolume":1,"musicVolume":0.25,"disableVibration":1,
              "tapSensitivity":0.8}})");
    EXPECT_EQ(profile->musicVolume, 0.25f);
    EXPECT_FALSE(profile->vibrationEnabled);
    EXPECT_FLOAT_EQ(profile->tapSensitivity, 0.8f);
    // The master volume ramps to its target over about a third of a second.
    EXPECT_LT(profile->masterVolume, 1.0f);
    // Five frames have to fall inside the ramp and fifteen past its end. The value on the way is
    // only bounded; the end value must be exact.
    Engine::World::RunFrames(5);
    EXPECT_GT(profile->masterVolume, 0.0f);
    EXPECT_LT(profile->masterVolume, 1.0f);
    Engine::World::RunFrames(10);
    EXPECT_EQ(profile->masterVolume, 1.0f);
}

TEST_F(PlayerProfileSectionsTest, MissionsUnseenFromTheCompletedDigits)
{
    struct Case
    {
        const char* json;
        std::vector<std::int32_t> unseen;
    };
    // The completed text is a hexadecimal number in which bit n stands for mission n, and an
    // active mission with its bit set is listed as unseen. "61" is 0110 0001, giving 0, 5 and 6;
    // "2f8" is 0010 1111 1000, whose bits include 3, 4 and 9. Text that is not hexadecimal or is
    // absent gives an empty list, and the negative id is skipped.
    const Case cases[] = {
        {R"({"missions":{"active":[0,5,6],"completed":"61"}})", {0, 5, 6}},
        {R"({"missions":{"active":[0,5,6],"completed":"1"}})", {0}},
        {R"({"missions":{"active":[3,4,9],"completed":"2f8"}})", {3, 4, 9}},
        {R"({"missions":{"active":[1,2],"completed":"xz"}})", {}},
        {R"({"missions":{"active":[1]}})", {}},
        {R"({"missions":{"active":[-4,1],"completed":"2"}})", {1}},
    };
    for (const Case& c : cases)
    {
        Merge(c.json);
        EXPECT_EQ(profile->unseenMissions, c.unseen) << c.json;
    }
}

TEST_F(PlayerProfileSectionsTest, AnUnseenListChangeRaisesCompletionAndARankChangeReloadsRanks)
{
    int completions = 0;
    const auto h = PlayerProfile::OnMissionComplete.Add([&] { ++completions; });
    Merge(R"({"missions":{"active":[1,2],"completed":"0","rank":0}})");
    ASSERT_FALSE(Constants::missionRankDefs.empty());
    EXPECT_EQ(profile->NextRank, Constants::missionRankDefs.front())
        << "the first rank differs from the -1 of construction";
    EXPECT_EQ(completions, 0) << "no mission was completed";
    // Hexadecimal 6 has bits 1 and 2 set, so both active missions become unseen in one load and
    // still raise a single event.
    Merge(R"({"missions":{"active":[1,2],"completed":"6","rank":0}})");
    EXPECT_EQ(completions, 1) << "the player's first completions: from no unseen mission to two";
    Merge(R"({"missions":{"active":[1,2],"completed":"6","rank":0}})");
    EXPECT_EQ(completions, 1) << "the same list again is no change";
    // Mission 3 has no bit in 6, so only mission 1 stays listed. The event follows any difference
    // in the list, even one that makes it shorter.
    Merge(R"({"missions":{"active":[1,3],"completed":"6","rank":2}})");
    EXPECT_EQ(completions, 2) << "the unseen list went from [1, 2] to [1]";
    EXPECT_EQ(profile->MissionRank, 2);
    ASSERT_EQ(profile->availableRanks.size(), 2u);
    EXPECT_EQ(profile->availableRanks.back()->id, 2);
    // The handler refers to a local counter, so it has to leave the static event before the test
    // returns.
    PlayerProfile::OnMissionComplete.Remove(h);
}

TEST_F(PlayerProfileSectionsTest, PerksAddTotalsAndPickTheirTableAndRifle)
{
    // The rifle check below reads the table before the last, so two tables are the least that will
    // do.
    ASSERT_GE(Constants::PerkTableIDs.size(), 2u);
    const Constants::PerkDefPtr damage =
        Constants::PerkDef::FindFirstByPerkClass("perk_rifle_dmg_increase");
    ASSERT_NE(damage, nullptr);
    Merge(R"({"perks":{"perksAwarded":{")" + damage->id +
          R"(":2,"no_such_perk":5},"perkTableIndex":99,"perkDraws":[1,0,2]}})");
    // The total is the number awarded times the perk's value: two perks worth 0.05 would give 0.1.
    // The unknown perk id in the same payload adds nothing.
    EXPECT_FLOAT_EQ(profile->perkRifleDMGIncrease(), 2.0f * std::stof(damage->value));
    EXPECT_EQ(profile->perkTableID, Constants::PerkTableIDs.back())
        << "an index beyond the tables selects the last";
    EXPECT_EQ(profile->perkTableDraws, (std::vector<std::int32_t>{1, 0, 2}));
    const std::string& previous = Constants::PerkTableIDs[Constants::PerkTableIDs.size() - 2];
    // The rifle comes from the table before the selected one, taken from its first perk. With four
    // tables, index 99 selects the fourth and the rifle is read from the third.
    EXPECT_EQ(profile->rifleID, Constants::PerkTables.at(previous).front()->rifleID);

    Merge(R"({"perks":{"perksAwarded":{}}})");
    EXPECT_EQ(profile->perkRifleDMGIncrease(), 0.0f) << "every load starts the totals anew";

    const Constants::PerkDefPtr vanHp =
        Constants::PerkDef::FindFirstByPerkClass("perk_van_hp_increase");
    ASSERT_NE(vanHp, nullptr);
    // The count is the largest 32-bit integer, so the product goes past what the integer total can
    // hold. Converting such a float without a limit is undefined in C++, which is why the maximum
    // is expected.
    Merge(R"({"perks":{"perksAwarded":{")" + vanHp->id + R"(":2147483647}}})");
    EXPECT_EQ(profile->perkVanHPIncrease(), std::numeric_limits<std::int32_t>::max())
        << "a huge award count saturates";

    // The list is global, so it is copied, emptied for one merge and put back before anything is
    // checked.
    const std::vector<std::string> tables = Constants::PerkTableIDs;
    Constants::PerkTableIDs.clear();
    Merge(R"({"perks":{"perkTableIndex":2}})");
    Constants::PerkTableIDs = tables;
    EXPECT_TRUE(console.ContainsError("none is loaded"));
    EXPECT_EQ(profile->perkTableID, Constants::PerkTableIDs.back()) << "left as it was";
}

TEST_F(PlayerProfileSectionsTest, EveryPerkClassGivesItsTotalAndAMaxedOutChapterItsMaximum)
{
    struct Case
    {
        const char* perkClass;
        float percent;  // what asPercentage scales the total by
    };
    // Eight classes hold fractions that become percentages, while ammunition and van health are
    // plain amounts and keep a factor of 1. Three perks worth 0.05 give 0.15, or 15 as a
    // percentage.
    const Case cases[] = {
        {"perk_rifle_dmg_increase", 100},       {"perk_rifle_fire_rate_increase", 100},
        {"perk_rifle_accuracy_increase", 100},  {"perk_rifle_crit_chance_increase", 100},
        {"perk_rifle_crit_mult_increase", 100}, {"perk_rifle_reload_time_decrease", 100},
        {"perk_rifle_shot_time_decrease", 100}, {"perk_van_regen_hp_increase", 100},
        {"perk_rifle_ammo_increase", 1},        {"perk_van_hp_increase", 1},
    };
    std::string awarded;
    for (const Case& c : cases)
    {
        const Constants::PerkDefPtr perk = Constants::PerkDef::FindFirstByPerkClass(c.perkClass);
        ASSERT_NE(perk, nullptr) << c.perkClass;
        // A comma goes before each entry except the first, so the pieces join into one valid JSON
        // object.
        awarded += (awarded.empty() ? "\"" : ",\"") + perk->id + "\":3";
    }
    // All ten classes are awarded in one load, so a perk counted towards the wrong class would
    // upset that class's total.
    Merge(R"({"perks":{"perksAwarded":{)" + awarded + "}}}");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.perkClass);
        const float value = std::stof(Constants::PerkDef::FindFirstByPerkClass(c.perkClass)->value);
        EXPECT_FLOAT_EQ(profile->GetPerkTotal(c.perkClass, false, false), 3 * value);
        EXPECT_FLOAT_EQ(profile->GetPerkTotal(c.perkClass, false, true), 3 * value * c.percent);
        const std::array<float, 2>& max = profile->GetMaxPerkBonusPerClass(c.perkClass);
        EXPECT_GT(max[0], 0.0f);
        // With the second argument true the awards are ignored and the class maximum is returned.
        EXPECT_FLOAT_EQ(profile->GetPerkTotal(c.perkClass, true, false), max[0]);
        // The addresses are compared: a repeated query must return the same stored array, not a
        // new one with equal values.
        EXPECT_EQ(&profile->GetMaxPerkBonusPerClass(c.perkClass), &max) << "kept";
    }

    // The combined critical class adds to both critical totals but has no total of its own.
    const Constants::PerkDefPtr crit =
        Constants::PerkDef::FindFirstByPerkClass("perk_rifle_crit_increase");
    ASSERT_NE(crit, nullptr);
    // This load holds the combined perk alone, so the critical chance found below can come from
    // nothing else.
    Merge(R"({"perks":{"perksAwarded":{")" + crit->id + R"(":2}}})");
    EXPECT_EQ(profile->GetPerkTotal("perk_rifle_crit_increase", false, false), 0.0f);
    EXPECT_GT(profile->GetPerkTotal("perk_rifle_crit_chance_increase", false, false), 0.0f);
    EXPECT_GT(profile->GetMaxPerkBonusPerClass("perk_rifle_crit_increase")[1], 0.0f);
    // An unknown class reads as zero, both for awarded perks and for the maximum.
    EXPECT_EQ(profile->GetPerkTotal("perk_no_such_class", false, true), 0.0f);
    EXPECT_EQ(profile->GetPerkTotal("perk_no_such_class", true, true), 0.0f);
}

// What the run reads of the profile reaches the rifle: three damage perks raise a shot's
// damage by three times the perk's value.
TEST_F(PlayerProfileSectionsTest, APlayerWithThreeDamagePerksFiresWithTheirDamage)
{
    // The rifles are installed before the load, and both come before the lookup, which needs the
    // loaded rifle.
    Constants::SniperRifles::Install();
    Constants::Sniper::Load();
    const RiflePtr rifle = Constants::FindSniperRifle("r_start", 0);
    const Constants::PerkDefPtr damage =
        Constants::PerkDef::FindFirstByPerkClass("perk_rifle_dmg_increase");
    ASSERT_NE(rifle, nullptr);
    ASSERT_NE(damage, nullptr);
    RunProfileLink::Install();
    // Measured with the link already installed and no perks awarded, so the later difference is
    // due to the perks alone.
    const int bare = rifle->GetModifiedDamage(false, false, false);
    Merge(R"({"perks":{"perksAwarded":{")" + damage->id + R"(":3}}})");
    const int perked = rifle->GetModifiedDamage(false, false, false);
    // Both sources are static; they are released here so that later tests do not read through this
    // profile.
    Constants::RunProfile::SetSource(nullptr);
    Constants::Sniper::loadRifles = nullptr;
    EXPECT_EQ(bare, rifle->baseDamage());
    // The result is rounded up: a base of 50 with three perks worth 0.05 gives 57.5, so 58. The
    // sum is done in float, as mixing in doubles could move a result across a whole number.
    EXPECT_EQ(perked, static_cast<int>(std::ceil(static_cast<float>(rifle->baseDamage()) *
                                                 (1.0f + 3.0f * std::stof(damage->value)))));
}

TEST_F(PlayerProfileSectionsTest, InventoryChaptersOffersAndPurchasesFollowTheirSections)
{
    // The number after the last underscore tells sections of one kind apart. Gadget 5 and offer 8
    // lack the key that identifies them, and must be logged without stopping the others from
    // loading.
    Merge(R"({"gadget_2":{"productId":"gadget_turret","amount":3,"totalPurchased":4},
              "gadget_5":{"amount":1},"chapter_4":{"timesPlayed":2,"completed":1,"maxStars":3},
              "iapoffer_7":{"linkid":"bundle_a","items":{"x":"y"}},"iapoffer_8":{"items":{}},
              "iap_11":{"sku":"gold_1","ts":1000,"price":0.99},
              "zindleCampaign_1":{"campaignID":"c1","redeemed":1}})");
    const Constants::CommodityPtr turret = Constants::FetchCommodity("gadget_turret");
    ASSERT_NE(turret, nullptr);
    EXPECT_EQ(turret->GetPlayerInventoryItemCount(), 3);
    ASSERT_NE(turret->GetPlayerInventoryItem(), nullptr);
    EXPECT_EQ(turret->GetPlayerInventoryItem()->totalPurchased(), 4);
    EXPECT_TRUE(console.ContainsError("gadget slot 5 contains no product ID"));
    ASSERT_NE(profile->GetChapter(4), nullptr);
    EXPECT_EQ(profile->GetChapter(4)->maxStars, 3);
    EXPECT_TRUE(profile->GetChapter(4)->completed);
    ASSERT_NE(profile->FindIAPOffer("bundle_a"), nullptr);
    EXPECT_EQ(profile->FindIAPOffer("bundle_a")->MappedPIDs.at("x"), "y");
    // Only the items are sent. The product id stays in the section from the first merge, which is
    // why the offer is still found under it.
    Merge(R"({"iapoffer_7":{"items":{"x":"z"}}})");
    ASSERT_NE(profile->FindIAPOffer("bundle_a"), nullptr);
    EXPECT_EQ(profile->FindIAPOffer("bundle_a")->MappedPIDs.at("x"), "z")
        << "a changed offer reads as changed through its product id";
    EXPECT_TRUE(console.ContainsError("bundle mapping 8 has no linkid"));
    // History is keyed by the purchase time, and the entry's ID is the number from the section
    // name.
    ASSERT_EQ(profile->IAPHistoryEntries.count(1000), 1u);
    EXPECT_EQ(profile->IAPHistoryEntries.at(1000).ID, "11");
    EXPECT_TRUE(profile->zindleCampaigns.at("c1").redeemed);

    int historyEvents = 0;
    const auto h = PlayerProfile::onIAPHistoryChanged.Add([&] { ++historyEvents; });
    // Purchase 11 arrives again with another time. The event is raised, but no second entry
    // appears under 2000.
    Merge(R"({"iap_11":{"sku":"other","ts":2000}})");
    PlayerProfile::onIAPHistoryChanged.Remove(h);
    EXPECT_EQ(historyEvents, 1);
    EXPECT_EQ(profile->IAPHistoryEntries.size(), 1u) << "a held purchase id changes nothing";

    // The delete marker removes a section, and what the profile built from it has to go too: the
    // count falls to zero, the chapter is gone and the offer map is empty.
    Merge(R"({"gadget_2":{"$delete":1},"chapter_4":{"$delete":1},"iapoffer_7":{"$delete":1}})");
    EXPECT_EQ(turret->GetPlayerInventoryItemCount(), 0);
    EXPECT_EQ(profile->GetChapter(4), nullptr);
    EXPECT_TRUE(profile->_iapBundleByPID.empty());
}

TEST_F(PlayerProfileSectionsTest, LiveChapterIsZerosWhenAddedAndItsValuesWhenModified)
{
    std::vector<std::int32_t> timesPlayedSeen;
    // Added after the fixture's listener, so by the time this one runs the profile has handled the
    // change; a -1 would mean that the chapter was not there yet.
    data.AddOnSectionChange(
        [&](SectionChange c, Kv4::DataSection* s)
        {
            if (s != nullptr && s->name == "chapter_4" && c != SectionChange::Deleted)
            {
                const PlayerProfile::ChapterInfo* info = profile->GetChapter(4);
                timesPlayedSeen.push_back(info != nullptr ? info->timesPlayed : -1);
            }
        });
    Merge(R"({"chapter_4":{"timesPlayed":6,"maxStars":2}})");
    // One merge of a new section is reported twice: as added, while its values are still empty,
    // and then as modified with 6 in place. The profile's own change event is raised just once for
    // both.
    EXPECT_EQ(timesPlayedSeen, (std::vector<std::int32_t>{0, 6}));
    EXPECT_EQ(raised, 1);
}

TEST_F(PlayerProfileSectionsTest, StatsAndRoundsEvent)
{
    int reports = 0;
    PlayerProfile::hooks.on25RoundsPlayed = [&] { ++reports; };
    // The round count starts one short of 25, and the kills value has the wrong kind, so it must
    // read as zero.
    Merge(R"({"stats":{"sniperRounds":24,"kills":"many"}})");
    ASSERT_TRUE(profile->stats.has_value());
    // The full set is present although the payload named only two stats.
    EXPECT_EQ(profile->stats->AllStats.size(), 17u);
    EXPECT_EQ(profile->stats->GetStat("kills"), 0);
    EXPECT_EQ(profile->stats->GetStat("unknown"), 0);
    Merge(R"({"stats":{"sniperRounds":25}})");
    Merge(R"({"stats":{"sniperRounds":26}})");
    // Only the load that reaches 25 reports; 24 before it and 26 after it do not.
    EXPECT_EQ(reports, 1);
}

TEST_F(PlayerProfileSectionsTest, LosingFocusSchedulesTheRunningCampaignOnly)
{
    constexpr std::int64_t kNow = 1760000000000;
    // A fixed server time makes the completion times below relative to a known moment.
    Kv4::TimeHelper::SetServerTime(kNow, 0);
    struct Case
    {
        std::string profile;
        std::size_t alarms;
    };
    // An alarm needs both a campaign and a completion time still ahead. The first case has no
    // campaign, the second ended 1000 seconds ago, and the third ends 600000 ms from now, which is
    // the 600 seconds checked below.
    const Case cases[] = {
        {R"({"zindleCompletionTs":1760000600000})", 0},
        {R"({"zindleCampaignID":"z1","zindleCompletionTs":1759999000000})", 0},
        {R"({"zindleCampaignID":"z1","zindleCompletionTs":1760000600000})", 1},
    };
    for (const Case& c : cases)
    {
        // On the first pass there is no section yet; later the old keys are cleared so that a case
        // sees only its own.
        if (Kv4::DataSection* old = data.GetSection("profile"))
        {
            old->values.clear();
        }
        Merge(R"({"profile":)" + c.profile + "}");
        profile->OnApplicationFocus(true);
        ASSERT_TRUE(Device::Plugin::PendingAlarms().empty());
        profile->OnApplicationFocus(false);
        ASSERT_EQ(Device::Plugin::PendingAlarms().size(), c.alarms) << c.profile;
        if (c.alarms == 1)
        {
            // One second of tolerance, since the clock may move on between setting the time and
            // scheduling.
            EXPECT_NEAR(Device::Plugin::PendingAlarms().front().secondsFromNow, 600, 1);
        }
    }
    // Regaining focus clears the pending alarm, so none is left for later tests.
    profile->OnApplicationFocus(true);
    Kv4::TimeHelper::ResetState();
}

TEST_F(PlayerProfileSectionsTest, SecondProfileDeactivatesItself)
{
    // The fixture's profile is disabled but still counts as the one instance. The newcomer
    // switches off its whole game object and does not take over the instance pointer.
    Engine::GameObject* other = Engine::GameObject::Create("other");
    other->AddComponent<PlayerProfile>();
    EXPECT_TRUE(console.ContainsError("Too many PlayerProfile instances"));
    EXPECT_FALSE(other->activeSelf());
    EXPECT_EQ(PlayerProfile::instance(), profile);
}

}  // namespace
