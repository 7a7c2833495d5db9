// The purchase client's queue of purchases between the store and a confirmed finish, kept in
// the device preferences, the finish step and the per-frame retry.

#include <algorithm>
#include <sstream>

#include "commerce/IAP.h"
#include "foundation/Debug.h"
#include "foundation/Json.h"
#include "platform/device/AndroidPlugin.h"
#include "platform/prefs/Prefs.h"

namespace Kv4
{
namespace
{
// Every field of an entry has its prefix here. RemoveFromPrefs walks this list, so a field added
// to SaveToPrefs needs its prefix added too, or its key stays behind when the entry is removed.
constexpr std::string_view kEntryKeys[] = {"iap:sku:",     "iap:receipt:",      "iap:price:",
                                           "iap:payload:", "iap:currency:",     "iap:subscription:",
                                           "iap:error:"};

// The prefixes already end in a colon: "iap:sku:" and evid "a1" give "iap:sku:a1".
std::string Key(std::string_view prefix, const std::string& evid)
{
    return std::string(prefix) + evid;
}

// Splits the id list at colons and keeps its order, so "a1:b2" gives a1 and b2 and an empty string
// gives no ids. An id must therefore not contain a colon. The result is a copy, which lets callers
// remove entries while looping over it.
std::vector<std::string> QueuedIds()
{
    std::vector<std::string> out;
    std::stringstream list(Prefs::GetString(IAP::kEvidsKey));
    for (std::string id; std::getline(list, id, ':');)
    {
        out.push_back(id);
    }
    return out;
}

// The inverse of QueuedIds: the colon goes between ids only, so one id is written without a
// separator.
std::string Joined(const std::vector<std::string>& ids)
{
    std::string out;
    for (const std::string& id : ids)
    {
        out += (out.empty() ? "" : ":") + id;
    }
    return out;
}
}  // namespace

// Saving the same evid again overwrites its fields but keeps its place in the list, so an entry
// can be saved more than once on its way through a purchase.
void IAP::SaveToPrefs(const std::string& evid, const SKU* entry, const std::string& receipt,
                      const std::string& error)
{
    if (entry == nullptr)
    {
        Debug::LogError("IAB: Attempt to save null SKU to prefs");
        return;
    }
    std::vector<std::string> ids = QueuedIds();
    if (std::find(ids.begin(), ids.end(), evid) == ids.end())
    {
        ids.push_back(evid);
    }
    const std::string evids = Joined(ids);
    Prefs::SetString(kEvidsKey, evids);
    Prefs::SetString(Key("iap:sku:", evid), entry->sku);
    Prefs::SetString(Key("iap:receipt:", evid), receipt);
    Prefs::SetFloat(Key("iap:price:", evid), entry->priceAmount);
    Prefs::SetString(Key("iap:payload:", evid), currentPayload_);
    Prefs::SetString(Key("iap:currency:", evid), entry->currencyCode);
    // Kept as 1 or 0; RetryPass turns it back into a bool by comparing with 0.
    Prefs::SetInt(Key("iap:subscription:", evid), entry->subscription ? 1 : 0);
    Prefs::SetString(Key("iap:error:", evid), error);
    // One write-out after all the fields, so that the id list and the entry it names go out
    // together.
    Prefs::Save();
    Debug::Infof("IAB: saved {0} with {1} to prefs; evids={2}; receipt={3} payload {4}", evid,
                 entry->sku, evids, receipt, currentPayload_);
}

void IAP::RemoveFromPrefs(const std::string& evid)
{
    // An empty evid would turn the keys into bare prefixes, which name no entry.
    if (evid.empty())
    {
        return;
    }
    for (std::string_view prefix : kEntryKeys)
    {
        Prefs::DeleteKey(Key(prefix, evid));
    }
    std::vector<std::string> ids = QueuedIds();
    const auto it = std::find(ids.begin(), ids.end(), evid);
    if (it == ids.end())
    {
        return;
    }
    ids.erase(it);
    // With the last id gone the key itself is deleted. RetryPass's callback reads an empty list as
    // nothing left to retry.
    if (ids.empty())
    {
        Prefs::DeleteKey(kEvidsKey);
    }
    else
    {
        Prefs::SetString(kEvidsKey, Joined(ids));
    }
    Prefs::Save();
    Debug::Infof("IAB: removed {0} from prefs; evids={1}", evid, Joined(ids));
}

// Drops the entries whose saved error text is not empty and leaves the others in order: with
// "a:b:c" and an error on b, the list becomes "a:c".
void IAP::RemoveFailedPurchasesPrefs()
{
    for (const std::string& evid : QueuedIds())
    {
        const std::string error = Prefs::GetString(Key("iap:error:", evid));
        if (!error.empty())
        {
            RemoveFromPrefs(evid);
            Debug::Infof("IAB: Removed purchase evid: {0} with error: {1}", evid, error);
        }
    }
}

// Sends one finish and settles its queue entry from the reply. Receipt, price and the rest come in
// as arguments rather than from the preferences, so a fresh purchase and a retry share this path.
void IAP::DoServer(const std::string& sku, const std::string& evid, const std::string& receipt,
                   float price, const std::string& currency, const std::string& payload,
                   bool subscription, FinishCallback cb)
{
    Debug::Infof("IAB: DoServer {0}, evid={1}, finishInProgress={2}, payload={3}", sku, evid,
                 finishInProgress_, payload);
    if (finishInProgress_ || userData_ == nullptr)
    {
        // One finish at a time: the queued receipt goes out with a later retry pass.
        retryLastPurchase_ = true;
        if (cb)
        {
            cb("finish postponed: another purchase is being confirmed", {});
        }
        return;
    }
    finishInProgress_ = true;
    // The reply can arrive after the component is destroyed, so the lambda holds a handle and
    // checks it instead of capturing this.
    Engine::Handle<IAP> self(this);
    userData_->Execute(
        "kv4 iap finish",
        [=](Json& json)
        {
            json.Name("evid").Value(evid);
            json.Name("sku").Value(sku);
            json.Name("receipt").Value(receipt);
            json.Name("price").Value(static_cast<double>(price));
            json.Name("currency").Value(currency);
            json.Name("subscription").Value(subscription ? 1 : 0);
            json.Name("payload").Value(payload);
        },
        [self, sku, evid, receipt, cb](const std::string& error, const ResultMap& reply,
                                       const auto&)
        {
            IAP* iap = self.get();
            if (iap == nullptr)
            {
                return;
            }
            const auto retry = reply.find("retry");
            // An entry stays queued only if there is an error and the reply carries a non-zero
            // integer "retry". An error with retry = 1 keeps it; an error with no such field, or
            // success, removes it.
            const bool needRetry = !error.empty() && retry != reply.end() &&
                                   retry->second.IsInt() && retry->second.Int() != 0;
            Debug::Infof("IAB: iap finish complete, evid={1}, finishInProgress={2}, err={3}, "
                         "needRetry={4}",
                         sku, evid, iap->finishInProgress_, error, needRetry);
            if (needRetry)
            {
                iap->retryLastPurchase_ = true;
            }
            else
            {
                RemoveFromPrefs(evid);
            }
            // Cleared before the observer and callback run, so that either of them may start
            // another finish without being postponed.
            iap->finishInProgress_ = false;
            if (error.empty() && iap->PurchaseFinishObserver)
            {
                iap->PurchaseFinishObserver(sku, reply, iap->DecomposeReceipt(receipt));
            }
            if (cb)
            {
                cb(error, reply);
            }
        });
}

// The first call only cleans up and returns, so a retry starts on the second frame at the
// earliest, when failed entries are already out of the queue.
void IAP::Update()
{
    if (!handledFailedPurchases_)
    {
        RemoveFailedPurchasesPrefs();
        handledFailedPurchases_ = true;
        return;
    }
    if (retryLastPurchase_ && !finishInProgress_ && Connected())
    {
        RetryPass();
    }
}

// Sends at most one entry per pass, the first that has a receipt, and removes the entries without
// one that it meets on the way. With a (no receipt), b and c queued, a is removed, b is sent and c
// waits for a later pass.
void IAP::RetryPass()
{
    // Must come before DoServer, which may arm the flag again at once; clearing it afterwards
    // would lose that retry.
    retryLastPurchase_ = false;
    const std::string evids = Prefs::GetString(kEvidsKey);
    Debug::Infof("IAB: purchases left to retry: {0}", evids);
    for (const std::string& evid : QueuedIds())
    {
        const std::string sku = Prefs::GetString(Key("iap:sku:", evid));
        const std::string receipt = Prefs::GetString(Key("iap:receipt:", evid));
        const std::string payload = Prefs::GetString(Key("iap:payload:", evid));
        Debug::Infof("IAB: Attempt purchase restore {0}, evid={1}, receipt={2} payload={3}", sku,
                     evid, receipt, payload);
        // Without a receipt there is nothing the server could validate.
        if (receipt.empty())
        {
            RemoveFromPrefs(evid);
            continue;
        }
        Debug::Infof("IAB: retrying purchase {0} with evid {1}", sku, evid);
        Engine::Handle<IAP> self(this);
        // Price, currency and the subscription mark come from the entry as saved, so a retry does
        // not need the item to be in the catalogue.
        DoServer(sku, evid, receipt, Prefs::GetFloat(Key("iap:price:", evid)),
                 Prefs::GetString(Key("iap:currency:", evid)), payload,
                 Prefs::GetInt(Key("iap:subscription:", evid)) != 0,
                 [self, sku, evid](const std::string& error, const ResultMap&)
                 {
                     if (error.empty())
                     {
                         Debug::Infof("IAB: purchase restored {0}, evid={1}", sku, evid);
                         // Granted now: the store stops delivering the purchase at every start.
                         Device::Plugin::Call(Device::Plugin::kCurrentActivity, "consume", {sku});
                     }
                     else
                     {
                         Debug::LogError("IAB: Purchase restore failed");
                         Debug::Infof("IAB: Purchase restore failed {0}, evid={1}", sku, evid);
                     }
                     if (IAP* iap = self.get())
                     {
                         // By now DoServer has removed the entry or kept it, so the list shows
                         // what is left. If b was confirmed and c remains, the flag is set and a
                         // later Update sends c.
                         iap->retryLastPurchase_ = !Prefs::GetString(kEvidsKey).empty();
                     }
                 });
        // One finish at a time: the callback above arms the pass for the remaining entries.
        return;
    }
}

}  // namespace Kv4
