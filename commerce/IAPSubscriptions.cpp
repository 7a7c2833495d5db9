/*
 * Mirrors the server's "subscription" sections in memory and tells the server when a Google
 * receipt differs from that mirror. Section changes feed OnUserProfileChanged, which keeps the
 * records in a map by section id and the ids in a separate list; the queries walk that list, so
 * the order first seen decides between several matches. SyncAndroidPurchase compares a receipt
 * with the mirror but does not alter it: records change only through section changes.
 */
#include "commerce/IAPSubscriptions.h"

#include <algorithm>
#include <utility>

#include "foundation/Debug.h"
#include "foundation/Json.h"
#include "platform/crypto/Md5.h"

namespace Kv4
{
namespace
{
std::string TextOf(const DataSection& s, std::string_view key)
{
    std::string out;
    s.Get(key, out);
    return out;
}
}  // namespace

// Any name other than "google" and "apple" becomes Editor, including an empty one.
IAPSubscriptions::AppStore IAPSubscriptions::GetStoreFromName(std::string_view name)
{
    if (name == "google")
    {
        return AppStore::Google;
    }
    return name == "apple" ? AppStore::Apple : AppStore::Editor;
}

// A record is created by the first Modified change, not by Added. The map and order_ must change
// together, because the queries look up each listed id with at(), which throws if the id has no
// record.
void IAPSubscriptions::OnUserProfileChanged(SectionChange change, DataSection* section)
{
    if (section == nullptr || section->type != "subscription" || change == SectionChange::Added)
    {
        return;
    }
    const std::string store = TextOf(*section, "store");
    if (IgnoreSubscription(store))
    {
        return;
    }
    if (change == SectionChange::Deleted)
    {
        subscriptions_.erase(section->id);
        std::erase(order_, section->id);
        return;
    }
    if (change != SectionChange::Modified)
    {
        return;
    }
    auto& record = subscriptions_[section->id];
    if (!record)
    {
        record = std::make_shared<Product>();
        order_.push_back(section->id);
    }
    std::int64_t cancelled = 0;
    std::int64_t expired = 0;
    record->Id = TextOf(*section, "productId");
    record->OrderId = TextOf(*section, "orderId");
    record->Store = GetStoreFromName(store);
    section->Get("expireDate", record->ExpireDate);
    section->Get("cancelled", cancelled);
    section->Get("expired", expired);
    // The flags arrive as integers; any non-zero value counts as true.
    record->Cancelled = cancelled != 0;
    record->Expired = expired != 0;
}

// Active means not expired. A cancelled subscription still counts until its record is marked
// expired.
bool IAPSubscriptions::IsProductActive(std::string_view productId) const
{
    bool active = false;
    EnumerateActiveProducts([&](const Product& p) { active = active || p.Id == productId; });
    return active;
}

// Walks the unexpired records of the product in order. A Google record is remembered and a later
// Google one replaces it; an Apple record is returned only if no Google one came before; any other
// case ends the search. So Google G1, Google G2, Apple A gives G2, while Apple A, Google G1 gives
// A.
IAPSubscriptions::ProductPtr IAPSubscriptions::QueryActiveProduct(std::string_view productId) const
{
    ProductPtr google;
    for (const std::string& id : order_)
    {
        const auto& p = subscriptions_.at(id);
        if (p->Expired || p->Id != productId)
        {
            continue;
        }
        if (p->Store == AppStore::Google)
        {
            google = p;
            continue;
        }
        if (p->Store == AppStore::Apple && !google)
        {
            return p;
        }
        break;
    }
    return google;
}

// Unlike the active queries this also finds expired records; the first match in order wins.
IAPSubscriptions::ProductPtr IAPSubscriptions::FindStoreProduct(std::string_view productId,
                                                                AppStore store) const
{
    for (const std::string& id : order_)
    {
        const auto& p = subscriptions_.at(id);
        if (p->Id == productId && p->Store == store)
        {
            return p;
        }
    }
    return nullptr;
}

// The handler must not add or remove records, since the loop is iterating over order_.
void IAPSubscriptions::EnumerateActiveProducts(
    const std::function<void(const Product&)>& handler) const
{
    for (const std::string& id : order_)
    {
        if (const auto& p = subscriptions_.at(id); !p->Expired)
        {
            handler(*p);
        }
    }
}

// Sends nothing if the record has the same order id and the same cancelled state. If only the
// state differs, the flag alone is sent; an unknown product or a new order id sends the whole
// receipt. For example, a recorded order with Cancelled false and a receipt that no longer renews
// sends cancelled = 1.
void IAPSubscriptions::SyncAndroidPurchase(Dataset* userData, const ReceiptView& receipt)
{
    if (userData == nullptr)
    {
        return;
    }
    const ProductPtr record = FindStoreProduct(receipt.productId, AppStore::Google);
    const bool sameOrder = record && record->OrderId == receipt.transactionId;
    const bool cancelled = !receipt.autoRenewing;
    if (sameOrder && record->Cancelled == cancelled)
    {
        return;
    }
    const std::string productId = receipt.productId;
    userData->Execute(
        "kv4 iap subscription sync",
        [receipt, sameOrder, cancelled](Json& json)
        {
            json.Name("productId").Value(receipt.productId);
            json.Name("orderId").Value(receipt.transactionId);
            if (sameOrder)
            {
                json.Name("cancelled").Value(cancelled ? 1 : 0);
            }
            else
            {
                json.Name("receipt").Value(receipt.rawData);
            }
        },
        [productId](const std::string& error, const Dataset::ResultMap& result, const auto&)
        {
            const auto status = result.find("status");
            if (error.empty() && status != result.end() && status->second.IsText())
            {
                Debug::Infof("IAB: android subscription '{0}' sync result = {1}", productId,
                             status->second.Text());
            }
        });
}

void IAPSubscriptions::SyncInAppPurchases(bool, SyncPurchasesCallback cb)
{
    syncApplePurchasesCb_ = std::move(cb);
    OnApplePurchasesSynced(false);
}

void IAPSubscriptions::OnApplePurchasesSynced(bool success)
{
    // The slot is emptied before the call, so each callback is answered once and may itself start
    // a new sync.
    if (SyncPurchasesCallback cb = std::exchange(syncApplePurchasesCb_, nullptr))
    {
        cb(success);
    }
}

std::string IAPSubscriptions::GetReceiptHash(std::string_view receipt)
{
    return Crypto::Md5Hex(receipt);
}

}  // namespace Kv4
