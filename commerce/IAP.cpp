// The catalogue, the purchase transaction and the plugin's messages of the purchase client.

#include "commerce/IAP.h"

#include <cctype>
#include <utility>

#include "data/BuildVersion.h"
#include "foundation/Debug.h"
#include "foundation/Json.h"
#include "foundation/Parse.h"
#include "platform/device/AndroidPlugin.h"
#include "platform/engine/GameObject.h"
#include "platform/json/Json.h"
#include "platform/prefs/Prefs.h"
#include "services/ServerMessenger.h"

namespace Kv4
{
namespace
{
namespace Plugin = Device::Plugin;

// Builds the colon-separated list passed to the plugin: "a" and "b" give "a:b", and an empty
// vector gives an empty string.
std::string Join(const std::vector<std::string>& parts)
{
    std::string out;
    for (const std::string& p : parts)
    {
        out += (out.empty() ? "" : ":") + p;
    }
    return out;
}

// Keeps empty parts, so "a::b" gives three, and empty text gives one empty part; the result is
// never an empty vector.
std::vector<std::string> Split(std::string_view text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true)
    {
        const auto colon = text.find(':', start);
        out.emplace_back(text.substr(start, colon == std::string_view::npos ? colon : colon - start));
        if (colon == std::string_view::npos)
        {
            return out;
        }
        start = colon + 1;
    }
}

// A failed plugin call counts as "no", so callers cannot tell it from a refusal.
bool AskPlugin(std::string_view member)
{
    const Plugin::Result r = Plugin::Call(Plugin::kCurrentActivity, member);
    return r.ok && Plugin::AsBool(r.value);
}

// A missing key and a value that is not a string both read as empty, so one incomplete product
// does not stop the rest of the list.
std::string Text(const ::Json::Value& object, std::string_view key)
{
    const ::Json::Value* v = object.Find(key);
    return v != nullptr && v->GetString() != nullptr ? *v->GetString() : std::string();
}
}  // namespace

// ---- [catalogue] ----

void IAP::Init(std::vector<SKUPtr> catalogue)
{
    allSKUs_ = std::move(catalogue);
    std::vector<std::string> items;
    std::vector<std::string> subs;
    for (std::size_t p = 0; p < allSKUs_.size(); ++p)
    {
        // Indices start at 1 and follow catalogue order. They are sent to the server with "kv4 iap
        // begin", so reordering the catalogue changes them.
        allSKUs_[p]->index = static_cast<std::int32_t>(p + 1);
        (allSKUs_[p]->subscription ? subs : items).push_back(allSKUs_[p]->storeSku);
    }
    fetch_ = StartRoutine(FetchPrices(Join(items), Join(subs)));
    if (userData_ != nullptr)
    {
        // The listener captures this, which is why OnDestroy has to unsubscribe it.
        subscriptionListener_ = userData_->Subscribe(
            [this](SectionChange change, DataSection* section)
            { subscriptions_.OnUserProfileChanged(change, section); });
    }
}

// Asks the plugin for prices, repeating each minute until OnUpdatedSKUs sets ready_. The lists are
// taken by value because the coroutine outlives the temporaries Init passes in.
Engine::Routine IAP::FetchPrices(std::string items, std::string subscriptions)
{
    while (!ready_)
    {
        const Plugin::Result activity = Plugin::GetField(Plugin::kActivityClass, "currentActivity");
        // Without an activity the routine ends for good instead of waiting for another round.
        if (!activity.ok)
        {
            Debug::LogErrorf("IAB: cannot reach the billing service: {0}", activity.error);
            co_return;
        }
        const std::string handler = Plugin::AsString(activity.value);
        // Names the message that will carry the price list, and so comes before the call that
        // requests it. OnPluginMessage matches the same name.
        Plugin::Call(handler, "setJsonSkusCallbackTarget", {std::string("OnUpdatedSKUs")});
        Plugin::Call(handler, "initIAB",
                     {items, subscriptions, BuildVersion::androidPublicKey(),
                      gameObject()->name()});
        co_await Engine::WaitForSeconds{60.0f};
    }
}

// Returns the first match, by store id when searchStore is set and by the game's own id otherwise.
// The pointer is the catalogue's own entry, so changes made through it, as in OnUpdatedSKUs, are
// seen everywhere.
IAP::SKUPtr IAP::FindSKU(std::string_view sku, bool searchStore) const
{
    for (const SKUPtr& entry : allSKUs_)
    {
        if ((searchStore ? entry->storeSku : entry->sku) == sku)
        {
            return entry;
        }
    }
    return nullptr;
}

// Needs a subscription with a trial period, which OnUpdatedSKUs fills in from the store's answer,
// and no record of the product having been held through Google.
bool IAP::IsFreeTrialAvailable(std::string_view sku) const
{
    const SKUPtr entry = FindSKU(sku, false);
    return entry && entry->subscription && !entry->subscriptionFreeTrialPeriod.empty() &&
           !subscriptions_.HasStoreProduct(sku, IAPSubscriptions::AppStore::Google);
}

// ---- [purchase] ----

bool IAP::CanPurchase() const
{
    return AskPlugin("canPurchase");
}

bool IAP::SubscriptionsSupported() const
{
    return AskPlugin("subscriptionsSupported");
}

// Answers at once with code 0 and makes no plugin call. The callback stays stored, so a later
// OnPurchasesRestored calls it again.
void IAP::Restore(RestorePurchasesCallback cb)
{
    restorePurchasesUserCallback_ = std::move(cb);
    if (restorePurchasesUserCallback_)
    {
        restorePurchasesUserCallback_(0);
    }
}

void IAP::OnPurchasesRestored(std::int32_t code)
{
    Debug::Infof("IAB: restore purchases completed. Exit code {0}", code);
    if (restorePurchasesUserCallback_)
    {
        restorePurchasesUserCallback_(code);
    }
}

void IAP::Purchase(const std::string& sku, OnPurchaseCompleteCallback complete,
                   PurchaseDelegate cb)
{
    // Adapts the two callbacks to the single delegate, with an empty payload. The first gets the
    // raw receipt text, which for failures made here starts with "error:"; a null receipt is
    // passed on as "error" and cancelled. Either callback may be empty.
    Purchase(sku, "",
             [complete = std::move(complete), cb = std::move(cb)](ReceiptPtr receipt,
                                                                  const ResultMap* reply)
             {
                 if (complete)
                 {
                     complete(receipt ? receipt->RawData() : "error",
                              receipt ? receipt->Cancelled() : true);
                 }
                 if (cb)
                 {
                     cb(receipt, reply);
                 }
             });
}

// Checks locally, has the server open a purchase, lets the store take the payment, then has the
// server confirm the receipt. Failures reach cb as an error receipt and not as an exception. Here
// cb is called without a test, so it must not be empty.
void IAP::Purchase(const std::string& sku, const std::string& payload, PurchaseDelegate cb)
{
    Debug::Infof("IAB Purchase: {0}", sku);
    if (!CanPurchase())
    {
        Debug::LogError("IAB: cannot do purchases just now");
        cb(CreateErrorReceipt(sku, "not ready"), nullptr);
        return;
    }
    const SKUPtr entry = FindSKU(sku, false);
    if (!entry)
    {
        cb(CreateErrorReceipt(sku, "invalid SKU " + sku), nullptr);
        return;
    }
    if (entry->subscription && !SubscriptionsSupported())
    {
        Debug::LogError("IAB: cannot purchase subscriptions");
        cb(CreateErrorReceipt(sku, "subscriptions not suppported"), nullptr);
        return;
    }
    Debug::Infof("IAB: kv4 iap begin for {0}, price={1}", sku, entry->priceAmount);
    // A missing price is logged but does not stop the purchase.
    if (entry->priceAmount == 0.0f)
    {
        Debug::LogErrorf("IAB: attempt to purchase with no price: SKU={0}, Ready={1}", sku, ready_);
    }
    if (userData_ == nullptr)
    {
        cb(CreateErrorReceipt(sku, "no user data"), nullptr);
        return;
    }
    // The server's reply may outlive this object, so the callbacks hold a handle and test it. If
    // the object is gone they return without calling cb.
    Engine::Handle<IAP> self(this);
    userData_->Execute(
        "kv4 iap begin",
        [entry, payload](Json& json)
        {
            json.Name("sku").Value(entry->sku);
            json.Name("index").Value(entry->index);
            json.Name("name").Value(entry->title);
            json.Name("price").Value(static_cast<double>(entry->priceAmount));
            json.Name("currency").Value(entry->currencyCode);
            if (!payload.empty())
            {
                json.Name("payload").Value(payload);
            }
        },
        [self, sku, payload, cb](const std::string& error, const ResultMap& reply, const auto&)
        {
            IAP* iap = self.get();
            if (iap == nullptr)
            {
                return;
            }
            if (!error.empty())
            {
                Debug::LogError("IAB: error when opening purchase: " + error);
                cb(iap->CreateErrorReceipt(sku, error), &reply);
                return;
            }
            const auto evid = reply.find("evid");
            if (evid == reply.end() || !evid->second.IsText() || evid->second.Text().empty())
            {
                // Without a name the purchase could not be confirmed later: nothing is sold.
                Debug::LogError("IAB: the server opened no purchase for " + sku);
                cb(iap->CreateErrorReceipt(sku, "no purchase opened"), &reply);
                return;
            }
            const std::string id(evid->second.Text());
            Debug::Infof("IAB: Doing purchase, evid={0}", id);
            // The evid just received links the later steps: it goes to the store inside the
            // developer payload and to the server with the receipt.
            iap->DoPurchase(sku, id, payload,
                            [self, sku, id, payload, cb](ReceiptPtr receipt, const ResultMap*)
                            {
                                if (IAP* owner = self.get())
                                {
                                    owner->OnStoreReceipt(sku, id, payload, cb, receipt);
                                }
                            });
        });
}

void IAP::DoPurchase(const std::string& sku, const std::string& evid, const std::string& payload,
                     PurchaseDelegate next)
{
    const SKUPtr entry = FindSKU(sku, false);
    if (!entry)
    {
        Debug::LogError("IAB: invalid SKU " + sku);
        next(CreateErrorReceipt(sku, "invalid SKU " + sku), nullptr);
        return;
    }
    // A stored callback is the sign that a purchase is running, so a second one is refused until
    // OnPurchaseComplete takes the callback out. The refusal comes before the current SKU is
    // touched, leaving the first purchase intact.
    if (onPurchaseCompleted_)
    {
        next(CreateErrorReceipt(sku, "purchase already in progress"), nullptr);
        return;
    }
    // These are set before the plugin is called, because OnPurchaseComplete and DecomposeReceipt
    // depend on them when the answer comes.
    onPurchaseCompleted_ = [next](ReceiptPtr receipt) { next(std::move(receipt), nullptr); };
    currentSku_ = sku;
    currentPayload_ = payload;
    SaveToPrefs(evid, entry.get(), "", "");
    // DecomposeReceipt takes the evid back out of this string, so both places must agree on the
    // format: "u7:e42" yields "e42".
    const std::string developerPayload = Dataset::userAssistId() + ":" + evid;
    Plugin::Call(Plugin::kCurrentActivity, entry->subscription ? "purchaseSubscription" : "purchase",
                 {entry->storeSku, developerPayload});
}

// Second half of a purchase, run when the store has answered. It ends failed payments here and
// sends the others to the server. The receipt is used without a test and must not be null.
void IAP::OnStoreReceipt(const std::string& sku, const std::string& evid,
                         const std::string& payload, const PurchaseDelegate& cb,
                         const ReceiptPtr& receipt)
{
    const SKUPtr entry = FindSKU(sku, false);
    if (receipt->Error())
    {
        if (receipt->Cancelled())
        {
            Debug::Info("IAB: Cancelled purchase.");
        }
        SaveToPrefs(evid, entry.get(), "", "Error: " + receipt->ErrorText());
        cb(receipt, nullptr);
        return;
    }
    Debug::Infof("IAB: Doing server {0}, evid={1}", sku, evid);
    Engine::Handle<IAP> self(this);
    // If the SKU is no longer found, the server is still asked, with price 0 and no currency.
    DoServer(sku, evid, receipt->RawData(), entry ? entry->priceAmount : 0.0f,
             entry ? entry->currencyCode : std::string(), payload,
             entry && entry->subscription,
             [self, sku, evid, cb, receipt](const std::string& error, const ResultMap& reply)
             {
                 Debug::Infof("IAB: DoServer complete: {0}, evid={1}", sku, evid);
                 IAP* iap = self.get();
                 if (iap == nullptr)
                 {
                     return;
                 }
                 // The store is told to consume after the server has accepted the receipt. On a
                 // server error that call is not made, and cb gets an error receipt in place of
                 // the store's.
                 if (error.empty())
                 {
                     Plugin::Call(Plugin::kCurrentActivity, "consume", {sku});
                     cb(receipt, &reply);
                 }
                 else
                 {
                     cb(iap->CreateErrorReceipt(sku, error), &reply);
                 }
             });
}

std::shared_ptr<IAP::Receipt> IAP::CreateErrorReceipt(const std::string& sku,
                                                      const std::string& error) const
{
    // Goes through DecomposeReceipt so that failures made here and those from the store look
    // alike. An error text containing "cancel" therefore also marks the receipt as cancelled.
    std::shared_ptr<Receipt> r = DecomposeReceipt("error:" + error);
    // Overrides what DecomposeReceipt filled in from the running purchase, which may be for
    // another SKU, as when a second purchase is refused.
    r->productId = sku;
    r->product = FindSKU(sku, false);
    return r;
}

// Turns the plugin's text into a receipt. Text starting with "error:" is a failure, and other text
// is read as a JSON object. The result is not yet validated: unreadable text gives a receipt with
// empty fields, which ValidateReceipt rejects.
std::shared_ptr<IAP::Receipt> IAP::DecomposeReceipt(const std::string& text) const
{
    auto r = std::make_shared<Receipt>(text);
    r->error = text.rfind("error:", 0) == 0;
    if (r->error)
    {
        // Drops the six characters of "error:", so "error:user cancelled" gives the text "user
        // cancelled" and sets both flags.
        r->errorText = text.substr(6);
    }
    r->cancelled = text.find("cancel") != std::string::npos;
    // The running purchase supplies the product by default, so failures name one too. A productId
    // in the JSON replaces it further down.
    if (!currentSku_.empty())
    {
        r->productId = currentSku_;
        r->product = FindSKU(currentSku_, false);
    }
    if (text.find("DEVSIGNATURE") != std::string::npos)
    {
        r->error = true;
        r->errorText = "DEVSIGNATURE";
    }
    Debug::Infof("IAB: DecomposeReceipt error? {0} cancelled? {1}", r->error, r->cancelled);
    // Failed and cancelled receipts stop here, so they carry no transaction id, developer payload
    // or evid.
    if (r->error || r->cancelled)
    {
        return r;
    }
    const ParseTree tree = Parse::Tree(text);
    if (!tree.empty() && tree.front().token == ParseToken::Brace)
    {
        const auto& members = tree.front().Children();
        // Names and values alternate in the list. The bound guarantees a value after each name,
        // and ++i steps over it so that it is not taken for the next name.
        for (std::size_t i = 0; i + 1 < members.size(); ++i)
        {
            if (members[i].token != ParseToken::Let)
            {
                continue;
            }
            const std::string_view name = members[i].Text();
            const ParseNode& value = members[++i];
            // Handled ahead of the text test below, so a value that is not text means false here.
            // Case is ignored: "True" counts as true.
            if (name == "autoRenewing")
            {
                std::string v = value.IsText() ? std::string(value.Text()) : std::string();
                for (char& c : v)
                {
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                }
                r->autoRenewing = v == "true";
                continue;
            }
            if (!value.IsText())
            {
                continue;
            }
            if (name == "productId")
            {
                r->productId = std::string(value.Text());
                r->product = FindSKU(r->productId, false);
            }
            else if (name == "orderId")
            {
                r->transactionId = std::string(value.Text());
            }
            else if (name == "developerPayload")
            {
                r->developerPayload = std::string(value.Text());
            }
        }
    }
    if (!r->developerPayload.empty())
    {
        const std::vector<std::string> parts = Split(r->developerPayload);
        // With two parts the evid is the second, as DoPurchase writes it; with three or more it is
        // the third, so "a:b:c" gives "c". A payload without a colon gives none.
        r->evid = parts.size() >= 3 ? parts[2] : parts.size() == 2 ? parts[1] : std::string();
    }
    Debug::Infof("IAB: Receipt for {0}, transaction: {1}, EVID: {2}", r->productId,
                 r->transactionId, r->evid);
    return r;
}

// Demands every field that later steps use, including the evid and a product in the catalogue. The
// null test comes first, so callers may pass null.
bool IAP::ValidateReceipt(const IReceipt* r) const
{
    return r != nullptr && !r->Error() && !r->Cancelled() && !r->ProductID().empty() &&
           !r->TransactionID().empty() && !r->DeveloperPayload().empty() && !r->EVID().empty() &&
           FindSKU(r->ProductID(), false) != nullptr;
}

// ---- [plugin messages] ----

bool IAP::OnPluginMessage(std::string_view handler, const std::string& text)
{
    // Returns true for the messages it knows, so the caller can tell which were not for this
    // object. OnConsumeComplete is accepted without any action.
    if (handler == "OnUpdatedSKUs")
    {
        OnUpdatedSKUs(text);
    }
    else if (handler == "OnPurchaseComplete")
    {
        OnPurchaseComplete(text);
    }
    else if (handler == "OnSubscriptionItem")
    {
        OnSubscriptionItem(text);
    }
    else if (handler == "OnSyncPurchasesFailure")
    {
        subscriptions_.OnSyncPurchasesFailure();
    }
    else if (handler != "OnConsumeComplete")
    {
        return false;
    }
    return true;
}

// Copies titles, prices and subscription terms from the store's answer into the catalogue entries.
// A list that cannot be read is logged and leaves the entries as they were.
void IAP::OnUpdatedSKUs(const std::string& text)
{
    std::string error;
    const std::optional<::Json::Value> data = ::Json::Parse(text, {}, &error);
    const ::Json::Value* skus = data ? data->Find("skus") : nullptr;
    if (skus == nullptr || !skus->IsArray())
    {
        Debug::LogErrorf("IAB: OnUpdatedSKUs: exception when parsing SKUs: {0}",
                         error.empty() ? std::string("no \"skus\" array") : error);
        Debug::Infof("IAB: OnUpdatedSKUs: {0}", text);
    }
    else
    {
        for (const ::Json::Value& item : skus->items())
        {
            // The answer names products by store id, hence the second argument. Products outside
            // the catalogue are skipped.
            const SKUPtr entry = FindSKU(Text(item, "id"), true);
            if (!entry)
            {
                continue;
            }
            entry->title = Text(item, "title");
            entry->description = Text(item, "description");
            const ::Json::Value* amount = item.Find("priceamount");
            entry->UpdatePricing(Text(item, "currency"),
                                 amount ? static_cast<float>(amount->GetDouble().value_or(0)) : 0.0f,
                                 Text(item, "price"));
            if (entry->subscription)
            {
                entry->subscriptionPeriod = Text(item, "subsPeriod");
                entry->subscriptionFreeTrialPeriod = Text(item, "subsFreeTrialPeriod");
                Debug::Infof("IAB: subscription '{0}' updated, period={1} freeTrial={2}",
                             entry->sku, entry->subscriptionPeriod,
                             entry->subscriptionFreeTrialPeriod);
            }
        }
    }
    // Set whether or not the list could be read, as any answer ends the retry loop in FetchPrices.
    // The listener is called afterwards and so sees the new prices and the ready state.
    ready_ = true;
    if (OnSKUsUpdated)
    {
        OnSKUsUpdated();
    }
    // Purchases still noted in the preferences ask for a retry once the store has answered.
    if (!Prefs::GetString(kEvidsKey).empty())
    {
        retryLastPurchase_ = true;
    }
}

// Takes the store's answer to a payment, whether or not DoPurchase is still waiting for it. A
// valid receipt is saved first, so it is on record before any further step runs.
void IAP::OnPurchaseComplete(const std::string& raw)
{
    Debug::Infof("IAB: (purchase callback) IAB receipt is {0}", raw);
    const std::shared_ptr<Receipt> receipt = DecomposeReceipt(raw);
    if (ValidateReceipt(receipt.get()))
    {
        const std::string sku = currentSku_.empty() ? receipt->productId : currentSku_;
        if (const SKUPtr entry = FindSKU(sku, false))
        {
            // The payload is fetched by the receipt's evid, since after a restart the members no
            // longer hold it.
            currentPayload_ = Prefs::GetString("iap:payload:" + receipt->evid);
            SaveToPrefs(receipt->evid, entry.get(), raw, "");
        }
        else
        {
            Debug::LogErrorf("IAB: SKU {0} not found.", sku);
        }
    }
    if (onPurchaseCompleted_)
    {
        // The callback is taken out and the current fields cleared before it runs, so it finds no
        // purchase in progress and may start another. Clearing must not come earlier, because
        // DecomposeReceipt and the lookup above read currentSku_.
        auto next = std::exchange(onPurchaseCompleted_, nullptr);
        currentSku_.clear();
        currentPayload_.clear();
        next(receipt);
        return;
    }
    // Nobody is waiting, so the receipt arrived outside a running purchase; unless it is an error,
    // the flag asks for the saved purchase to be retried.
    retryLastPurchase_ = !receipt->Error();
}

// Handles one owned subscription per message. Receipts that fail validation are dropped silently,
// and the raw text is passed along with the parsed fields.
void IAP::OnSubscriptionItem(const std::string& raw)
{
    const std::shared_ptr<Receipt> receipt = DecomposeReceipt(raw);
    if (ValidateReceipt(receipt.get()))
    {
        subscriptions_.SyncAndroidPurchase(
            userData_, {receipt->productId, receipt->transactionId, raw, receipt->autoRenewing});
    }
}

// ---- [engine callbacks] ----

void IAP::OnDestroy()
{
    // A listener id of 0 means Init never subscribed, as happens without user data.
    if (userData_ != nullptr && subscriptionListener_ != 0)
    {
        userData_->Unsubscribe(subscriptionListener_);
    }
}

bool IAP::Connected() const
{
    return userData_ != nullptr && userData_->messenger && userData_->messenger->connected();
}

}  // namespace Kv4
