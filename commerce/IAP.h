/*
 * Carries a purchase from the store to the server's confirmation in one component. SetUserData
 * must supply the dataset before DoServer can send anything; until then DoServer postpones the
 * finish and arms a retry. SaveToPrefs writes a queue entry from the catalogue item, the receipt
 * text and the payload held in currentPayload_, and RemoveFromPrefs erases it again. Update runs
 * each frame: its first call drops entries saved with an error, and later calls start a RetryPass
 * when one is armed, no finish is running and the device is connected.
 */
#pragma once
// The game's one in-app purchase client. It owns the catalogue of real-money store items, asks
// the store's billing service (through the device plugin) for their prices, and runs every
// purchase as a transaction the game server confirms: "kv4 iap begin" names the purchase, the
// store sells it with that name in its payload, and "kv4 iap finish" hands the receipt to the
// server, which validates it and grants the goods as section changes. Between the store and a
// confirmed finish the purchase waits in a queue in the device preferences, so that a receipt
// that reached the device is sent again later, also after a restart.
//
// [SECTIONS] types | catalogue | purchase | plugin messages | queue | engine callbacks

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commerce/IAPSubscriptions.h"
#include "data/GameData.h"
#include "platform/device/PluginMessages.h"
#include "platform/engine/Component.h"
#include "platform/engine/Routine.h"
#include "services/Dataset.h"

namespace Kv4
{
class IAP final : public Engine::Component,
                  public GameDataStore,
                  public Device::Plugin::MessageReceiver
{
public:
    // ---- [types] ----
    using SKU = Constants::StoreSku;
    using SKUPtr = Constants::StoreSkuPtr;
    using ResultMap = Dataset::ResultMap;

    using IReceipt = Constants::IStoreReceipt;
    using ReceiptPtr = std::shared_ptr<const IReceipt>;

    // Starts with only the raw text; the other fields are public so that the code building the
    // receipt can fill them in afterwards. Delegates get it as a ReceiptPtr, which is const, so
    // receivers can only read it. The string getters return references into the object, so keep
    // the pointer for as long as such a reference is used.
    class Receipt final : public IReceipt
    {
    public:
        explicit Receipt(std::string raw) : rawData(std::move(raw)) {}
        SKUPtr Product() const override { return product; }
        const std::string& ProductID() const override { return productId; }
        const std::string& TransactionID() const override { return transactionId; }
        const std::string& EVID() const override { return evid; }
        const std::string& DeveloperPayload() const override { return developerPayload; }
        bool AutoRenewing() const override { return autoRenewing; }
        bool Error() const override { return error; }
        const std::string& ErrorText() const override { return errorText; }
        bool Cancelled() const override { return cancelled; }
        // No field backs this answer, so nothing read from a receipt's text can change it.
        bool Developer() const override { return false; }
        const std::string& RawData() const override { return rawData; }

        // Null until it is set, so test it before use.
        SKUPtr product;
        std::string productId;
        std::string transactionId;
        std::string evid;
        std::string developerPayload;
        bool autoRenewing = false;
        bool error = false;
        std::string errorText;
        bool cancelled = false;
        std::string rawData;
    };

    using PurchaseDelegate = std::function<void(ReceiptPtr receipt, const ResultMap* reply)>;
    using PurchaseObserver =
        std::function<void(const std::string& sku, const ResultMap& reply, ReceiptPtr receipt)>;
    using SKUsUpdatedObserver = std::function<void()>;
    using RestorePurchasesCallback = std::function<void(std::int32_t code)>;
    using OnPurchaseCompleteCallback = std::function<void(const std::string& raw, bool cancelled)>;
    using FinishCallback = std::function<void(const std::string& error, const ResultMap& reply)>;

    IAP() = default;
    // Copies the component base alone. The catalogue, dataset pointer, observers, waiting purchase
    // and flags of the new object start at their defaults, so a copy never shares a purchase in
    // progress.
    IAP(const IAP& other) : Engine::Component(other) {}

    // ---- [catalogue] ----
    void SetUserData(Dataset* data) override { userData_ = data; }
    void Init(std::vector<SKUPtr> catalogue) override;
    bool Ready() const override { return ready_; }
    SKUPtr FindSKU(std::string_view sku, bool searchStore) const override;
    const std::vector<SKUPtr>& allSKUs() const { return allSKUs_; }
    bool IsFreeTrialAvailable(std::string_view sku) const;
    IAPSubscriptions& Subscriptions() { return subscriptions_; }

    // DoServer calls this after each finish that ends without an error, whether it was a first
    // send or a retry, and before that finish's own callback. It is a single slot: assigning a new
    // observer replaces the former one.
    PurchaseObserver PurchaseFinishObserver;
    SKUsUpdatedObserver OnSKUsUpdated;

    // ---- [purchase] ----
    void Purchase(const std::string& sku, const std::string& payload, PurchaseDelegate cb);
    void Purchase(const std::string& sku, PurchaseDelegate cb) { Purchase(sku, "", std::move(cb)); }
    // Adapts the store interface's one-argument callback by dropping the server's reply. The
    // callback must not be empty: the wrapping lambda always tests as set, and calling an empty
    // std::function inside it throws std::bad_function_call.
    void Purchase(const std::string& sku, const std::string& payload,
                  std::function<void(Constants::StoreReceiptPtr)> callback) override
    {
        Purchase(sku, payload,
                 PurchaseDelegate([cb = std::move(callback)](ReceiptPtr r, const ResultMap*)
                                  { cb(std::move(r)); }));
    }
    void Purchase(const std::string& sku, OnPurchaseCompleteCallback complete, PurchaseDelegate cb);
    bool CanPurchase() const;
    bool SubscriptionsSupported() const;
    static void Restore(RestorePurchasesCallback cb);
    void RestorePurchases(std::function<void(std::int32_t code)> callback) override
    {
        Restore(std::move(callback));
    }
    static void OnPurchasesRestored(std::int32_t code);
    // True exactly while a completion function is held in onPurchaseCompleted_.
    bool purchaseWaiting() const { return static_cast<bool>(onPurchaseCompleted_); }

    std::shared_ptr<Receipt> DecomposeReceipt(const std::string& text) const;
    bool ValidateReceipt(const IReceipt* receipt) const;
    std::shared_ptr<Receipt> CreateErrorReceipt(const std::string& sku, const std::string& error) const;

    // ---- [plugin messages] ----
    bool OnPluginMessage(std::string_view handler, const std::string& text) override;
    void OnUpdatedSKUs(const std::string& text);
    void OnPurchaseComplete(const std::string& raw);
    void OnSubscriptionItem(const std::string& raw);

    // ---- [queue] ----
    static constexpr std::string_view kEvidsKey = "iap:evids";
    // The payload is not a parameter: it is taken from currentPayload_.
    void SaveToPrefs(const std::string& evid, const SKU* entry, const std::string& receipt,
                     const std::string& error);
    // Static because it works on the preferences alone; an entry can be removed without touching
    // any object's state.
    static void RemoveFromPrefs(const std::string& evid);
    static void RemoveFailedPurchasesPrefs();
    // When the finish is postponed, cb runs before this call returns, so a caller must not rely on
    // it coming later.
    void DoServer(const std::string& sku, const std::string& evid, const std::string& receipt,
                  float price, const std::string& currency, const std::string& payload,
                  bool subscription, FinishCallback cb);
    bool finishInProgress() const { return finishInProgress_; }
    bool retryArmed() const { return retryLastPurchase_; }

protected:
    // ---- [engine callbacks] ----
    void Update() override;
    void OnDestroy() override;

private:
    Engine::Routine FetchPrices(std::string items, std::string subscriptions);
    void DoPurchase(const std::string& sku, const std::string& evid, const std::string& payload,
                    PurchaseDelegate next);
    void OnStoreReceipt(const std::string& sku, const std::string& evid,
                        const std::string& payload, const PurchaseDelegate& cb,
                        const ReceiptPtr& receipt);
    void RetryPass();
    bool Connected() const;

    // Plain pointer that this class does not delete; null until SetUserData is called.
    Dataset* userData_ = nullptr;
    std::vector<SKUPtr> allSKUs_;
    IAPSubscriptions subscriptions_;
    Dataset::ListenerHandle subscriptionListener_ = 0;
    bool ready_ = false;
    std::function<void(ReceiptPtr)> onPurchaseCompleted_;
    std::string currentSku_;
    // SaveToPrefs stores this value with the entry, so it must still belong to the purchase being
    // saved.
    std::string currentPayload_;
    // Set while a finish waits for its reply. Any further DoServer call in that time sends nothing
    // and arms a retry instead.
    bool finishInProgress_ = false;
    // Set by a postponed finish or a reply that asks for a retry, cleared when a pass begins, and
    // set again after a retry while the queue still has entries.
    bool retryLastPurchase_ = false;
    // Makes the cleanup of entries with an error run once per object, ahead of any retry.
    bool handledFailedPurchases_ = false;
    Engine::RoutineHandle fetch_;

    // Static because both Restore and OnPurchasesRestored are static and have no object to keep it
    // in.
    static inline RestorePurchasesCallback restorePurchasesUserCallback_;
};
}  // namespace Kv4
