/*
 * Fills in the store record shared by SKU rows and the purchase client: its construction, its
 * pricing with the derived minor-unit amount, and its subscription terms.
 */
#include "data/StoreSku.h"

#include "foundation/CurrencyRegistry.h"

namespace Constants
{
StoreSku::StoreSku(std::string sku_, std::string storeSku_, std::int32_t amount_,
                   std::string price_, std::string title_, std::string description_,
                   float priceAmount_, std::string currencyCode_)
    : sku(std::move(sku_)),
      storeSku(std::move(storeSku_)),
      price(std::move(price_)),
      title(std::move(title_)),
      description(std::move(description_)),
      priceAmount(priceAmount_),
      currencyCode(std::move(currencyCode_)),
      amount(amount_)
{
    // Tests the member, because the parameter `storeSku_` has already been moved from.
    if (storeSku.empty())
    {
        storeSku = sku;
    }
}

void StoreSku::UpdatePricing(const std::string& code, float amountInCurrency,
                             const std::string& priceString)
{
    price = priceString;
    currencyCode = code;
    priceAmount = amountInCurrency;
    Ostrel::Currency currency;
    // The result is not checked: on an unknown code the conversion below uses whatever `currency`
    // then holds.
    Ostrel::CurrencyRegistry::Instance().TryGetCurrency(code, currency);
    // Reads the member `priceAmount`, so it must follow the assignment above.
    PriceAmountMinorCurrency = Ostrel::CurrencyHelper::ConvertToMinorUnits(currency, priceAmount);
}

void StoreSku::SetSubscription(std::string period, std::string freeTrialPeriod)
{
    subscription = true;
    subscriptionPeriod = std::move(period);
    subscriptionFreeTrialPeriod = std::move(freeTrialPeriod);
}

}  // namespace Constants
