/*
 * Checks the static settings of GameGlobals, first from the built-in table and then from small
 * tables the tests write. LoadRows puts the header before the given rows, writes the table and
 * runs GameGlobals::Load; the tests then read the static fields and the recorded console lines.
 * Those fields are shared by the whole process and a load leaves absent keys alone, so a test
 * should rely on values it has loaded or assigned itself. The promo test needs no table and sets
 * its flags and hooks directly.
 */
#include "data/GameGlobals.h"

#include <gtest/gtest.h>

#include <set>

#include "TableFixture.h"
#include "platform/engine/Paths.h"

namespace
{
using Constants::GameGlobals;

class GameGlobalsTest : public TestSupport::TableFixture
{
protected:
    void LoadRows(const std::string& rows)
    {
        // The rows need a newline after each line; with an empty string the table is just its
        // header.
        WriteTable("game_globals", "setting,key,value\n" + rows);
        GameGlobals::Load();
    }
};

TEST(GameGlobalsBuiltIn, LoadsEveryKeyWithoutAnError)
{
    TestSupport::ConsoleRecorder console;
    GameGlobals::Load();
    EXPECT_FALSE(console.Contains(Engine::LogLevel::Error, ""));
    EXPECT_EQ(GameGlobals::maxEnergy, 30);
    EXPECT_EQ(GameGlobals::controlScheme, ControlScheme::Casual);
    EXPECT_EQ(GameGlobals::calloutHeadshotsThresholds, (std::vector<std::int32_t>{3, 5, 10, 20}));
    EXPECT_EQ(GameGlobals::passiveIncomeGoldPaymentModel, Constants::PaymentModel::WatchAd);
    // Colour channels run from 0 to 1, so an alpha byte of 192 becomes about 0.753.
    EXPECT_NEAR(GameGlobals::SniperLaserColour.a, 192 / 255.0f, 1e-6f);

    // The dump names every key that has a setting, once, with a value.
    const std::string dump = GameGlobals::Dump();
    std::set<std::string> dumped;
    std::size_t start = 0;
    while (start < dump.size())
    {
        // The walk counts on a newline after the last line too: end + 1 then equals dump.size()
        // and the loop stops.
        const std::size_t end = dump.find('\n', start);
        const std::string line = dump.substr(start, end - start);
        dumped.insert(line.substr(0, line.find(" = ")));
        start = end + 1;
    }
    std::size_t withSetting = 0;
    for (const auto& s : GameGlobals::Settings())
    {
        // Keys of kind Ignored have no value to dump, so they stay out of the count.
        if (s.kind != GameGlobals::Kind::Ignored)
        {
            ++withSetting;
            EXPECT_TRUE(dumped.contains(std::string(s.key))) << s.key;
        }
    }
    // Each setting was found above, so with distinct keys equal counts mean that the dump holds no
    // key beyond them.
    EXPECT_EQ(dumped.size(), withSetting);
    EXPECT_NE(dump.find("max_energy = 30\n"), std::string::npos);
    EXPECT_NE(dump.find("double_cash_bonus_levels = 1,1.5,2,3\n"), std::string::npos);
    EXPECT_NE(dump.find("noads_bundleid = remove_ads\n"), std::string::npos);
}

TEST_F(GameGlobalsTest, ValueCellsFollowTheirTypeRules)
{
    LoadRows(
        "a,fake_loading_bar_time,0\n"
        "b,fake_meta_loading_bar_time,\n"
        "c,control_scheme,taptoshootpinchtozoom\n"
        "d,claim_pi_cash_method,2\n"
        "e,claim_pi_gold_method,0\n"
        "f,callout_headshots_thresholds,\n"
        "g,callout_expl_barrel_multi_thresholds,\"5,10,20\"\n"
        "h,rage_reset_on_bodyshot,3\n"
        "i,rage_insta_explode,false\n"
        "j,double_cash_bonus_levels,\n"
        "k,noads_bundleid,\n"
        "l,sniper_laser_sight_colour,#00FF00\n"
        "m,headshot_multiplier,-1.5\n");
    // Both 0 and an empty cell become 0.01, while the 0.5 loaded further down is kept as it is.
    EXPECT_FLOAT_EQ(GameGlobals::fakeLoadingBarTime, 0.01f);
    EXPECT_FLOAT_EQ(GameGlobals::fakeMetaLoadingBarTime, 0.01f);
    EXPECT_EQ(GameGlobals::controlScheme, ControlScheme::TapToShootPinchToZoom);
    EXPECT_EQ(GameGlobals::passiveIncomeCashPaymentModel, Constants::PaymentModel::WatchAd);
    EXPECT_EQ(GameGlobals::passiveIncomeGoldPaymentModel, Constants::PaymentModel::Free);
    // An empty list cell gives 1, 2, 3; the barrel cell is quoted so that its commas stay inside
    // one cell.
    EXPECT_EQ(GameGlobals::calloutHeadshotsThresholds, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(GameGlobals::calloutExplosionBarrelThresholds,
              (std::vector<std::int32_t>{5, 10, 20}));
    EXPECT_TRUE(GameGlobals::rageResetOnBodyshot);
    // The word false is no number: the reader reads -1, so the flag is on.
    EXPECT_TRUE(GameGlobals::rageInstaExplode);
    EXPECT_EQ(GameGlobals::doubleCashBonusLevels, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(GameGlobals::noAdsBundleId, "");
    // Six hex digits carry no alpha, which then reads as 1.
    EXPECT_EQ(GameGlobals::SniperLaserColour, Constants::Colour(0, 1, 0, 1));
    EXPECT_FLOAT_EQ(GameGlobals::headshotMultiplier, -1.5f);

    LoadRows("a,fake_loading_bar_time,0.5\nb,control_scheme,\nc,sniper_laser_sight_colour,\n");
    EXPECT_FLOAT_EQ(GameGlobals::fakeLoadingBarTime, 0.5f);
    EXPECT_EQ(GameGlobals::controlScheme, ControlScheme::Casual);
    EXPECT_EQ(GameGlobals::SniperLaserColour, Constants::Colour(0, 1, 0, 1));  // unchanged
}

TEST_F(GameGlobalsTest, UnknownKeysAreLoggedAndSkipped)
{
    LoadRows("a,Max_energy,99\nb,max_energy,12\nc,show_store_ios,1\nd,xyz,5\n");
    // Keys are matched by exact case: Max_energy is unknown, and only the max_energy row sets the
    // 12.
    EXPECT_TRUE(console_.ContainsError("Unknown csv: 'Max_energy'"));
    EXPECT_TRUE(console_.ContainsError("Unknown csv: 'xyz'"));
    EXPECT_FALSE(console_.ContainsError("show_store_ios"));
    EXPECT_EQ(ErrorCount(), 2u);
    EXPECT_EQ(GameGlobals::maxEnergy, 12);
}

TEST_F(GameGlobalsTest, HeaderOnlyTableLogsOneEmptyKeyAndSetsNothing)
{
    // 41 is a marker value that the load must leave untouched.
    GameGlobals::maxEnergy = 41;
    LoadRows("");
    // A table with no data rows is still read as one row of empty cells, hence one error for the
    // empty key.
    EXPECT_EQ(ErrorCount(), 1u);
    EXPECT_TRUE(console_.ContainsError("Unknown csv: ''"));
    EXPECT_EQ(GameGlobals::maxEnergy, 41);
}

TEST_F(GameGlobalsTest, LastRowOfAKeyWinsAndAbsentKeysKeepTheirValue)
{
    LoadRows("a,max_energy,10\nb,max_energy,20\nc,game_energy_cost,4\n");
    EXPECT_EQ(GameGlobals::maxEnergy, 20);
    // This table has no max_energy row, so the 20 from the load before must survive.
    LoadRows("c,game_energy_cost,6\n");
    EXPECT_EQ(GameGlobals::maxEnergy, 20);
    EXPECT_EQ(GameGlobals::gameEnergyCost, 6);
}

TEST_F(GameGlobalsTest, ShortRowPutsLaterCellsOutOfStep)
{
    // The second line lacks its value; the reader does not realign, so the next line's
    // first cell becomes the value of max_energy and its key cell is read as a first cell.
    LoadRows("a,game_energy_cost,3\nb,max_energy\n77,refill_energy_cost,9\n");
    EXPECT_EQ(GameGlobals::gameEnergyCost, 3);
    EXPECT_EQ(GameGlobals::maxEnergy, 77);
    // With 77 used up as a value, refill_energy_cost is read as the setting cell and 9 as the key.
    EXPECT_TRUE(console_.ContainsError("Unknown csv: '9'"));
}

TEST_F(GameGlobalsTest, MissingTableKeepsEverySetting)
{
    // No table is written here, so Load has nothing to read and must neither reset the field nor
    // log an error.
    GameGlobals::maxRestarts = 5;
    GameGlobals::Load();
    EXPECT_EQ(GameGlobals::maxRestarts, 5);
    EXPECT_EQ(ErrorCount(), 0u);
}

TEST(GameGlobalsPromo, AccessibleNeedsEveryCondition)
{
    GameGlobals::PromoCodesActive = true;
    GameGlobals::PromoCodesActiveAndroid = true;
    GameGlobals::isProfileInitialised = [] { return true; };
    GameGlobals::isInTutorial = [] { return false; };
    EXPECT_TRUE(GameGlobals::PromoCodesAccessible());
    GameGlobals::isInTutorial = [] { return true; };
    EXPECT_FALSE(GameGlobals::PromoCodesAccessible());
    // The hooks are static, so clearing them also keeps this test's lambdas from later tests;
    // without hooks the answer is false.
    GameGlobals::isInTutorial = nullptr;
    GameGlobals::isProfileInitialised = nullptr;
    EXPECT_FALSE(GameGlobals::PromoCodesAccessible());
}

}  // namespace
