// Rifles read from table "rifles": the damage of a shot under the run's modifiers, perks,
// criticals, headshots, rage and the chapter's override; the machine-gun override; the
// series with their levels and token costs; the registry and its lookups.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "data/ChapterDef.h"
#include "data/Constants.h"
#include "data/GadgetData.h"
#include "data/GameDataManager.h"
#include "data/GameGlobals.h"
#include "data/RunHooks.h"
#include "data/Sniper.h"
#include "data/TableFixture.h"
#include "data/ToolDefs.h"
#include "game/GameAssets.h"
#include "game/Rifle.h"
#include "game/RifleSeries.h"
#include "platform/audio/Audio.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"

namespace
{
// Serves perk totals from a plain map, so a test sets only the perks it is about. A perk that
// isn't in the map totals 0 and thus leaves the rifle's figures alone; the other queries answer 0
// or null.
class PerkProfile : public Constants::RunProfile
{
public:
    std::int32_t xp() const override { return 0; }
    std::int32_t GetLastChapterUnlocked() const override { return 0; }
    float GetPerkTotal(std::string_view perkClass, bool maxedOut, bool) const override
    {
        const auto it = perks.find(std::string(perkClass));
        // The maxed-out total is ten times the plain one, so a result shows which of the two the
        // rifle asked for.
        return it == perks.end() ? 0.0f : (maxedOut ? it->second * 10 : it->second);
    }
    Kv4::Dataset* userData() const override { return nullptr; }
    Kv4::DataSection* savedGameData() const override { return nullptr; }
    std::int32_t matchChapterId() const override { return 0; }
    std::map<std::string, float> perks;
};

// The full column order that rows such as kPlainRow follow; a test with fewer columns passes its
// own header to LoadRifles.
const char* kHeader =
    "id,pid,level,tokens,available,min rank,prefab,icon,reticle,trail,zoom sound,base damage,"
    "base fire rate,base clip size,base reload time,base reload drift,base recoil,"
    "base bullet thickness,base crit chance,base crit factor,min zoom,zoom mult,rarity,dps,"
    "disabled\n";

// Gives each test an empty world, its own perk profile and fixed damage multipliers. Tests fill
// the rifle table with LoadRifles, adjust the run through Run() and perks through profile_, then
// question the rifles they look up.
class RifleTest : public TestSupport::TableFixture
{
protected:
    void SetUp() override
    {
        TableFixture::SetUp();
        Engine::World::Reset();
        // The source keeps pointing at a member of this fixture, so TearDown has to reset it
        // before the fixture is destroyed.
        Constants::RunProfile::SetSource(&profile_);
        // The expected damages below are worked out with headshots at 3 and rage at 1.5.
        Constants::GameGlobals::headshotMultiplier = 3;
        Constants::GameGlobals::rageDamageMod = 1.5f;
        Constants::SniperRifles::Install();
    }
    void TearDown() override
    {
        Constants::RunProfile::SetSource(nullptr);
        Constants::GameGlobals::headshotMultiplier = 0;
        Constants::GameGlobals::rageDamageMod = 0;
        Constants::Sniper::loadRifles = nullptr;
        Engine::World::Reset();
        TableFixture::TearDown();
    }
    // Reads the rows (after the standard header) as table "rifles".
    void LoadRifles(const std::string& rows, const std::string& header = kHeader)
    {
        // The load reads the gadgets as well, so it gets a table with a header and no rows.
        WriteTable("gadgets", "class,pid,level\n");
        WriteTable("rifles", header + rows);
        // Each load replaces the rifles of the one before, which lets a test call LoadRifles
        // twice.
        Constants::Sniper::Load();
    }
    // Returns a reference to the run data of the global manager, so what a test assigns is what
    // the rifles read.
    GameDataManager::ChapterData& Run() { return GameDataManager::instance()->chapterData(); }

    PerkProfile profile_;
};

// damage 100, crit factor 2, no crit extensions.
const std::string kPlainRow = "1,r_a,0,0,1,0,P,I,0,,,100,2,5,2,10,3,0.1,0.2,2,40,8,,,0\n";

// Scale and perk are added before they multiply: 100 * (1 + 0.25 + 0.125) = 137.5, where
// multiplying them one after the other would give 140.6. A critical then doubles it to 275, a
// headshot makes that 825 and rage 1237.5. Rounding up happens once at the end: taking 137.5 up
// first would turn the critical into 276.
TEST_F(RifleTest, DamageFollowsScaleAndPerkThenCriticalHeadshotAndRageAndIsTakenUp)
{
    LoadRifles(kPlainRow);
    const RiflePtr rifle = Constants::FindSniperRifle("r_a", 0);
    ASSERT_NE(rifle, nullptr);
    Run().damageScale = 0.25f;
    profile_.perks["perk_rifle_dmg_increase"] = 0.125f;
    struct Case
    {
        bool headshot, critical, rage;
        int expected;
    };
    // The flags stand in the order headshot, critical, rage.
    const Case cases[] = {
        {false, false, false, 138},  // 137.5 taken up
        {false, true, false, 275},  {true, true, false, 825},
        {true, true, true, 1238},   // 1237.5 taken up
        {true, false, false, 413},  // 412.5 taken up
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, rifle->GetModifiedDamage(c.headshot, c.critical, c.rage))
            << c.headshot << c.critical << c.rage;
    }
}

// With the override, 500 replaces the rifle's damage and the scale, perk and critical drop out. A
// critical headshot gives 500 * 3 = 1500, a critical alone stays at 500 and rage alone gives 500 *
// 1.5 = 750.
TEST_F(RifleTest, ChapterOverrideTakesOnlyHeadshotAndRage)
{
    LoadRifles(kPlainRow);
    const RiflePtr rifle = Constants::FindSniperRifle("r_a", 0);
    auto chapter = std::make_shared<Constants::ChapterDef>();
    chapter->damageOverride = 500;
    Run().def = chapter;
    // Scale and perk are set only to show that they have no effect; if they counted, 500 would
    // grow to 875.
    Run().damageScale = 0.25f;
    profile_.perks["perk_rifle_dmg_increase"] = 0.5f;
    EXPECT_EQ(1500, rifle->GetModifiedDamage(true, true, false));
    EXPECT_EQ(500, rifle->GetModifiedDamage(false, true, false));
    EXPECT_EQ(750, rifle->GetModifiedDamage(false, false, true));
}

// The chapter's maxOutPerks switches the profile to its tenfold total: 100 * (1 + 1.0) = 200. With
// the plain total of 0.1 the result would be 110.
TEST_F(RifleTest, MaxedOutPerksComeFromTheRunChapter)
{
    LoadRifles(kPlainRow);
    const RiflePtr rifle = Constants::FindSniperRifle("r_a", 0);
    profile_.perks["perk_rifle_dmg_increase"] = 0.1f;  // maxed out: 1.0
    auto chapter = std::make_shared<Constants::ChapterDef>();
    chapter->maxOutPerks = true;
    Run().def = chapter;
    EXPECT_EQ(200, rifle->GetModifiedDamage(false, false, false));
}

// The gun's 12.9 is cut to 12 before the multipliers, so a headshot at 2 gives 24; keeping the
// fraction would give 25.8 before rounding. The critical would have doubled the result to 48, but
// it is ignored here, as is the damage scale.
TEST_F(RifleTest, MachineGunOverrideDropsTheFractionAndSkipsScaleAndCritical)
{
    LoadRifles(kPlainRow);
    // A clone is used because the override changes the rifle itself, and the one from the lookup
    // is shared through the table.
    const RiflePtr rifle = Constants::FindSniperRifle("r_a", 0)->Clone();
    Constants::GameGlobals::headshotMultiplier = 2;
    Run().damageScale = 0.25f;
    auto gun = std::make_shared<MachineGunGadgetData>();
    gun->damage = 12.9f;
    gun->fireRate = 9;
    gun->recoil = 0.5f;
    rifle->SetMachineGun(gun, {});
    EXPECT_TRUE(rifle->machineGunMode());
    EXPECT_EQ(12, rifle->baseDamage());
    EXPECT_EQ(24, rifle->GetModifiedDamage(true, true, false));
    EXPECT_FLOAT_EQ(9, rifle->GetModifiedFireRate());
    EXPECT_FLOAT_EQ(0.5f, rifle->GetRecoil());
    // Clearing brings back the figures of the row: damage 100, fire rate 2 and recoil 3.
    rifle->ClearMachineGun();
    EXPECT_FALSE(rifle->machineGunMode());
    EXPECT_EQ(100, rifle->baseDamage());
    EXPECT_FLOAT_EQ(2, rifle->GetModifiedFireRate());
    EXPECT_FLOAT_EQ(3, rifle->GetRecoil());
}

TEST_F(RifleTest, AccuracyAndCriticalsTakeRunScalesAndPerks)
{
    LoadRifles(kPlainRow);
    const RiflePtr rifle = Constants::FindSniperRifle("r_a", 0);
    Run().accuracyScale = 0.5f;
    Run().rifleCritChanceExtendScale = 0.25f;
    Run().rifleCritFactorExtendScale = 0.5f;
    profile_.perks["perk_rifle_accuracy_increase"] = 0.5f;
    profile_.perks["perk_rifle_crit_chance_increase"] = 0.25f;
    profile_.perks["perk_rifle_crit_mult_increase"] = 0.5f;
    EXPECT_FLOAT_EQ(0.2f, rifle->GetAdjustedAccuracy());
    EXPECT_FLOAT_EQ(0.3f, rifle->GetCritChance());
    EXPECT_FLOAT_EQ(4.0f, rifle->GetCritFactor());
}

// Rows 7 and 8 both describe level 0, and the later one replaces the earlier as a whole: damage
// 120, trail Magic and the default zoom sound, with nothing left of the laser and SCIFI values of
// row 7.
TEST_F(RifleTest, RowReadsEveryColumnAndTheLaterRowOfALevelWins)
{
    LoadRifles(
        "7,r_a,0,0,1,4,Model,icon_a,2,laser,SCIFI,100,2,5,2,10,3,0.1,0.2,2,40,8,,,0\n"
        "8,r_a,0,0,1,4,Model,icon_a,2,Magic,,120,2,5,2,10,3,0.1,0.2,2,40,8,,,0\n"
        "9,r_a,1,50,0,4,Model,icon_a,2,,servo,300,2.5,255,1.5,11,4,0.2,0.3,3,30,9,,,0\n");
    const auto series = Constants::SniperRifles::rifleSeries.Find("r_a");
    ASSERT_NE(series, nullptr);
    // Three rows make two levels, because the repeated level 0 counts once.
    EXPECT_EQ(2, series->NumLevels());
    RiflePtr first;
    ASSERT_TRUE(series->TryGetRifle(0, first));
    EXPECT_EQ(8, first->id);
    EXPECT_EQ(120, first->baseDamage());
    EXPECT_EQ(Rifle::Trail::Magic, first->trail());
    // An empty zoom sound reads as Mechanical, just as the empty trail of the level 1 row reads as
    // Bullet.
    EXPECT_EQ(Rifle::ZoomSound::Mechanical, first->zoomSound());
    RiflePtr second;
    ASSERT_TRUE(series->TryGetRifle(1, second));
    EXPECT_EQ(Rifle::Trail::Bullet, second->trail());
    // The table says "servo" in lower case; the names of sounds and trails are matched regardless
    // of case.
    EXPECT_EQ(Rifle::ZoomSound::Servo, second->zoomSound());
    EXPECT_FALSE(second->available());
    EXPECT_EQ(4, second->minRank());
    EXPECT_EQ("Model", second->prefabName());
    EXPECT_EQ("icon_a", second->icon());
    EXPECT_EQ(2, second->reticle);
    EXPECT_EQ(50, second->tokens());
    EXPECT_EQ(255, second->ammoClip());
    EXPECT_FLOAT_EQ(2.5f, second->baseFireRate());
    EXPECT_FLOAT_EQ(1.5f, second->reloadTime());
    EXPECT_FLOAT_EQ(11, second->reloadDrift());
    EXPECT_FLOAT_EQ(4, second->baseRecoil());
    EXPECT_FLOAT_EQ(0.2f, second->bulletThickness());
    EXPECT_FLOAT_EQ(0.3f, second->critChance());
    EXPECT_FLOAT_EQ(3, second->critFactor());
    EXPECT_FLOAT_EQ(30, second->minZoom());
    EXPECT_FLOAT_EQ(9, second->zoom());
    // These modes are switched on during play and start off in a rifle read from the table.
    EXPECT_FALSE(second->useLaser() || second->railgunMode() || second->rageMode());
    EXPECT_EQ(Constants::ProductType::Rifle, second->productType());
    // Neither the repeated level nor any column of the standard header counts as an error.
    EXPECT_EQ(0, ErrorCount());
}

// An unknown column costs only its own value: the error is logged, the row is still read, and the
// numbers without a column are zero.
TEST_F(RifleTest, UnknownColumnIsLoggedAndMissingNumbersReadZero)
{
    LoadRifles("r_a,0,5,?\n", "pid,level,base damage,colour\n");
    EXPECT_TRUE(console_.Contains(Engine::LogLevel::Error, "Unknown csv: colour"));
    const RiflePtr rifle = Constants::FindSniperRifle("r_a", 0);
    ASSERT_NE(rifle, nullptr);
    EXPECT_EQ(5, rifle->baseDamage());
    EXPECT_EQ(0, rifle->ammoClip());
    EXPECT_FLOAT_EQ(0, rifle->reloadTime());
    EXPECT_FLOAT_EQ(0, rifle->critFactor());
}

// A trail name that isn't known falls back to Bullet, so the rifle remains usable and the mistake
// shows in the log.
TEST_F(RifleTest, UnknownTrailIsLoggedAndReadsAsBullet)
{
    LoadRifles("r_a,0,plasma\n", "pid,level,trail\n");
    EXPECT_EQ(Rifle::Trail::Bullet, Constants::FindSniperRifle("r_a", 0)->trail());
    EXPECT_GT(ErrorCount(), 0u);
}

// Modes set on a clone must not reach the table's rifle, or each later lookup of that rifle would
// inherit them.
TEST_F(RifleTest, CloneKeepsItsFlagsToItself)
{
    LoadRifles(kPlainRow);
    const RiflePtr table = Constants::FindSniperRifle("r_a", 0);
    const RiflePtr copy = table->Clone();
    copy->SetRailgunMode(true);
    copy->SetUseLaser(true);
    copy->SetRageMode(true);
    EXPECT_TRUE(copy->railgunMode() && copy->useLaser() && copy->rageMode());
    EXPECT_FALSE(table->railgunMode() || table->useLaser() || table->rageMode());
    EXPECT_EQ(100, copy->baseDamage());
}

// Level costs add up. With 0, 100 and 200 tokens, level 1 is reached at 100 and level 2 at 100 +
// 200 = 300, so 299 still gives level 1. Tokens beyond the last threshold stay at the highest
// level.
TEST_F(RifleTest, TokensPickTheLevelPaidFor)
{
    const RifleSeries empty("r");
    LoadRifles("r_a,0,0\nr_a,1,100\nr_a,2,200\nr_b,0,50\nr_b,1,100\n", "pid,level,tokens\n");
    const auto a = Constants::SniperRifles::rifleSeries.Find("r_a");
    const auto b = Constants::SniperRifles::rifleSeries.Find("r_b");
    const std::pair<int, int> cases[] = {{0, 0}, {99, 0}, {100, 1}, {299, 1}, {300, 2}, {5000, 2}};
    for (const auto& [tokens, expected] : cases)
    {
        EXPECT_EQ(expected, a->GetLevelData(tokens)->level()) << tokens;
    }
    // Level 0 is the floor even when it has a cost of its own: r_b asks 50 for it, yet 0 tokens
    // still give level 0.
    EXPECT_EQ(0, b->GetLevelData(0)->level());
    // A series without any levels has no floor to fall back on and gives null.
    EXPECT_EQ(nullptr, empty.GetLevelData(0));
}

// The series itself is kept and can be found, but with no level 0 it has no entry among the basic
// rifles. Only r_a is counted there.
TEST_F(RifleTest, SeriesWithoutLevelZeroStaysOutOfTheBasicRifles)
{
    LoadRifles("r_a,0\nr_b,1\n", "pid,level\n");
    EXPECT_TRUE(console_.Contains(Engine::LogLevel::Error, "r_b could not find basic rifle"));
    EXPECT_NE(Constants::SniperRifles::rifleSeries.Find("r_b"), nullptr);
    EXPECT_EQ(nullptr, Constants::SniperRifles::rifles.Find("r_b"));
    EXPECT_EQ(1u, Constants::Sniper::basicRifles.size());
}

TEST_F(RifleTest, FindFallsBackToLevelZeroOnceAndGivesNothingForUnknownNames)
{
    LoadRifles("r_a,0,10\nr_a,1,20\n", "pid,level,base damage\n");
    EXPECT_EQ(20, Constants::FindSniperRifle("r_a", 1)->baseDamage());
    // r_a has no level 7, so the lookup answers with level 0 and its damage of 10.
    EXPECT_EQ(10, Constants::FindSniperRifle("r_a", 7)->baseDamage());
    std::size_t defaults = 0;
    for (const auto& text : console_.Texts())
    {
        // Adds 1 for each log text that holds the message, so the fallback must be reported
        // exactly once.
        defaults += text.find("Getting a default rifle for: r_a - level: 7") != std::string::npos;
    }
    EXPECT_EQ(1u, defaults);
    // The fallback covers levels only: an empty or unknown name gives null, which callers have to
    // check.
    EXPECT_EQ(nullptr, Constants::FindSniperRifle("", 0));
    EXPECT_EQ(nullptr, Constants::FindSniperRifle("r_zz", 0));
}

// With several series the last one is outside the range of the draw. If r_c had an equal chance,
// 50 draws would miss it with a probability of (2/3)^50, about two in a billion, so the loop is a
// dependable check.
TEST_F(RifleTest, RandomRifleNeverDrawsTheLastOfSeveralSeries)
{
    LoadRifles("r_a,0\nr_b,0\nr_c,0\n", "pid,level\n");
    for (int i = 0; i < 50; ++i)
    {
        EXPECT_NE("r_c", Constants::ChooseRandomRifle()->productID());
    }
    // A single series is the exception to that range: it is the last one and is still drawn.
    LoadRifles("r_only,0\n", "pid,level\n");
    EXPECT_EQ("r_only", Constants::ChooseRandomRifle()->productID());
}

// GetShotTrailPrefabs lists the traces of all active effects, while GetShotTrailPrefab picks a
// single one. The list falls back to the bullet trace when no effect applies, even though the
// row's laser trail decides the single pick.
TEST_F(RifleTest, ShotTracesAreEachAddedOnceInTheirOrder)
{
    LoadRifles("r_a,0,laser,servo\n", "pid,level,trail,zoom sound\n");
    const RiflePtr rifle = Constants::FindSniperRifle("r_a", 0)->Clone();
    GameAssets assets;
    // Each trace gets an object of its own, so comparing handles tells exactly which one was
    // chosen.
    auto prefab = [](const char* name) { return Engine::GameObject::Create(name); };
    assets.bulletTracePrefab = prefab("Bullet");
    assets.laserTracePrefab = prefab("Laser");
    assets.rageTracePrefab = prefab("Rage");
    assets.railTracePrefab = prefab("Rail");
    assets.machinegunTracePrefab = prefab("MachineGun");
    assets.frostTracePrefab = prefab("Frost");
    std::vector<Engine::Handle<Engine::GameObject>> traces;
    rifle->GetShotTrailPrefabs(assets, traces);
    EXPECT_EQ(traces, (std::vector<Engine::Handle<Engine::GameObject>>{assets.bulletTracePrefab}));
    EXPECT_EQ(rifle->GetShotTrailPrefab(assets), assets.laserTracePrefab);

    rifle->SetRageMode(true);
    rifle->SetRailgunMode(true);
    rifle->SetMachineGun(std::make_shared<MachineGunGadgetData>(), {});
    const Constants::ValueMap frost{{"id", std::string("frost")},
                                    {"custom 2", std::string("Frozen")}};
    // Two ammo tools of the same kind must add their trace only once.
    Run().ammoTools = {std::make_shared<Constants::ExplosionAmmo>(frost),
                       std::make_shared<Constants::ExplosionAmmo>(frost)};
    // The vector still holds the bullet trace of the first call; the exact comparison shows that
    // the old content is dropped.
    rifle->GetShotTrailPrefabs(assets, traces);
    EXPECT_EQ(traces, (std::vector<Engine::Handle<Engine::GameObject>>{
                          assets.rageTracePrefab, assets.railTracePrefab,
                          assets.machinegunTracePrefab, assets.frostTracePrefab}));
    // Rage takes precedence over the laser trail of the row.
    EXPECT_EQ(rifle->GetShotTrailPrefab(assets), assets.rageTracePrefab);
    // A machine gun has its own loop; the rifle plays no shot sound then.
    EXPECT_EQ(rifle->GetShotFoley(assets, true), nullptr);
}

// An empty cell selects the standard zoom clip, and the other two names select their own.
TEST_F(RifleTest, ZoomSoundFollowsTheRow)
{
    LoadRifles("r_a,0,\nr_b,0,servo\nr_c,0,scifi\n", "pid,level,zoom sound\n");
    GameAssets assets;
    // The clips are compared by address only. The casts are needed because the assets hold
    // pointers to non-const clips.
    const Audio::Clip mech{"mech", 1, 1, 48000}, servo{"servo", 1, 1, 48000},
        scifi{"scifi", 1, 1, 48000};
    assets.zoomClip = const_cast<Audio::Clip*>(&mech);
    assets.techZoomClip = const_cast<Audio::Clip*>(&servo);
    assets.sciFiZoomClip = const_cast<Audio::Clip*>(&scifi);
    EXPECT_EQ(Constants::FindSniperRifle("r_a", 0)->GetZoomClip(assets), &mech);
    EXPECT_EQ(Constants::FindSniperRifle("r_b", 0)->GetZoomClip(assets), &servo);
    EXPECT_EQ(Constants::FindSniperRifle("r_c", 0)->GetZoomClip(assets), &scifi);
}

}  // namespace
