// The profile's side of the store: affordability, buying an item for an in-game currency, an
// advert or nothing ("buy sku"), buying one for real money through the purchase client, the
// cool-down of items that may be bought only once in a while, and unlocking a gadget.

#include "data/GameData.h"
#include "foundation/Debug.h"
#include "foundation/Json.h"
#include "foundation/TimeHelper.h"
#include "frontend/TextHelper.h"
#include "meta/PlayerProfile.h"

using Constants::PaymentModel;

namespace
{
// The callback's error text of a store command: the command's error, else a reply code other
// than "OK" (a missing code counts as success).
std::string StoreError(const std::string& error, const PlayerProfile::ResultMap& reply)
{
    if (!error.empty())
    {
        return error;
    }
    // Read without raising the error-code event: the store shows its own error.
    const auto it = reply.find("errCode");
    const std::string code =
        it != reply.end() && it->second.IsText() ? std::string(it->second.Text()) : "";
    return code.empty() || code == "OK" ? std::string() : code;
}

void Report(const PlayerProfile::StoreCallback& callback, const std::string& error)
{
    if (callback)
    {
        callback(error);
    }
    else if (!error.empty())
    {
        Kv4::Debug::LogError(error);
    }
}
}  // namespace

bool PlayerProfile::CanAffordSku(const Constants::CurrencySKU& sku) const
{
    switch (sku.paymentModel())
    {
        case PaymentModel::Cash:
            return cash >= sku.cost();
        case PaymentModel::Gold:
            return gold >= sku.cost();
        case PaymentModel::Perkoin:
            return perkoins >= sku.cost();
        case PaymentModel::Energy:
            return energy >= sku.cost();
        case PaymentModel::Free:
        case PaymentModel::IAP:
        case PaymentModel::WatchAd:
            return true;
    }
    return false;
}

void PlayerProfile::BuySKU(const Constants::CurrencySKUPtr& sku, StoreCallback callback)
{
    const std::string id = sku ? sku->productID() : std::string();
    Send(
        "buy sku", [id](Kv4::Json& json) { json.Name("sku").Value(id); },
        [callback = std::move(callback)](const std::string& error, const ResultMap& reply,
                                         const auto&)
        {
            const std::string text = StoreError(error, reply);
            std::int32_t cashSpent = 0;
            std::int32_t goldSpent = 0;
            if (text.empty() && !TryGetServerReportedCost(reply, cashSpent, goldSpent))
            {
                Kv4::Debug::LogError("Server did not report amount spent");
            }
            Report(callback, text);
        });
}

void PlayerProfile::UnlockGadget(const Constants::Commodity& gadget, bool permitGold,
                                 StoreCallback callback)
{
    const std::string id = gadget.productID();
    Send(
        "unlock gadget",
        [id, permitGold](Kv4::Json& json)
        {
            json.Name("gadgetId").Value(id);
            json.Name("permitGold").Value(permitGold);
        },
        [callback = std::move(callback)](const std::string& error, const ResultMap& reply,
                                         const auto&) { Report(callback, StoreError(error, reply)); });
}

void PlayerProfile::BuyIAP(const Constants::CurrencySKUPtr& sku, const HouseAdDefinition* referrer,
                           CurrencyPurchaseDelegate callback)
{
    GameData* data = GameData::Instance();
    GameDataStore* store = data != nullptr ? data->InAppPurchases() : nullptr;
    const auto finish = [this, sku, referrer, callback](const Constants::StoreReceiptPtr& receipt)
    {
        PurchasingIAP = false;
        const bool bought = receipt && !receipt->Cancelled() && !receipt->Error();
        const bool cancelled = receipt && receipt->Cancelled();
        std::optional<std::string> error;
        if (!bought && !cancelled)
        {
            error = FE::TextHelper::GetErrorText("ERR_IAP_ERROR");
        }
        if (callback)
        {
            callback(sku, cancelled, error);
        }
        if (bought)
        {
            OnPurchaseCompleted(referrer, receipt);
        }
    };
    PurchasingIAP = true;
    if (store == nullptr || !sku)
    {
        finish(nullptr);
        return;
    }
    Engine::Handle<PlayerProfile> self(this);
    store->Purchase(sku->productID(), "",
                    [self, finish](Constants::StoreReceiptPtr receipt)
                    {
                        if (self)
                        {
                            finish(receipt);
                        }
                    });
}

void PlayerProfile::OnPurchaseCompleted(const HouseAdDefinition* referrer,
                                        const Constants::StoreReceiptPtr& receipt)
{
    if (receipt && referrer != nullptr && hooks.houseAdConverted)
    {
        hooks.houseAdConverted(*referrer, receipt);
    }
}

Kv4::DateTime PlayerProfile::GetLastPurchaseDateForSku(const Constants::CurrencySKU& sku) const
{
    std::int64_t ms = 0;
    if (sku.paymentModel() == PaymentModel::IAP)
    {
        for (const auto& [ts, entry] : IAPHistoryEntries)
        {
            if (entry.sku == sku.productID())
            {
                ms = std::max(ms, ts);
            }
        }
    }
    else if (const auto it = skuLastPurchaseTimestamps.find(sku.productID());
             it != skuLastPurchaseTimestamps.end())
    {
        ms = it->second;
    }
    return Kv4::TimeHelper::MillisecondsSinceEpochToUTCTime(static_cast<double>(ms));
}

std::chrono::milliseconds PlayerProfile::GetSkuCoolDownTimeLeft(
    const Constants::CurrencySKU& sku) const
{
    if (sku.cooldownSecs() <= 0)
    {
        return std::chrono::milliseconds(0);
    }
    return GetLastPurchaseDateForSku(sku) - Kv4::TimeHelper::nowDT() +
           std::chrono::seconds(sku.cooldownSecs());
}

bool PlayerProfile::IsSkuCoolingDown(const Constants::CurrencySKU& sku) const
{
    return GetSkuCoolDownTimeLeft(sku) > std::chrono::milliseconds(0);
}
