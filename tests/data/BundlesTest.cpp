/*
 * Checks how product bundles, their promotions and the cooldown buyout costs are read from CSV
 * tables and looked up afterwards. The fixture first loads three SKUs and links them into the
 * global commodity index, because the product_id cells of a bundle row are resolved through that
 * index while the bundles load. A test then writes its own product_bundles table, loads it and
 * queries the result through the Constants lookups. The index, the promotions and the clock are
 * shared by the whole process, so TearDown resets them.
 */
#include "data/Bundles.h"

#include <gtest/gtest.h>

#include "MetaFixture.h"
#include "foundation/TimeHelper.h"

namespace
{
using Constants::BundleType;

class BundlesTest : public TestSupport::MetaFixture
{
protected:
    // SKUs p, q and r as the commodities bundles can hold.
    void SetUp() override
    {
        MetaFixture::SetUp();
        WriteTable("skus", "sku,icon_name,product_type\np,icon_p,Gold\nq,icon_q,Cash\nr,,Misc\n");
        Constants::Currencies::Load();
        // LinkCommodities keeps the first record of an ID and logs later ones as duplicates, so
        // entries left from an earlier test would win over the p, q and r loaded here.
        Constants::Commodities.clear();
        Constants::LinkCommodities(Constants::Currencies::SKUs);
    }
    void TearDown() override
    {
        Constants::Commodities.clear();
        Constants::_productPromos.clear();
        Kv4::TimeHelper::ResetState();
        MetaFixture::TearDown();
    }
    static const Constants::Commodity* C(const char* id)
    {
        // The shared pointer returned by the lookup ends with this statement. The raw pointer
        // stays valid because the index still holds the record, so it must not be used after
        // Commodities is cleared.
        return Constants::FetchCommodity(id).get();
    }
};

// A row needs a cell for each of these 13 columns, in this order, so empty cells still need their
// commas.
const char* kHeader =
    "index,bundle_id,category,available,icon,name_volume,desc_volume,text_key,product_id,"
    "quantity,level,description,disabled\n";

TEST_F(BundlesTest, RowsOfOneBundleAddCommoditiesAndRepeatedIdsAccumulate)
{
    // Rows 1, 2, 4 and 5 build one bundle. The empty category, availability and text cells of the
    // later rows leave what row 1 set.
    WriteTable("product_bundles", std::string(kHeader) +
                                      "1,b,Gadget,1,,names,descs,B,p,3,,first,0\n"
                                      "2,b,,,,,,,q,1,2,second,0\n"
                                      "3,c,Currency,1,icon_c,,,,r,5,0,,0\n"
                                      "4,b,,,,,,,r,2,1,third,0\n"
                                      "5,b,,,,,,,,7,4,no product,0\n");
    Constants::LoadProductBundles();
    ASSERT_EQ(Constants::ProductBundles.size(), 2u);
    const auto b = Constants::FetchBundle("b");
    ASSERT_TRUE(b);
    ASSERT_EQ(b->contents().size(), 3u);
    EXPECT_EQ(b->GetQuantity(C("p")), 3);
    EXPECT_EQ(b->GetLevel(C("p")), 0);
    EXPECT_EQ(b->GetQuantity(C("q")), 1);
    EXPECT_EQ(b->GetLevel(C("q")), 2);
    // The last row names no product: its figures go to the previous row's commodity.
    EXPECT_EQ(b->GetQuantity(C("r")), 7);
    // Both figures replace what row 4 gave r, quantity 2 and level 1. Adding them up would give 9
    // and 5.
    EXPECT_EQ(b->GetLevel(C("r")), 4);
    EXPECT_EQ(b->category(), BundleType::Gadget);
    EXPECT_TRUE(b->available());
    EXPECT_EQ(b->name(), "names/B");
    EXPECT_EQ(b->description(), "descs/B");
    EXPECT_EQ(b->CreateMultiplicityString(C("p")), "ITEM_MULT_FMT|3");
    // A null commodity counts as not contained and gives 0, like the lookup of p in bundle c
    // below.
    EXPECT_EQ(b->GetQuantity(nullptr), 0);

    const auto c = Constants::FetchBundle("c");
    EXPECT_EQ(c->GetQuantity(C("r")), 5);
    EXPECT_EQ(c->GetQuantity(C("p")), 0);
    ASSERT_TRUE(Constants::FindBundles(BundleType::Currency));
    EXPECT_EQ(Constants::FindBundles(BundleType::Currency)->front(), c);
    // A category without bundles gives a null pointer and not an empty list, so callers have to
    // test the result before they use it.
    EXPECT_EQ(Constants::FindBundles(BundleType::Rifle), nullptr);
    EXPECT_EQ(ErrorCount(), 0u);
}

TEST_F(BundlesTest, IconsNamesAndUnknownProducts)
{
    // The rows cover the order in which an icon is chosen: the bundle's own, then that of its
    // first commodity (icon_q for "first"), then an empty string when it has neither.
    WriteTable("product_bundles", std::string(kHeader) +
                                      "1,own,Vanity,1,icon_own,,,,p,1,0,,0\n"
                                      "2,first,Vanity,1,,,,,q,1,0,,0\n"
                                      "3,empty,Vanity,1,,,,,,,,,0\n"
                                      "4,bad,Vanity,1,,,,,nosuch,4,1,,0\n");
    Constants::LoadProductBundles();
    EXPECT_EQ(Constants::FetchBundle("own")->icon(), "icon_own");
    EXPECT_EQ(Constants::FetchBundle("first")->icon(), "icon_q");
    EXPECT_EQ(Constants::FetchBundle("empty")->icon(), "");
    EXPECT_TRUE(console_.ContainsError("FetchCommodity: could not find the product nosuch"));
    EXPECT_TRUE(console_.ContainsError("Failed to retrieve commodity: 'nosuch'"));
    // An unknown product does not discard the bundle. It stays in the index with nothing in it.
    EXPECT_TRUE(Constants::FetchBundle("bad")->contents().empty());

    // These rows have no text key, so name and description fall back to general texts, and the gap
    // is logged.
    EXPECT_EQ(Constants::FetchBundle("own")->name(), "general_text/STORE_BEST_VALUE");
    EXPECT_TRUE(console_.ContainsError("No name defined for product"));
    EXPECT_EQ(Constants::FetchBundle("own")->description(), "general_text/SPECIAL_OFFER");
    EXPECT_TRUE(console_.ContainsError("No description defined for product"));
}

TEST_F(BundlesTest, ExclusiveBundlesHoldExactlyTheOneCommodity)
{
    // "pair" holds p but also q, so it does not count as exclusive to p. "solo2" does count
    // although it holds two of p, since the quantity plays no part.
    WriteTable("product_bundles", std::string(kHeader) +
                                      "1,solo,Gadget,1,,,,,p,1,0,,0\n"
                                      "2,pair,Gadget,1,,,,,p,1,0,,0\n"
                                      "3,pair,,,,,,,q,1,0,,0\n"
                                      "4,other,Gadget,1,,,,,q,1,0,,0\n"
                                      "5,solo2,Gadget,1,,,,,p,2,0,,0\n");
    Constants::LoadProductBundles();
    const auto found = Constants::FindExclusiveBundles(BundleType::Gadget, C("p"));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->productID(), "solo");
    EXPECT_EQ(found[1]->productID(), "solo2");
    EXPECT_TRUE(Constants::FindExclusiveBundles(BundleType::Mod, C("p")).empty());
    EXPECT_TRUE(Constants::FindExclusiveBundles(BundleType::Gadget, nullptr).empty());
}

TEST_F(BundlesTest, PromotionIsActiveFromItsBeginUpToButNotAtItsEnd)
{
    Kv4::TimeHelper::ResetState();  // the clock reads 1970-01-01 00:00 UTC
    // A cell starting with a digit is read as a number up to the first non-digit, so the
    // slashed date pattern has to be quoted.
    WriteTable("product_bundles", std::string(kHeader) +
                                      "1,b,Gadget,1,,,,,p,1,0,,0\n"
                                      "2,c,Gadget,1,,,,,q,1,0,,0\n");
    // With the clock at the epoch, b begins exactly now and is active, while c ends exactly now
    // and is not. The third row repeats b and is dropped, so the discount stays 0.25 and does not
    // become 0.9.
    WriteTable("product_bundle_promos",
               "index,id,discount,begin,end,active\n"
               "1,b,0.25,197001010000,\"1970/01/02-0000\",1\n"
               "2,c,0.5,196912310000,197001010000,1\n"
               "3,b,0.9,196912310000,197001020000,1\n");
    Constants::LoadProductBundles();
    Constants::LoadProductPromos();
    EXPECT_TRUE(console_.ContainsError("Duplicate promo for ID b"));
    const auto b = Constants::_productPromos.Find("b");
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->Active());
    EXPECT_FALSE(Constants::_productPromos.Find("c")->Active());
    EXPECT_FLOAT_EQ(Constants::FetchBundle("b")->Discount(), 0.25f);
    // The promotion of c carries 0.5, but the bundle reports no discount while its promotion is
    // inactive.
    EXPECT_FLOAT_EQ(Constants::FetchBundle("c")->Discount(), 0);
    EXPECT_EQ(b->ToString(), "b active? True discount 0.25");
}

TEST_F(BundlesTest, CooldownBuyoutReadsItsCostsAndNamesUnknownFields)
{
    // The empty rare_cost cell reads as 0. The column "extra" is logged, but the row is still
    // loaded with its other fields.
    WriteTable("buyouts", "level,common_cost,rare_cost,epic_cost,disabled,extra\n3,10,,30,1,x\n");
    Constants::DefList<Constants::CooldownBuyout> rows;
    Constants::LoadDefs("buyouts", rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->Level, 3);
    EXPECT_EQ(rows[0]->RareCost, 0);
    EXPECT_EQ(rows[0]->EpicCost, 30);
    EXPECT_TRUE(console_.ContainsError("Unrecognised field extra"));
}

}  // namespace
