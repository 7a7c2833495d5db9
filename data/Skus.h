#pragma once
// The store's SKUs of table "skus" (currency packs, energy, advert removal and the like), the
// process-long SKU registry `Constants::Currencies` with its refresh from the purchase
// client's catalogue.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/Commodity.h"
#include "data/Constants.h"
#include "data/StoreSku.h"

namespace Kv4
{
class ParseCsv;
}

namespace Constants
{
class CurrencySKU : public Commodity, public ConstantsDef
{
public:
    static constexpr std::string_view kNameVolume = "cash_gold_sku_name_text";
    static constexpr std::string_view kDescriptionVolume = "cash_gold_sku_description_text";

    // Reads one row, then gives the SKU a new store record (so a re-read starts with an
    // empty price until the store's data is copied in again).
    void Load(Kv4::ParseCsv& csv) override;

    // ---- commodity ----
    std::string productID() const override { return _shared ? _shared->sku : std::string(); }
    bool available() const override { return _available; }
    std::string name() const override { return _shared ? _shared->title : std::string(); }
    ProductType productType() const override { return _productType; }
    std::string icon() const override { return _iconName; }
    std::string description() const override
    {
        return _shared ? _shared->description : std::string();
    }

    std::string price() const { return _shared ? _shared->price : std::string(); }
    float priceAmount() const { return _shared ? _shared->priceAmount : 0.0f; }
    // The store record shared with the purchase client.
    const StoreSkuPtr& sku() const { return _shared; }
    bool Validated() const { return _shared != nullptr; }
    const std::string& iconName() const { return _iconName; }
    std::int32_t amount() const { return _amount; }
    std::int32_t cost() const { return _cost; }
    PaymentModel paymentModel() const { return _paymentModel; }
    const std::string& adPlacement() const { return _adPlacement; }
    bool oneTimePurchase() const { return _oneTimePurchase; }
    std::int32_t showAtPlayerLevel() const { return _showAtPlayerLevel; }
    bool inStore() const { return _inStore; }
    std::int32_t cooldownSecs() const { return _cooldownSecs; }
    const std::string& relatedBundleID() const { return _relatedBundleID; }
    const std::string& textKey() const { return _textKey; }
    const std::string& postfix() const { return _postfix; }

private:
    void BuildStoreRecord();

    StoreSkuPtr _shared;
    std::string _skuId;
    std::int32_t _amount = 0;
    ProductType _productType = ProductType::AnyGadget;
    PaymentModel _paymentModel = PaymentModel::Free;
    std::int32_t _cost = 0;
    std::string _iconName;
    std::string _textKey;
    std::string _relatedBundleID;
    bool _available = false;
    std::string _postfix;
    std::string _adPlacement;
    bool _inStore = true;
    std::int32_t _cooldownSecs = 0;
    bool _oneTimePurchase = false;
    std::int32_t _showAtPlayerLevel = 0;
};

using CurrencySKUPtr = std::shared_ptr<CurrencySKU>;

class Currencies
{
public:
    Currencies() = delete;

    // Created once for the process and updated in place on every load.
    static inline DefDict<CurrencySKU> _SKUs;
    // Its values in first-seen order, rebuilt on every load.
    static inline DefList<CurrencySKU> SKUs;

    // Reads "skus" into the registry and puts the balance wording into the foundation's
    // currency texts.
    static void Load();
    static CurrencySKUPtr FindSKU(std::string_view sku);
    static DefList<CurrencySKU> FindSKUs(ProductType type);
    static DefList<CurrencySKU> FindSKUs(PaymentModel model);
    static std::string GetDescription(std::string_view sku);
    // Copies title, description and pricing from the store's catalogue into every SKU paid
    // through the store; SKUs the store does not know keep an empty price.
    static void UpdateIAPs(const IStoreCatalogue& store);
    // Forgets every SKU, as in a fresh process.
    static void Clear();
};

// Member names, letter case ignored; false for any other text.
bool TryParsePaymentModel(std::string_view text, PaymentModel& out);
bool TryParseProductType(std::string_view text, ProductType& out);
std::string_view PaymentModelName(PaymentModel model);

}  // namespace Constants
