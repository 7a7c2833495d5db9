#pragma once
// The player's store subscriptions as the game server records them ("subscription" sections),
// and the report of subscription receipts that the store delivers.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "services/Dataset.h"

namespace Kv4
{
class IAPSubscriptions
{
public:
    enum class AppStore : std::int32_t
    {
        Editor = 0,
        Google = 1,
        Apple = 2,
    };

    struct Product
    {
        std::string Id;
        std::string OrderId;
        AppStore Store = AppStore::Editor;
        bool Cancelled = false;
        bool Expired = false;
        std::int64_t ExpireDate = 0;
    };
    using ProductPtr = std::shared_ptr<const Product>;
    using SyncPurchasesCallback = std::function<void(bool success)>;

    // A receipt's parts that the report needs.
    struct ReceiptView
    {
        std::string productId;
        std::string transactionId;
        std::string rawData;
        bool autoRenewing = false;
    };

    void OnUserProfileChanged(SectionChange change, DataSection* section);
    bool IsProductActive(std::string_view productId) const;
    ProductPtr QueryActiveProduct(std::string_view productId) const;
    ProductPtr FindStoreProduct(std::string_view productId, AppStore store) const;
    bool HasStoreProduct(std::string_view productId, AppStore store) const
    {
        return FindStoreProduct(productId, store) != nullptr;
    }
    void EnumerateActiveProducts(const std::function<void(const Product&)>& handler) const;
    void SyncAndroidPurchase(Dataset* userData, const ReceiptView& receipt);
    // No purchase sync on this platform: answers false at once.
    void SyncInAppPurchases(bool refresh, SyncPurchasesCallback cb);
    void OnApplePurchasesSynced(bool success);
    void OnSyncPurchasesFailure() { OnApplePurchasesSynced(false); }

    static AppStore GetStoreFromName(std::string_view name);
    static bool IgnoreSubscription(std::string_view store) { return store == "editor"; }
    static std::string GetReceiptHash(std::string_view receipt);

    std::size_t size() const { return order_.size(); }

private:
    std::map<std::string, std::shared_ptr<Product>, std::less<>> subscriptions_;
    std::vector<std::string> order_;  // section ids in the order first seen
    SyncPurchasesCallback syncApplePurchasesCb_;
};
}  // namespace Kv4
