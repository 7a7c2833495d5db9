#pragma once
// The record of a real-money store item that the game's SKU rows share with the purchase
// client, and the little the data side needs of that client: finding its catalogue entry.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Constants
{
class StoreSku
{
public:
    StoreSku() = default;
    // An empty `storeSku` takes the game SKU.
    StoreSku(std::string sku, std::string storeSku, std::int32_t amount, std::string price,
             std::string title, std::string description, float priceAmount,
             std::string currencyCode);

    std::string sku;       // the game's SKU id
    std::string storeSku;  // the product id in the store
    std::string price;     // localised price text; empty until the store answers
    std::string title;
    std::string description;
    float priceAmount = 0;
    std::string currencyCode;
    std::int32_t amount = 0;
    std::int32_t index = 0;  // position in the catalogue from 1; 0 before the client has it
    bool subscription = false;
    std::string subscriptionPeriod;
    std::string subscriptionFreeTrialPeriod;
    std::int32_t PriceAmountMinorCurrency = 0;

    // Sets the price and its amount in minor units of the currency (the default currency for
    // an unknown code).
    void UpdatePricing(const std::string& code, float amountInCurrency,
                       const std::string& priceString);
    void SetSubscription(std::string period, std::string freeTrialPeriod);
    bool SupportsSubscriptionPeriods() const { return true; }
};

using StoreSkuPtr = std::shared_ptr<StoreSku>;

// The outcome of a purchase as the purchase client hands it to its caller.
class IStoreReceipt
{
public:
    virtual ~IStoreReceipt() = default;
    virtual StoreSkuPtr Product() const = 0;
    virtual const std::string& ProductID() const = 0;
    virtual const std::string& TransactionID() const = 0;
    virtual const std::string& EVID() const = 0;
    virtual const std::string& DeveloperPayload() const = 0;
    virtual bool AutoRenewing() const = 0;
    virtual bool Error() const = 0;
    virtual const std::string& ErrorText() const = 0;
    virtual bool Cancelled() const = 0;
    virtual bool Developer() const = 0;
    virtual const std::string& RawData() const = 0;

protected:
    IStoreReceipt() = default;
    IStoreReceipt(const IStoreReceipt&) = default;
    IStoreReceipt& operator=(const IStoreReceipt&) = default;
};
using StoreReceiptPtr = std::shared_ptr<const IStoreReceipt>;

// The purchase client's catalogue as the data side reads it.
class IStoreCatalogue
{
public:
    virtual ~IStoreCatalogue() = default;
    // The first entry whose game SKU (or store SKU with `searchStore`) equals the text.
    virtual StoreSkuPtr FindSKU(std::string_view sku, bool searchStore) const = 0;

protected:
    IStoreCatalogue() = default;
    IStoreCatalogue(const IStoreCatalogue&) = default;
    IStoreCatalogue& operator=(const IStoreCatalogue&) = default;
};

}  // namespace Constants
