// The built-in meta-game tables and their text volumes agree with each other and with the
// rest of the content: every id a row names exists where it points, and every text key is
// in its volume.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "data/AdSettings.h"
#include "data/Bundles.h"
#include "data/GameGlobals.h"
#include "data/Levels.h"
#include "data/MetaText.h"
#include "data/Missions.h"
#include "data/Perks.h"
#include "data/PriceFormat.h"
#include "data/Skus.h"
#include "foundation/CurrencyFormat.h"
#include "foundation/Range.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/Resources.h"
#include "support/ConsoleRecorder.h"

namespace
{
// Stands for a text that cannot be shown. Lookup and Format return it instead of failing, so the
// tests can compare a name or description with it and report the id of the row concerned.
const std::string kMissing = "<missing>";

// The English built-in volumes, read plainly (key, then the rest of the line).
const std::map<std::string, std::string>& Volume(std::string_view name)
{
    // Volumes are cached for the whole process, so a volume is read from the resources once. A
    // volume that fails to load is cached as an empty map, and its keys then all come out as
    // missing. The std::less<> comparator lets find take a string_view without building a string,
    // and references to map entries stay valid when further volumes are added.
    static std::map<std::string, std::map<std::string, std::string>, std::less<>> volumes;
    auto it = volumes.find(name);
    if (it == volumes.end())
    {
        std::map<std::string, std::string> texts;
        const auto text = Engine::Resources::LoadText("text/" + std::string(name) + ".csv");
        std::istringstream in(text.value_or(""));
        std::string line;
        std::getline(in, line);  // header
        while (std::getline(in, line))
        {
            // Only the first comma separates key from text, so commas inside the text survive;
            // quotes are not removed. A line without a comma is skipped, and emplace keeps the
            // first text when a key is repeated.
            const auto comma = line.find(',');
            if (comma != std::string::npos)
            {
                texts.emplace(line.substr(0, comma), line.substr(comma + 1));
            }
        }
        it = volumes.emplace(std::string(name), std::move(texts)).first;
    }
    return it->second;
}

std::string Lookup(std::string_view volume, std::string_view key)
{
    const auto& v = Volume(volume);
    const auto it = v.find(std::string(key));
    // An empty text in the volume is as good as a missing one: nothing would show.
    return it == v.end() || it->second.empty() ? kMissing : it->second;
}

// The missing marker is passed through without formatting, so a comparison with kMissing works for
// formatted texts too.
std::string Format(std::string_view volume, std::string_view key,
                   std::span<const Engine::FormatArg> args)
{
    const std::string text = Lookup(volume, key);
    return text == kMissing ? text : Engine::FormatComposite(text, args);
}

// Loads the real built-in content before each test, with the plain volume reader above as the text
// source. The recorder is a member, so it exists before SetUp runs and holds the messages that
// loading produces.
class MetaTablesBuiltIn : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The source is set before Load, so a text asked for during loading already comes from the
        // built-in volumes.
        Constants::MetaText::SetSource(&Lookup, &Format);
        Constants::Load();
    }
    void TearDown() override
    {
        // The text source, the currency formatter and the SKU registry outlive the test object, so
        // they are reset here; otherwise later tests in the same process would see the built-in
        // content.
        Constants::MetaText::SetSource(nullptr, nullptr);
        Kv4::SetCurrencyFormatter(nullptr);
        Constants::Currencies::Clear();
    }
    TestSupport::ConsoleRecorder console_;
};

TEST_F(MetaTablesBuiltIn, LoadWithoutErrorsAndEveryTextKeyIsInItsVolume)
{
    // These lines were recorded while SetUp loaded the tables.
    for (const auto& line : console_.lines)
    {
        EXPECT_NE(line.level, Engine::LogLevel::Error) << line.text;
    }
    // The lower bounds on table sizes keep the loops below from passing merely because a table
    // came out empty.
    ASSERT_GE(Constants::Currencies::SKUs.size(), 8u);
    for (const auto& sku : Constants::Currencies::SKUs)
    {
        EXPECT_NE(sku->name(), kMissing) << sku->productID();
        EXPECT_NE(sku->description(), kMissing) << sku->productID();
        EXPECT_NE(Constants::Currencies::GetDescription(sku->productID()), kMissing)
            << sku->productID();
        // The lookup must return this very object, so two SKUs with the same product id would fail
        // here.
        EXPECT_EQ(Constants::FetchCommodity(sku->productID()), sku);
        // A related bundle is optional: an empty id means none, and only a filled one has to
        // resolve.
        if (!sku->relatedBundleID().empty())
        {
            EXPECT_TRUE(Constants::FetchBundle(sku->relatedBundleID())) << sku->productID();
        }
    }
    // The store's grids: gold, cash, advert removal and free cash for an advert.
    EXPECT_FALSE(Constants::Currencies::FindSKUs(Constants::ProductType::Gold).empty());
    EXPECT_FALSE(Constants::Currencies::FindSKUs(Constants::ProductType::Cash).empty());
    EXPECT_FALSE(Constants::Currencies::FindSKUs(Constants::ProductType::RemoveAds).empty());
    // The purchase that switches adverts off is a SKU of the store that removes them.
    const auto noAds = Constants::Currencies::FindSKU(Constants::GameGlobals::noAdsBundleId);
    // Asserted rather than expected because the next line dereferences the result.
    ASSERT_TRUE(noAds) << Constants::GameGlobals::noAdsBundleId;
    EXPECT_EQ(noAds->productType(), Constants::ProductType::RemoveAds);
    for (const auto& sku : Constants::Currencies::FindSKUs(Constants::PaymentModel::WatchAd))
    {
        EXPECT_TRUE(Constants::RewardedVideoDef::FindPlacement(sku->adPlacement(), 0))
            << sku->productID();
    }

    ASSERT_GE(Constants::ProductBundles.size(), 4u);
    for (const auto& b : Constants::ProductBundles.Values())
    {
        EXPECT_NE(b->name(), kMissing) << b->productID();
        EXPECT_NE(b->description(), kMissing) << b->productID();
        EXPECT_FALSE(b->contents().empty()) << b->productID();
        EXPECT_FALSE(b->icon().empty()) << b->productID();
    }

    ASSERT_GE(Constants::PerkDefs.size(), 11u);
    for (const auto& p : Constants::PerkDefs.Values())
    {
        EXPECT_NE(p->name(), kMissing) << p->id;
        EXPECT_NE(p->description(), kMissing) << p->id;
        // The total text has no accessor used here, so its key is looked up directly.
        EXPECT_NE(Lookup("endless_text", p->totalKey), kMissing) << p->id;
    }
    ASSERT_GE(Constants::PerkTableIDs.size(), 3u);
    for (const auto& id : Constants::PerkTableIDs)
    {
        for (const auto& e : *Constants::FindPerkTable(id))
        {
            // A table line naming an unknown perk is kept with a null perk, so the pointer has to
            // be checked line by line.
            EXPECT_TRUE(e->perk) << id;
            EXPECT_GT(e->count, 0) << id;
        }
    }

    // A gadget mission tracks a product; a distance mission's tracked item is its distance.
    for (const auto& m : Constants::MissionDefs)
    {
        if (m->ChallengeStat() == "gadget")
        {
            EXPECT_TRUE(Constants::Commodities.contains(m->ProductID())) << m->ToString();
        }
        else if (m->ChallengeStat().ends_with("_distance"))
        {
            // Receives the parsed number, which is not used; only whether the text parses matters.
            float distance = 0;
            EXPECT_TRUE(Engine::Invariant::TryParseFloat(m->TrackedItem(), distance))
                << m->ToString();
        }
    }
    EXPECT_GE(Constants::CountActiveMissionRankDefs(), 4);
}

TEST_F(MetaTablesBuiltIn, EveryLevelHasItsIncomeAndBoostAndThresholdsRise)
{
    ASSERT_GE(Constants::LevelDefs.size(), 5u);
    // Starting at -1 lets the first level require 0. The comparison is strict, so two levels with
    // the same threshold fail as well as falling ones.
    int lastXp = -1;
    for (const auto& l : Constants::LevelDefs)
    {
        EXPECT_GT(l->xpRequired, lastXp) << l->level;
        lastXp = l->xpRequired;
        EXPECT_TRUE(Constants::GetPassiveIncomeDefByLevel(l->level)) << l->level;
        const auto boost = Constants::GetAdBoostDefByLevel(l->level);
        ASSERT_TRUE(boost) << l->level;
        EXPECT_GT(boost->refillTime, 0) << l->level;
    }
    // The maximum must be the level of the last row, so a higher level placed earlier in the table
    // would fail.
    EXPECT_EQ(Constants::GetMaxLevel(), Constants::LevelDefs.back()->level);
    EXPECT_EQ(Constants::GetLevelDefByXP(0)->level, 1);
}

TEST_F(MetaTablesBuiltIn, AdvertIdsOfTheGameHavePlacementsForActiveSegments)
{
    // FindPlacement returns an optional text, and EXPECT_TRUE checks only that a value is present.
    // An empty text would pass here, unlike in the rewarded-video loop below, which also rejects
    // empty ones.
    for (const char* id : {"IS_AfterWave", "IS_NoUpgrade", "IS_BoostPayout"})
    {
        EXPECT_TRUE(Constants::InterstitialDef::FindPlacement(id, 2)) << id;
    }
    for (const char* id :
         {"RV_MainMenuCash", "RV_PassiveIncomeClaim", "RV_ToolReset", "RV_ToolUpgrade",
          "RV_ResetEnergy", "RV_DoubleCashChapterEnd", "RV_ContinueWave", "RV_ResetChapterCooldown",
          "RV_CashStoreItem", "RV_FreePerk"})
    {
        for (int segment = 0; segment < 3; ++segment)
        {
            // Two results count as failure here: no value at all, and a value that is an empty
            // text. The first is asserted because the next check dereferences it.
            const auto p = Constants::RewardedVideoDef::FindPlacement(id, segment);
            ASSERT_TRUE(p) << id;
            EXPECT_FALSE(p->empty()) << id;
        }
    }
    EXPECT_FALSE(Constants::RewardedVideoDef::FindPlacement("RV_DebugTest", 0));
    // New players see no interstitial after a wave.
    EXPECT_EQ(Constants::InterstitialDef::FindPlacement("IS_AfterWave", 0), std::string());
    EXPECT_TRUE(Constants::BannerDef::FindPlacement("BA_InGame", 1));
    EXPECT_TRUE(Constants::AdsConstants::intersitialsEnabled());
}

TEST_F(MetaTablesBuiltIn, BalancesReadWithTheBuiltInWording)
{
    // Below 1000 the number is written in full. Above that, at most one decimal is shown and a
    // zero decimal is dropped: 12345 is 12.345 thousand and reads 12.3K, while 10050 is 10.05
    // thousand and reads 10K.
    EXPECT_EQ(Constants::FormatCurrency(999), "999");
    EXPECT_EQ(Constants::FormatCurrency(1000), "1K");
    EXPECT_EQ(Constants::FormatCurrency(1500), "1.5K");
    EXPECT_EQ(Constants::FormatCurrency(10050), "10K");
    EXPECT_EQ(Constants::FormatCurrency(12345), "12.3K");
    EXPECT_EQ(Constants::FormatCurrency(2500000), "2.5M");
    EXPECT_EQ(Constants::FormatCurrency(3000000000LL), "3B");
    const Constants::Colour white(1, 1, 1, 1);
    // The gold form puts a sprite tag before the colour tag. The free form has no sprite and shows
    // a word in place of the amount.
    EXPECT_EQ(Constants::FormatCurrency(250, Constants::PaymentModel::Gold, white),
              "<sprite=0><color=#FFFFFFFF>250");
    EXPECT_EQ(Constants::FormatCurrency(0, Constants::PaymentModel::Free, white),
              "<color=#FFFFFFFF>Free");
    // With true, both ends take the same short form as the balances.
    EXPECT_EQ(Range(1000, 12345).ToString(true), "1K-12.3K");
}

}  // namespace
