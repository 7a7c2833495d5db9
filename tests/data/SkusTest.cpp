/*
 * Checks how skus table rows become items for sale, how a store catalogue overwrites their texts
 * and prices, and how amounts turn into balance and price strings. The table tests write CSV text,
 * call Currencies::Load and look items up by id. UpdateIAPs has to follow Load, since a reload
 * gives an item a fresh store record without the store's price. The price tests go from the bare
 * choice of text key and value to whole strings with icon and colour. Loading also installs a
 * global currency formatter that ranges print through.
 */
#include "data/Skus.h"

#include <gtest/gtest.h>

#include <vector>

#include "MetaFixture.h"
#include "data/PriceFormat.h"
#include "foundation/CurrencyFormat.h"
#include "foundation/Range.h"

namespace
{
using Constants::Currencies;
using Constants::PaymentModel;
using Constants::ProductType;

// The header names the columns, so a row must keep this order of cells and leave a cell empty, not
// drop it, to get a default.
const char* kHeader =
    "sku,postfix,amount,cost,payment_model,product_type,text_key,icon_name,related_bundle_id,"
    "available,in_store,cooldown_secs,one time purchase,show_at_player_level,ad_placement,"
    "disabled\n";

// The purchase client's catalogue as a list of entries.
class Catalogue : public Constants::IStoreCatalogue
{
public:
    // The flag picks which id is compared: "gold_s.v2" matches the store id only when searchStore
    // is true, "gold_s" the plain id only when it is false. The first match wins, and an unknown
    // id gives null.
    Constants::StoreSkuPtr FindSKU(std::string_view sku, bool searchStore) const override
    {
        for (const auto& e : entries)
        {
            if ((searchStore ? e->storeSku : e->sku) == sku)
            {
                return e;
            }
        }
        return nullptr;
    }
    std::vector<Constants::StoreSkuPtr> entries;
};

class SkusTest : public TestSupport::MetaFixture
{
};

TEST_F(SkusTest, RowsBuildTheirStoreRecordWithPostfixTitlesAndDefaults)
{
    // Empty cells have different defaults: in_store becomes true in the gold row, while one time
    // purchase becomes false in the cash row. The gold row has disabled set to 1 and is still
    // loaded and found.
    WriteTable("skus", std::string(kHeader) +
                           "gold_s,v2,100,199,iap,GOLD,GOLD_S,icon_g,,true,,0,1,,,1\n"
                           "cash_s,,5000,50,Gold,cash,CASH_S,icon_c,b1,0,0,60,,3,RV_Cash,0\n");
    Currencies::Load();
    ASSERT_EQ(Currencies::SKUs.size(), 2u);
    const auto gold = Currencies::FindSKU("gold_s");
    ASSERT_TRUE(gold);
    EXPECT_EQ(gold->productID(), "gold_s");
    EXPECT_EQ(gold->sku()->storeSku, "gold_s.v2");
    EXPECT_EQ(gold->name(), "cash_gold_sku_name_text/GOLD_S");
    EXPECT_EQ(gold->description(), "cash_gold_sku_description_text/GOLD_S");
    EXPECT_EQ(gold->paymentModel(), PaymentModel::IAP);  // letter case ignored
    EXPECT_EQ(gold->productType(), ProductType::Gold);
    EXPECT_TRUE(gold->available());
    EXPECT_TRUE(gold->inStore());  // empty gives true
    EXPECT_TRUE(gold->oneTimePurchase());
    EXPECT_EQ(gold->showAtPlayerLevel(), 0);
    EXPECT_EQ(gold->adPlacement(), "");
    EXPECT_EQ(gold->sku()->currencyCode, "USD");
    // The cost of 199 does not produce a price text by itself; the text stays empty until a store
    // supplies one, though the currency code already has a default.
    EXPECT_EQ(gold->price(), "");
    EXPECT_EQ(gold->sku()->amount, 100);

    const auto cash = Currencies::FindSKU("cash_s");
    ASSERT_TRUE(cash);
    EXPECT_EQ(cash->sku()->storeSku, "cash_s");  // no postfix: the id itself
    EXPECT_FALSE(cash->available());
    EXPECT_FALSE(cash->inStore());
    EXPECT_FALSE(cash->oneTimePurchase());
    EXPECT_EQ(cash->cooldownSecs(), 60);
    EXPECT_EQ(cash->relatedBundleID(), "b1");
    EXPECT_EQ(cash->showAtPlayerLevel(), 3);
    EXPECT_EQ(cash->adPlacement(), "RV_Cash");
    // Empty cells and words in another letter case, such as "iap" and "GOLD", must not count as
    // errors.
    EXPECT_EQ(ErrorCount(), 0u);
}

TEST_F(SkusTest, UnknownColumnAndUnknownWordsAreLoggedAndTheRowStillLoads)
{
    // The unknown column sits before the others to show that skipping it does not shift the cells:
    // amount still reads 7. The unknown payment word leaves the model at Free.
    WriteTable("skus", "sku,colour,payment_model,amount\na,red,Bitcoin,7\n");
    Currencies::Load();
    EXPECT_TRUE(console_.ContainsError("Unknown csv: colour"));
    EXPECT_TRUE(console_.ContainsError("Bitcoin"));
    ASSERT_TRUE(Currencies::FindSKU("a"));
    EXPECT_EQ(Currencies::FindSKU("a")->amount(), 7);
    EXPECT_EQ(Currencies::FindSKU("a")->paymentModel(), PaymentModel::Free);
}

TEST_F(SkusTest, ReReadKeepsTheObjectButGivesItANewStoreRecordUntilTheStoreRefreshesIt)
{
    WriteTable("skus", std::string(kHeader) +
                           "g1,,100,199,IAP,Gold,G1,i,,1,1,0,0,0,,0\n"
                           "c1,,10,5,Gold,Cash,C1,i,,1,1,0,0,0,,0\n"
                           "g2,,500,499,IAP,Gold,G2,i,,1,1,0,0,0,,0\n");
    Currencies::Load();
    const auto g1 = Currencies::FindSKU("g1");
    Catalogue store;
    // The catalogue knows g1 alone, so g2 can show what happens to a store-paid item without an
    // entry.
    store.entries.push_back(std::make_shared<Constants::StoreSku>(
        "g1", "", 100, "1,99 €", "Store title", "Store text", 1.99f, "EUR"));
    Currencies::UpdateIAPs(store);
    EXPECT_EQ(g1->price(), "1,99 €");
    EXPECT_EQ(g1->name(), "Store title");
    // The store's 1.99 is held in hundredths here, giving 199.
    EXPECT_EQ(g1->sku()->PriceAmountMinorCurrency, 199);
    // A store-paid SKU the store does not know keeps an empty price.
    EXPECT_EQ(Currencies::FindSKU("g2")->price(), "");
    EXPECT_FLOAT_EQ(Currencies::FindSKU("g2")->priceAmount(), 0);

    const auto record = g1->sku();
    WriteTable("skus", std::string(kHeader) + "g1,,120,,,,,,,,,,,,,\n");
    Currencies::Load();
    // Code that holds the item may keep it across a reload, but must fetch the store record again
    // through sku(), because that one is replaced and the store's price goes with it.
    EXPECT_EQ(Currencies::FindSKU("g1"), g1);
    EXPECT_NE(g1->sku(), record);
    EXPECT_EQ(g1->price(), "");
    EXPECT_EQ(g1->amount(), 120);
    EXPECT_EQ(g1->cost(), 199);  // empty cells keep the value
    EXPECT_EQ(g1->paymentModel(), PaymentModel::IAP);
    EXPECT_EQ(Currencies::SKUs.size(), 3u);  // rows the table no longer holds stay
    // A second pass over the same catalogue restores the price that the reload cleared.
    Currencies::UpdateIAPs(store);
    EXPECT_EQ(g1->price(), "1,99 €");
}

TEST_F(SkusTest, FindSKUsKeepsTableOrder)
{
    // The ids run from z down to a, so a result sorted by id would put a before z and fail.
    WriteTable("skus", std::string(kHeader) +
                           "z,,1,1,IAP,Gold,Z,i,,1,1,0,0,0,,0\n"
                           "c,,1,1,Gold,Cash,C,i,,1,1,0,0,0,,0\n"
                           "a,,1,1,IAP,RemoveAds,A,i,,1,1,0,0,0,,0\n");
    Currencies::Load();
    const auto iap = Currencies::FindSKUs(PaymentModel::IAP);
    ASSERT_EQ(iap.size(), 2u);
    EXPECT_EQ(iap[0]->productID(), "z");
    EXPECT_EQ(iap[1]->productID(), "a");
    ASSERT_EQ(Currencies::FindSKUs(ProductType::Cash).size(), 1u);
    // A type without rows gives an empty list.
    EXPECT_TRUE(Currencies::FindSKUs(ProductType::Rifle).empty());
    // The key ends in the id passed in, lower-case z, and not in the row's text_key, which is Z.
    EXPECT_EQ(Currencies::GetDescription("z"), "cash_gold_sku_description_text/z");
}

TEST_F(SkusTest, SkusOfOneIdAreEqualAndLogTheComparison)
{
    WriteTable("skus", "sku,text_key,product_type\na,A,Gold\n");
    Currencies::Load();
    const auto a = Currencies::FindSKU("a");
    // This item is filled straight from a second table and never joins Currencies::SKUs, so two
    // separate objects share the id "a".
    Constants::CurrencySKU other;
    WriteTable("skus2", "sku,product_type\na,Cash\n");
    Constants::LoadCsv("skus2", [&](Kv4::ParseCsv& csv) { other.Load(csv); });
    // The product types differ, Gold against Cash, yet the items are equal because the id decides.
    // A null operand gives false.
    EXPECT_TRUE(Constants::Commodity::Equal(a.get(), &other));
    EXPECT_TRUE(console_.ContainsError("ERROR comparing Commodities: a"));
    EXPECT_FALSE(Constants::Commodity::Equal(a.get(), nullptr));
}

// ---- balance and price texts ---------------------------------------------------------------

TEST(PriceFormat, BalanceKeysAndValuesFollowTheAmountBands)
{
    struct Case
    {
        std::int64_t amount;
        const char* key;
        float value;
    };
    // The amount is divided by the unit of its band: 12345 becomes 12.345 thousands. The _ZERO
    // keys are for fractions too small to show, and the limit depends on the band: 1020 (fraction
    // 0.02) takes the plain key, while 10050 (fraction 0.05) takes _ZERO. The value keeps its
    // fraction either way, and negative amounts stay in the first band.
    const Case cases[] = {
        {0, "BALANCE_FULL", 0},
        {999, "BALANCE_FULL", 999},
        {-5, "BALANCE_FULL", -5},
        {1000, "BALANCE_THOUSAND_ZERO", 1},
        {1500, "BALANCE_THOUSAND", 1.5f},
        {1005, "BALANCE_THOUSAND_ZERO", 1.005f},
        // The fraction is taken in single precision: 1.01f is just under 1.01.
        {1010, "BALANCE_THOUSAND_ZERO", 1.01f},
        {1020, "BALANCE_THOUSAND", 1.02f},
        {9999, "BALANCE_THOUSAND", 9.999f},
        {10000, "BALANCE_10THOUSAND_ZERO", 10},
        {10050, "BALANCE_10THOUSAND_ZERO", 10.05f},
        {12345, "BALANCE_10THOUSAND", 12.345f},
        {999999, "BALANCE_10THOUSAND", 999.999f},
        {1000000, "BALANCE_MILLION_ZERO", 1},
        {2500000, "BALANCE_MILLION", 2.5f},
        {10000000, "BALANCE_10MILLION_ZERO", 10},
        {12500000, "BALANCE_10MILLION", 12.5f},
        {1000000000, "BALANCE_BILLION_ZERO", 1},
        {3250000000LL, "BALANCE_BILLION", 3.25f},
    };
    for (const Case& c : cases)
    {
        const Constants::BalanceText b = Constants::ChooseBalanceText(c.amount);
        EXPECT_STREQ(b.key, c.key) << c.amount;
        EXPECT_FLOAT_EQ(b.value, c.value) << c.amount;
    }
}

// Whole strings need the fixture's text lookup, unlike the plain test above, which only picks a
// key and a value.
class PriceTextTest : public TestSupport::MetaFixture
{
};

TEST_F(PriceTextTest, AbbreviatedBalanceFormatsTheChosenTextWithItsValue)
{
    // Expected strings have the form key|value, so they do not depend on any translated wording.
    EXPECT_EQ(Constants::FormatCurrency(999), "BALANCE_FULL|999");
    EXPECT_EQ(Constants::FormatCurrency(1000), "BALANCE_THOUSAND_ZERO|1");
    EXPECT_EQ(Constants::FormatCurrency(1500), "BALANCE_THOUSAND|1.5");
    EXPECT_EQ(Constants::FormatCurrency(10050), "BALANCE_10THOUSAND_ZERO|10.05");
    EXPECT_EQ(Constants::FormatCurrency(12345), "BALANCE_10THOUSAND|12.345");
}

TEST_F(PriceTextTest, PricesWithAndWithoutIconPerPaymentModel)
{
    const Constants::Colour white(1, 1, 1, 1);
    // At 255 steps, 0.5 gives 127.5, rounded to 128 or 80 in hex, and 0.25 gives 63.75, rounded to
    // 64 or 40 in hex.
    const Constants::Colour tint(1.0f, 0.5f, 0.0f, 0.25f);
    struct Case
    {
        PaymentModel model;
        const char* withIcon;
        const char* noIcon;
    };
    // Free and WatchAd show a word and ignore the amount. IAP with icon prints the bare number in
    // colour, but without icon gives balance text with no colour tag. A value outside the enum
    // falls back to that same plain balance text.
    const Case cases[] = {
        {PaymentModel::Free, "<color=#FFFFFFFF>general_text/FREE",
         "<color=#FFFFFFFF>general_text/FREE"},
        {PaymentModel::Cash, "<sprite=1><color=#FFFFFFFF>BALANCE_FULL|250",
         "<color=#FFFFFFFF>BALANCE_FULL|250"},
        {PaymentModel::Gold, "<sprite=0><color=#FFFFFFFF>BALANCE_FULL|250",
         "<color=#FFFFFFFF>BALANCE_FULL|250"},
        {PaymentModel::Perkoin, "<sprite=2><color=#FFFFFFFF>BALANCE_FULL|250",
         "<color=#FFFFFFFF>BALANCE_FULL|250"},
        {PaymentModel::Energy, "<sprite=3><color=#FFFFFFFF>BALANCE_FULL|250",
         "<color=#FFFFFFFF>BALANCE_FULL|250"},
        {PaymentModel::IAP, "<color=#FFFFFFFF>250", "BALANCE_FULL|250"},
        {PaymentModel::WatchAd, "<color=#FFFFFFFF>general_text/WATCH_AD",
         "<color=#FFFFFFFF>general_text/WATCH_AD"},
        {static_cast<PaymentModel>(42), "BALANCE_FULL|250", "BALANCE_FULL|250"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Constants::FormatCurrency(250, c.model, white), c.withIcon)
            << static_cast<int>(c.model);
        EXPECT_EQ(Constants::FormatCurrencyNoIcon(250, c.model, white), c.noIcon)
            << static_cast<int>(c.model);
    }
    // Channels round to the nearest step; out-of-range and NaN channels clamp.
    EXPECT_EQ(Constants::ColourHex(tint), "FF800040");
    // Too large a channel ends at FF; a negative one and NaN both end at 00.
    EXPECT_EQ(Constants::ColourHex(Constants::Colour(2.0f, -1.0f, std::nanf(""), 1)), "FF0000FF");
    EXPECT_EQ(Constants::FormatCurrency(12345, PaymentModel::Cash, tint),
              "<sprite=1><color=#FF800040>BALANCE_10THOUSAND|12.345");
}

TEST_F(PriceTextTest, LoadingTheSkusFillsTheRangeCurrencyText)
{
    // The formatter is global and an earlier Load may have set it, so it is cleared first to see
    // the plain numbers.
    Kv4::SetCurrencyFormatter(nullptr);
    EXPECT_EQ(Range(1000, 1500).ToString(true), "1000-1500");
    Currencies::Load();
    EXPECT_EQ(Range(1000, 1500).ToString(true), "BALANCE_THOUSAND_ZERO|1-BALANCE_THOUSAND|1.5");
    // Equal ends collapse into a single text with no dash.
    EXPECT_EQ(Range(7, 7).ToString(true), "BALANCE_FULL|7");
    // Cleared again so that later tests do not inherit it.
    Kv4::SetCurrencyFormatter(nullptr);
}

}  // namespace
