#pragma once
// The store's billing service as the device plugin reaches it, as a Linux stand-in that behaves
// like the real store: products and prices from its settings, purchases answered on a later
// frame with a receipt signed with the key of its settings, purchases that the player cancels,
// that stay pending, that the store refuses or that a kill cuts off, and subscriptions that
// renew and lapse on the store's clock. The plugin routes its billing calls here; answers go
// back as plugin messages to the object the game named in "initIAB".
// Like the real store it keeps every purchase the game has not consumed, in the user's data
// folder (billing-purchases.txt), and delivers those it has not delivered in this process again
// when the game starts the service.
//
// Settings: assets/settings/billing.ini, then a billing.ini in the user's data folder, as
// "key = value" lines.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device/AndroidPlugin.h"

namespace Billing
{
struct Product
{
    std::string id;  // the store's product id
    float priceAmount = 0;
    std::string currency;
    std::string price;  // localised price text
    std::string title;
    std::string description;
    bool subscription = false;
    std::string period;           // as the store reports it, e.g. "P1M"
    std::string freeTrialPeriod;  // empty: no trial
    std::int64_t periodSeconds = 0;
};

// What the store does with the next purchase.
enum class Outcome
{
    Buy,      // a receipt
    Cancel,   // the player backs out
    Pending,  // no answer until DeliverPending
    Refuse,   // the payment is declined
    Kill,     // the receipt is delivered, then the process dies before anything else runs
    CutOff,   // the store sells, then the process dies before the receipt reaches the game
};

struct Settings
{
    std::vector<Product> products;
    // The key receipts are signed with; the game server holds the same one. Without a key no
    // receipt can be made and every purchase is refused.
    std::string receiptKey;
    int answerFrames = 2;
    Outcome outcome = Outcome::Buy;
    bool purchasesPossible = true;
    bool subscriptionsSupported = true;

    // "product.<id> = amount | currency | price text | title | description" (a subscription:
    // "subscription.<id> = ... | period | free trial | period seconds"), "receiptKey",
    // "answerFrames", "outcome" (buy, cancel, pending, refuse, kill, cutoff), "purchasesPossible",
    // "subscriptionsSupported". False (logged) for an unknown key or a bad value.
    bool Set(std::string_view key, std::string_view value);
    // Reads the lines over the current values; false when the file could not be read.
    bool LoadFile(const std::filesystem::path& file);
    static Settings LoadDefault();
    const Product* Find(std::string_view id) const;
};

// The fields a receipt's signature covers, in a fixed order.
struct ReceiptFields
{
    std::string orderId;
    std::string productId;
    std::string developerPayload;
    std::int64_t purchaseTime = 0;
    bool autoRenewing = false;
};
// The signature of the fields under the key (empty without a key).
std::string Sign(std::string_view key, const ReceiptFields& fields);
// The receipt text the store delivers: a JSON object of the fields and "signature".
std::string MakeReceipt(std::string_view key, const ReceiptFields& fields);

// Replaces the settings and forgets every purchase, subscription and pending answer (the
// purchases kept in the data folder too, once a purchase rewrites them).
void Configure(Settings settings);
// As after a restart of the process: the settings stay, the purchases not consumed are read
// again from the data folder, and nothing is delivered or pending any more.
void Restart();
// The receipts of the purchases the game has not consumed, oldest first.
std::vector<std::string> Unconsumed();
const Settings& CurrentSettings();
// The next purchase only; afterwards the settings' outcome applies again.
void SetNextOutcome(Outcome outcome);
// Runs in place of ending the process for Outcome::Kill (tests).
void SetKillHandler(std::function<void()> handler);
// The store's clock in milliseconds since 1970 (the wall clock plus what tests advanced).
std::int64_t NowMs();
void AdvanceClock(std::int64_t seconds);
// Delivers the receipts of purchases left pending; how many there were.
int DeliverPending();
// The player turns off a subscription's renewal: it lapses at the end of its period.
void CancelSubscription(std::string_view productId);
// A subscription the store holds: its order, and the end of its current period.
struct Subscription
{
    std::string productId;
    std::string orderId;
    std::string developerPayload;
    std::int64_t expiresMs = 0;
    bool autoRenewing = true;
};
std::vector<Subscription> Subscriptions();
// Receipts made so far, in order (tests forge and replay them).
const std::vector<std::string>& Receipts();

// The plugin's billing calls on the activity; nothing when the member is not a billing call.
std::optional<Device::Plugin::Result> HandleActivityCall(std::string_view member,
                                                         const std::vector<Device::Plugin::Value>& args);

}  // namespace Billing
